/*
 * Gives a series value semantics together with its documents. Copies duplicate m_Documents, or
 * leave it empty when withChildren is false; moves take the documents over; every constructor
 * stamps QN_SERIES. GetDocuments hands out pointers into m_Documents. FindSeriesByUID searches a
 * vector of series by Series Instance UID through qn::FindNoCase.
 */
#include "model/CQNSeries.h"

#include "model/TreeLookup.h"

CQNSeries::CQNSeries(const CQNSeries& other, bool withChildren)
    : CQNType(QN_SERIES), QNSeriesFields(other) {
    if (withChildren) {
        // A plain vector copy: unlike the series of a study or report, documents are not filtered
        // by any key, so repeated documents are kept.
        m_Documents = other.m_Documents;
    }
}

CQNSeries::CQNSeries(CQNSeries&& other) noexcept
    : CQNType(QN_SERIES), QNSeriesFields(std::move(other)),
      m_Documents(std::move(other.m_Documents)) {}

CQNSeries& CQNSeries::operator=(const CQNSeries& other) {
    if (this != &other) {
        QNSeriesFields::operator=(other);
        m_Documents = other.m_Documents;
    }
    return *this;
}

CQNSeries& CQNSeries::operator=(CQNSeries&& other) noexcept {
    if (this != &other) {
        QNSeriesFields::operator=(std::move(other));
        m_Documents = std::move(other.m_Documents);
    }
    return *this;
}

std::vector<CQNDocument*> CQNSeries::GetDocuments() {
    std::vector<CQNDocument*> documents;
    // One allocation for the result. Each pointer points into m_Documents, not into this vector.
    documents.reserve(m_Documents.size());
    for (CQNDocument& document : m_Documents) {
        documents.push_back(&document);
    }
    return documents;
}

std::vector<const CQNDocument*> CQNSeries::GetDocuments() const {
    std::vector<const CQNDocument*> documents;
    documents.reserve(m_Documents.size());
    for (const CQNDocument& document : m_Documents) {
        documents.push_back(&document);
    }
    return documents;
}

// m_strKey, m_strLaterality, m_strAux3 and m_Documents are not set here. ParseSeriesRecord sets
// the key and may replace the UID afterwards.
void CQNSeries::SetAttributes(CString aux1, CString description, CString performingPhysician,
                              CString seriesDate, CString aux2, CString source, int seriesNumber,
                              CString modality, CString protocolName, CString operatorsName,
                              CString bodyPartExamined, CString patientPosition,
                              CString seriesInstanceUID) {
    m_strAux1 = std::move(aux1);
    m_strDescription = std::move(description);
    m_strPerformingPhysician = std::move(performingPhysician);
    m_strSeriesDate = std::move(seriesDate);
    m_strAux2 = std::move(aux2);
    m_strSource = std::move(source);
    m_nSeriesNumber = seriesNumber;
    m_strModality = std::move(modality);
    m_strProtocolName = std::move(protocolName);
    m_strOperatorsName = std::move(operatorsName);
    m_strBodyPartExamined = std::move(bodyPartExamined);
    m_strPatientPosition = std::move(patientPosition);
    m_strSeriesInstanceUID = std::move(seriesInstanceUID);
}

// The lambda returns a reference, so each element's UID is compared without copying it. The
// non-const overload in the header reuses this search and casts away const.
const CQNSeries* FindSeriesByUID(const std::vector<CQNSeries>& items, const CString& uid) {
    return qn::FindNoCase(
        items, uid, [](const CQNSeries& s) -> const CString& { return s.m_strSeriesInstanceUID; });
}
