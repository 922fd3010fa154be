/*
 * Copies, moves and fills a patient, and walks its tree of cases, studies, series and documents.
 * Each public constructor delegates to a protected one that takes the type tag, so CQNClient
 * reuses them with QN_CLIENT. Keyed copies and additions of cases go through the TreeLookup
 * helpers with CaseKeyOf. Lookups run case by case in vector order and stop at the first match,
 * and each non-const overload forwards to its const twin and drops const from the result. The text
 * helpers build display strings from the name, ID, owner, birth date and sex.
 */
#include "model/CQNPatient.h"

#include "model/TreeLookup.h"

namespace {

const CString& CaseKeyOf(const CQNCase& patientCase) {
    return patientCase.m_strKey;
}

} // namespace

CQNPatient::CQNPatient(const CQNPatient& other, bool withChildren)
    : CQNPatient(QN_PATIENT, other, withChildren) {}

// QNPatientFields holds neither m_strAux1 nor m_strGeneratedCaseKey, so a copy starts with both
// empty.
CQNPatient::CQNPatient(int type, const CQNPatient& other, bool withChildren)
    : CQNType(type), QNPatientFields(other) {
    if (withChildren) {
        qn::CopyUnlessKeyed(m_Cases, other.m_Cases, CaseKeyOf);
    }
}

CQNPatient::CQNPatient(CQNPatient&& other) noexcept : CQNPatient(QN_PATIENT, std::move(other)) {}

// Unlike the copy, a move also takes m_strAux1 and m_strGeneratedCaseKey from other.
CQNPatient::CQNPatient(int type, CQNPatient&& other) noexcept
    : CQNType(type), QNPatientFields(std::move(other)), m_Cases(std::move(other.m_Cases)),
      m_strAux1(std::move(other.m_strAux1)),
      m_strGeneratedCaseKey(std::move(other.m_strGeneratedCaseKey)) {}

CQNPatient& CQNPatient::operator=(const CQNPatient& other) {
    if (this != &other) {
        QNPatientFields::operator=(other);
        qn::CopyUnlessKeyed(m_Cases, other.m_Cases, CaseKeyOf);
    }
    return *this;
}

CQNPatient& CQNPatient::operator=(CQNPatient&& other) noexcept {
    if (this != &other) {
        QNPatientFields::operator=(std::move(other));
        m_Cases = std::move(other.m_Cases);
        m_strAux1 = std::move(other.m_strAux1);
        m_strGeneratedCaseKey = std::move(other.m_strGeneratedCaseKey);
    }
    return *this;
}

void CQNPatient::AddCase(const CQNCase& patientCase) {
    qn::AppendUnlessKeyed(m_Cases, patientCase, CaseKeyOf);
}
void CQNPatient::AddCase(CQNCase&& patientCase) {
    qn::AppendUnlessKeyed(m_Cases, std::move(patientCase), CaseKeyOf);
}

// A case key that matches no case makes this a silent no-op, and the caller gets no sign that the
// study was not added.
void CQNPatient::AddStudyToCase(const CString& caseKey, const CQNStudy& study) {
    if (CQNCase* patientCase = FindCase(caseKey)) {
        patientCase->AddStudy(study);
    }
}

const CQNCase* CQNPatient::FindCase(const CString& key) const {
    return qn::FindNoCase(m_Cases, key, CaseKeyOf);
}
CQNCase* CQNPatient::FindCase(const CString& key) {
    return const_cast<CQNCase*>(std::as_const(*this).FindCase(key));
}

const CQNStudy* CQNPatient::FindStudyByUID(const CString& studyInstanceUID) const {
    for (const CQNCase& patientCase : m_Cases) {
        if (const CQNStudy* study = patientCase.FindStudyByUID(studyInstanceUID)) {
            return study;
        }
    }
    return nullptr;
}
CQNStudy* CQNPatient::FindStudyByUID(const CString& studyInstanceUID) {
    return const_cast<CQNStudy*>(std::as_const(*this).FindStudyByUID(studyInstanceUID));
}

const CQNSeries* CQNPatient::FindSeriesOfDocument(const CString& sopInstanceUID) const {
    for (const CQNCase& patientCase : m_Cases) {
        for (const CQNStudy& study : patientCase.m_Studies) {
            if (const CQNSeries* series = study.FindSeriesOfDocument(sopInstanceUID)) {
                return series;
            }
        }
    }
    return nullptr;
}
CQNSeries* CQNPatient::FindSeriesOfDocument(const CString& sopInstanceUID) {
    return const_cast<CQNSeries*>(std::as_const(*this).FindSeriesOfDocument(sopInstanceUID));
}

