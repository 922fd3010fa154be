/*
 * Implements the study level. Copies pass series and reports through qn::CopyUnlessKeyed, and
 * additions go through qn::AppendUnlessKeyed, keyed by Series Instance UID and by report key.
 * Series and report lookups use qn::FindNoCase. Document lookups walk every series in order and
 * compare SOP Instance UIDs with ==. Each non-const lookup calls its const twin through
 * std::as_const and strips const from the result, so each search is written once.
 */
#include "model/CQNStudy.h"

#include "model/TreeLookup.h"

namespace {

const CString& SeriesUIDOf(const CQNSeries& series) {
    return series.m_strSeriesInstanceUID;
}
const CString& ReportKeyOf(const CQNReport& report) {
    return report.m_strKey;
}

} // namespace

// With withChildren false, both m_Series and m_Reports stay empty.
CQNStudy::CQNStudy(const CQNStudy& other, bool withChildren)
    : CQNType(QN_STUDY), QNStudyFields(other) {
    if (withChildren) {
        qn::CopyUnlessKeyed(m_Series, other.m_Series, SeriesUIDOf);
        qn::CopyUnlessKeyed(m_Reports, other.m_Reports, ReportKeyOf);
    }
}

// The base is built with QN_STUDY rather than moved from other, so the type code never follows the
// source.
CQNStudy::CQNStudy(CQNStudy&& other) noexcept
    : CQNType(QN_STUDY), QNStudyFields(std::move(other)), m_Series(std::move(other.m_Series)),
      m_Reports(std::move(other.m_Reports)) {}

// Only QNStudyFields and the two child vectors are assigned; m_nType keeps this object's code.
CQNStudy& CQNStudy::operator=(const CQNStudy& other) {
    if (this != &other) {
        QNStudyFields::operator=(other);
        qn::CopyUnlessKeyed(m_Series, other.m_Series, SeriesUIDOf);
        qn::CopyUnlessKeyed(m_Reports, other.m_Reports, ReportKeyOf);
    }
    return *this;
}

CQNStudy& CQNStudy::operator=(CQNStudy&& other) noexcept {
    if (this != &other) {
        QNStudyFields::operator=(std::move(other));
        m_Series = std::move(other.m_Series);
        m_Reports = std::move(other.m_Reports);
    }
    return *this;
}

// Whether a series counts as a duplicate is decided by qn::AppendUnlessKeyed with SeriesUIDOf; the
// AddReport overloads do the same with ReportKeyOf.
void CQNStudy::AddSeries(const CQNSeries& series) {
    qn::AppendUnlessKeyed(m_Series, series, SeriesUIDOf);
}
void CQNStudy::AddSeries(CQNSeries&& series) {
    qn::AppendUnlessKeyed(m_Series, std::move(series), SeriesUIDOf);
}
void CQNStudy::AddReport(const CQNReport& report) {
    qn::AppendUnlessKeyed(m_Reports, report, ReportKeyOf);
}
void CQNStudy::AddReport(CQNReport&& report) {
    qn::AppendUnlessKeyed(m_Reports, std::move(report), ReportKeyOf);
}

const CQNSeries* CQNStudy::FindSeries(const CString& seriesInstanceUID) const {
    return FindSeriesByUID(m_Series, seriesInstanceUID);
}
// m_Series is non-const here, so this resolves to the inline non-const FindSeriesByUID from
// CQNSeries.h.
CQNSeries* CQNStudy::FindSeries(const CString& seriesInstanceUID) {
    return FindSeriesByUID(m_Series, seriesInstanceUID);
}

const CQNReport* CQNStudy::FindReport(const CString& key) const {
    return qn::FindNoCase(m_Reports, key, ReportKeyOf);
}
CQNReport* CQNStudy::FindReport(const CString& key) {
    // The const_cast is sound because *this is itself non-const in this overload.
    return const_cast<CQNReport*>(std::as_const(*this).FindReport(key));
}

// Returns the first series in m_Series order that holds a matching document. With no series or no
// match, the result is null.
const CQNSeries* CQNStudy::FindSeriesOfDocument(const CString& sopInstanceUID) const {
    for (const CQNSeries& series : m_Series) {
        for (const CQNDocument& document : series.m_Documents) {
            if (document.m_strSOPInstanceUID == sopInstanceUID) {
                return &series;
            }
        }
    }
    return nullptr;
}
CQNSeries* CQNStudy::FindSeriesOfDocument(const CString& sopInstanceUID) {
    return const_cast<CQNSeries*>(std::as_const(*this).FindSeriesOfDocument(sopInstanceUID));
}

