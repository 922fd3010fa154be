/*
 * Builds and resets the item record; members a constructor does not take keep their in-class
 * defaults.
 */
#include "view/IContainerData.h"

// Leaves the SOP Instance UID empty, so the record names a whole series.
IContainerData::IContainerData(const CString& caption, const CString& studyInstanceUid,
                               const CString& seriesInstanceUid, int type)
    : m_nType(type), m_strStudyInstanceUID(studyInstanceUid),
      m_strSeriesInstanceUID(seriesInstanceUid), m_strCaption(caption) {}

IContainerData::IContainerData(const CString& caption, const CString& studyInstanceUid,
                               const CString& seriesInstanceUid, const CString& sopInstanceUid,
                               int type)
    : m_nType(type), m_strStudyInstanceUID(studyInstanceUid),
      m_strSeriesInstanceUID(seriesInstanceUid), m_strSOPInstanceUID(sopInstanceUid),
      m_strCaption(caption) {}

// Assigning a default-built record resets every text and the type at once.
void IContainerData::Clear() {
    *this = IContainerData();
}
