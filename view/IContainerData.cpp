#include "view/IContainerData.h"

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

IContainerData& IContainerData::operator=(const IContainerData& other) {
    if (this == &other) {
        return *this;
    }
    Clear();
    m_nType = other.m_nType;
    m_strStudyInstanceUID = other.m_strStudyInstanceUID;
    m_strSeriesInstanceUID = other.m_strSeriesInstanceUID;
    m_strSOPInstanceUID = other.m_strSOPInstanceUID;
    m_strText5 = other.m_strText5;
    m_strText6 = other.m_strText6;
    m_strText7 = other.m_strText7;
    m_strText8 = other.m_strText8;
    m_strText9 = other.m_strText9;
    m_strPatientName = other.m_strPatientName;
    m_strCaption = other.m_strCaption;
    m_strText12 = other.m_strText12;
    m_strText13 = other.m_strText13;
    m_strText14 = other.m_strText14;
    return *this;
}

void IContainerData::Clear() {
    m_nType = 0;
    for (CString* text :
         {&m_strStudyInstanceUID, &m_strSeriesInstanceUID, &m_strSOPInstanceUID, &m_strText5,
          &m_strText6, &m_strText7, &m_strText8, &m_strText9, &m_strPatientName, &m_strCaption,
          &m_strText12, &m_strText13, &m_strText14}) {
        text->Empty();
    }
}