// Same walk as FindSeriesOfDocument, but it returns the matching document itself.
const CQNDocument* CQNStudy::FindDocument(const CString& sopInstanceUID) const {
    for (const CQNSeries& series : m_Series) {
        for (const CQNDocument& document : series.m_Documents) {
            if (document.m_strSOPInstanceUID == sopInstanceUID) {
                return &document;
            }
        }
    }
    return nullptr;
}
CQNDocument* CQNStudy::FindDocument(const CString& sopInstanceUID) {
    return const_cast<CQNDocument*>(std::as_const(*this).FindDocument(sopInstanceUID));
}

// No reserve, since the total is only known after a first pass. PR and KO series are included
// here, unlike in CountDocuments. Example: series holding 2 and 3 documents give 5 pointers, the
// first two from the first series.
std::vector<CQNDocument*> CQNStudy::GetDocuments() {
    std::vector<CQNDocument*> documents;
    for (CQNSeries& series : m_Series) {
        for (CQNDocument& document : series.m_Documents) {
            documents.push_back(&document);
        }
    }
    return documents;
}

std::vector<const CQNDocument*> CQNStudy::GetDocuments() const {
    std::vector<const CQNDocument*> documents;
    for (const CQNSeries& series : m_Series) {
        for (const CQNDocument& document : series.m_Documents) {
            documents.push_back(&document);
        }
    }
    return documents;
}

// Example: a CT series with 3 documents, a PR with 1 and a KO with 2 give 3.
int CQNStudy::CountDocuments() const {
    int count = 0;
    for (const CQNSeries& series : m_Series) {
        if (series.m_strModality != "PR" && series.m_strModality != "KO") {
            count += static_cast<int>(series.m_Documents.size());
        }
    }
    return count;
}

// A study with no series returns true.
bool CQNStudy::IsOneDocumentPerSeries() const {
    for (const CQNSeries& series : m_Series) {
        if (series.m_Documents.size() > 1) {
            return false;
        }
    }
    return true;
}

// Example: empty accession, key K1, image count 12, empty m_strAux3, description Chest and an
// empty date give "Exam #<K1>; 12 images; Chest; ". That output keeps the trailing "; ".
CString CQNStudy::GetSummaryText() const {
    CString text = "Exam #";
    text += m_strAccessionNumber.IsEmpty() ? "<" + m_strKey + ">" : m_strAccessionNumber;
    text += "; ";
    if (!m_strImageCount.IsEmpty()) {
        text += m_strImageCount + " images; ";
    }
    if (!m_strAux3.IsEmpty()) {
        text += m_strAux3 + ": ";
    }
    if (!m_strDescription.IsEmpty()) {
        text += m_strDescription + "; ";
    }
    if (!m_strStudyDate.IsEmpty()) {
        // The time is cut only when the marker is found past the first character. Left keeps
        // everything before it, so "<date> 00:00:00" becomes "<date> " with its space. A marker at
        // position 0 or not found keeps the whole text.
        const int time = m_strStudyDate.Find("00:00:00");
        text += time > 0 ? m_strStudyDate.Left(time) : m_strStudyDate;
    }
    return text;
}

// Parameter order differs from field order. m_strKey, the other aux fields, m_strStudyID and the
// child vectors are left unchanged.
void CQNStudy::SetAttributes(CString accessionNumber, CString aux3, CString modalityCode,
                             CString description, CString importSource, CString aux4,
                             CString studyDescription, CString studyDate, CString acquiredDate,
                             CString referringPhysician, CString aux5, CString imageCount,
                             CString aux8, CString modality, CString studyInstanceUID,
                             CString requestingPhysician) {
    m_strAccessionNumber = std::move(accessionNumber);
    m_strAux3 = std::move(aux3);
    m_strModalityCode = std::move(modalityCode);
    m_strDescription = std::move(description);
    m_strImportSource = std::move(importSource);
    m_strAux4 = std::move(aux4);
    m_strStudyDescription = std::move(studyDescription);
    m_strStudyDate = std::move(studyDate);
    m_strAcquiredDate = std::move(acquiredDate);
    m_strReferringPhysician = std::move(referringPhysician);
    m_strAux5 = std::move(aux5);
    m_strImageCount = std::move(imageCount);
    m_strAux8 = std::move(aux8);
    m_strModality = std::move(modality);
    m_strStudyInstanceUID = std::move(studyInstanceUID);
    m_strRequestingPhysician = std::move(requestingPhysician);
}

// Returns the first match in vector order, so a later study with the same key is never found.
const CQNStudy* FindStudyByKey(const std::vector<CQNStudy>& items, const CString& key) {
    return qn::FindNoCase(items, key,
                          [](const CQNStudy& s) -> const CString& { return s.m_strKey; });
}
