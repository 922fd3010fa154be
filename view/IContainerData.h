// IContainerData: the value record naming the item (a series or one image) that a view or a
// thumbnail shows. A view keeps its own copy and hands that copy out.
#pragma once

#include "platform/CString.h"

class IContainerData {
public:
    IContainerData() = default;
    IContainerData(const CString& caption, const CString& studyInstanceUid,
                   const CString& seriesInstanceUid, int type);
    IContainerData(const CString& caption, const CString& studyInstanceUid,
                   const CString& seriesInstanceUid, const CString& sopInstanceUid, int type);
    IContainerData(const IContainerData&) = default;
    IContainerData(IContainerData&&) noexcept = default;
    IContainerData& operator=(const IContainerData&) = default;
    IContainerData& operator=(IContainerData&&) noexcept = default;
    virtual ~IContainerData() = default;

    // Type 0 and every text empty.
    void Clear();

    int m_nType = 0; // chosen by the host; stored and returned, never read
    CString m_strStudyInstanceUID;
    CString m_strSeriesInstanceUID;
    CString m_strSOPInstanceUID; // empty when the item is a whole series
    CString m_strText5;          // texts 5 to 9: carried for the host
    CString m_strText6;
    CString m_strText7;
    CString m_strText8;
    CString m_strText9;
    CString m_strPatientName; // printed in the page header
    CString m_strCaption;     // the first constructor argument (the host's patient key)
    CString m_strText12;      // texts 12 to 14: carried for the host
    CString m_strText13;
    CString m_strText14;
};