// Looks only at the first case: when that case has no studies, the result is null even if a later
// case has some.
const CQNStudy* CQNPatient::GetFirstStudy() const {
    if (m_Cases.empty() || m_Cases.front().m_Studies.empty()) {
        return nullptr;
    }
    return &m_Cases.front().m_Studies.front();
}
CQNStudy* CQNPatient::GetFirstStudy() {
    return const_cast<CQNStudy*>(std::as_const(*this).GetFirstStudy());
}

const CQNSeries* CQNPatient::GetFirstSeries() const {
    const CQNStudy* study = GetFirstStudy();
    return study ? study->GetFirstSeries() : nullptr;
}
CQNSeries* CQNPatient::GetFirstSeries() {
    return const_cast<CQNSeries*>(std::as_const(*this).GetFirstSeries());
}

// Walks only each study's m_Series. The pointers address elements of the nested vectors, so adding
// to any of those vectors can leave them dangling.
std::vector<CQNDocument*> CQNPatient::GetDocuments() {
    std::vector<CQNDocument*> documents;
    for (CQNCase& patientCase : m_Cases) {
        for (CQNStudy& study : patientCase.m_Studies) {
            for (CQNSeries& series : study.m_Series) {
                for (CQNDocument& document : series.m_Documents) {
                    documents.push_back(&document);
                }
            }
        }
    }
    return documents;
}

std::vector<const CQNDocument*> CQNPatient::GetDocuments() const {
    std::vector<const CQNDocument*> documents;
    for (const CQNCase& patientCase : m_Cases) {
        for (const CQNStudy& study : patientCase.m_Studies) {
            for (const CQNSeries& series : study.m_Series) {
                for (const CQNDocument& document : series.m_Documents) {
                    documents.push_back(&document);
                }
            }
        }
    }
    return documents;
}

// Example: last name "DOE", first name "JOHN" and an empty middle name give "DOE, JOHN ", which
// Trim turns into "DOE, JOHN".
CString CQNPatient::GetDisplayName() const {
    if (!m_strLastName.IsEmpty()) {
        CString name = m_strLastName + ", " + m_strFirstName + " " + m_strMiddleName;
        name.Trim();
        return name;
    }
    CString name = m_strPatientName;
    // Find gives -1 when there is no caret, so caret > 0 also skips a leading caret. "DOE^JOHN^Q"
    // has its caret at 3 and becomes "DOE, JOHN^Q", then "DOE, JOHN Q".
    const int caret = name.Find('^');
    if (caret > 0) {
        name = name.Left(caret) + ", " + name.Mid(caret + 1);
    }
    name.Replace('^', ' ');
    return name;
}

CString CQNPatient::GetSummaryText() const {
    CString text = GetDisplayName();
    if (!m_strPatientID.IsEmpty()) {
        // With patient ID "123" and no owner, this appends "; MRN: 123".
        text += m_strOwner.IsEmpty() ? "; MRN: " : "; Animal ID: ";
        text += m_strPatientID;
    }
    // Find(...) != 0 drops a birth date only when it begins with that text, so "1800-01-01"
    // followed by a time is left out as well.
    if (!m_strBirthDate.IsEmpty() && m_strBirthDate.Find("1800-01-01") != 0) {
        text += "; DOB: " + m_strBirthDate;
    }
    if (!m_strSex.IsEmpty()) {
        text += "; Sex: " + m_strSex;
    }
    return text;
}

// Overwrites exactly these thirteen fields. The key, EPI, address, the four Dicom fields, Aux3,
// m_nAux, m_strAux1 and m_strGeneratedCaseKey keep their values.
void CQNPatient::SetAllAttributes(CString name, CString lastName, CString firstName,
                                  CString middleName, CString namePrefix, CString nameSuffix,
                                  CString patientID, CString sex, CString birthDate, CString aux2,
                                  CString owner, CString aux4, CString aux5) {
    m_strPatientName = std::move(name);
    m_strLastName = std::move(lastName);
    m_strFirstName = std::move(firstName);
    m_strMiddleName = std::move(middleName);
    m_strNamePrefix = std::move(namePrefix);
    m_strNameSuffix = std::move(nameSuffix);
    m_strPatientID = std::move(patientID);
    m_strSex = std::move(sex);
    m_strBirthDate = std::move(birthDate);
    m_strAux2 = std::move(aux2);
    m_strOwner = std::move(owner);
    m_strAux4 = std::move(aux4);
    m_strAux5 = std::move(aux5);
}

// The other nine values that SetAllAttributes takes are set to empty strings.
void CQNPatient::SetAttributes(CString name, CString patientID, CString sex, CString birthDate) {
    SetAllAttributes(std::move(name), "", "", "", "", "", std::move(patientID), std::move(sex),
                     std::move(birthDate), "", "", "", "");
}
