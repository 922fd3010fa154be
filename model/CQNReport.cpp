/*
 * Implements copying and moving for a report. Each constructor stamps QN_REPORT itself instead of
 * taking the source's code. Attributes go through QNReportFields. Series are copied through
 * qn::CopyUnlessKeyed, keyed on each series' Series Instance UID.
 */
#include "model/CQNReport.h"

#include "model/TreeLookup.h"

namespace {

// Key extractor for qn::CopyUnlessKeyed; it returns a reference into the series, so the UID is not
// copied to produce the key.
const CString& SeriesUIDOf(const CQNSeries& series) {
    return series.m_strSeriesInstanceUID;
}

} // namespace

CQNReport::CQNReport(const CQNReport& other, bool withChildren)
    : CQNType(QN_REPORT), QNReportFields(other) {
    // With withChildren false, m_Series stays default-constructed and empty.
    if (withChildren) {
        qn::CopyUnlessKeyed(m_Series, other.m_Series, SeriesUIDOf);
    }
}

CQNReport::CQNReport(CQNReport&& other) noexcept
    : CQNType(QN_REPORT), QNReportFields(std::move(other)), m_Series(std::move(other.m_Series)) {}

// Only QNReportFields and m_Series are assigned; the CQNType part is never touched, so m_nType
// stays QN_REPORT.
CQNReport& CQNReport::operator=(const CQNReport& other) {
    if (this != &other) {
        QNReportFields::operator=(other);
        qn::CopyUnlessKeyed(m_Series, other.m_Series, SeriesUIDOf);
    }
    return *this;
}

CQNReport& CQNReport::operator=(CQNReport&& other) noexcept {
    if (this != &other) {
        QNReportFields::operator=(std::move(other));
        m_Series = std::move(other.m_Series);
    }
    return *this;
}

// Only the ten aux fields change; m_strKey and m_Series keep their values.
void CQNReport::SetAttributes(CString aux1, CString aux2, CString aux3, CString aux4, CString aux5,
                              CString aux6, CString aux7, CString aux8, CString aux9,
                              CString aux10) {
    m_strAux1 = std::move(aux1);
    m_strAux2 = std::move(aux2);
    m_strAux3 = std::move(aux3);
    m_strAux4 = std::move(aux4);
    m_strAux5 = std::move(aux5);
    m_strAux6 = std::move(aux6);
    m_strAux7 = std::move(aux7);
    m_strAux8 = std::move(aux8);
    m_strAux9 = std::move(aux9);
    m_strAux10 = std::move(aux10);
}
