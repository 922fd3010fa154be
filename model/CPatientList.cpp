/*
 * Holds the patient tree (patients, cases, studies, series, documents) and finds entries in it by
 * key or UID. Most lookups go through two templates: VisitStudies walks patient, case and study in
 * list order and stops at the first study a predicate accepts, and VisitSeries runs it with a
 * predicate over each study's series. Clear, assignment and AddPatient take the list's mutex; the
 * Find and count methods do not take it. Construction, Clear and assignment set the global
 * g_nPatientListSource back to None.
 */
#include "model/CPatientList.h"

#include <cstdio>
#include <functional>

#include "model/TreeLookup.h"
#include "platform/Clock.h"

std::atomic<PatientListSource> g_nPatientListSource{PatientListSource::None};

namespace {

std::string MutexName() {
    // The mutex name is the fixed prefix followed by year, month, day, hour, minute and second,
    // zero-padded, so two lists built within the same second get the same name.
    const SYSTEMTIME t = platform::GetLocalTime();
    char name[64];
    std::snprintf(name, sizeof name, "QNDatabaseMutexObj-%04d%02d%02d%02d%02d%02d", t.wYear,
                  t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return name;
}

// Calls visit(study, case, patient) for every listed study until it returns true, and
// returns that study's case and patient through the pointers.
template <class Visit>
CQNStudy* VisitStudies(std::list<CQNPatient>& patients, Visit visit, CQNCase** caseOut = nullptr,
                       CQNPatient** patientOut = nullptr) {
    for (CQNPatient& patient : patients) {
        for (CQNCase& patientCase : patient.m_Cases) {
            for (CQNStudy& study : patientCase.m_Studies) {
                // The first accepted study wins. When none matches, caseOut and patientOut are
                // left as they were, which is why callers set them to nullptr first.
                if (visit(study)) {
                    if (caseOut) {
                        *caseOut = &patientCase;
                    }
                    if (patientOut) {
                        *patientOut = &patient;
                    }
                    return &study;
                }
            }
        }
    }
    return nullptr;
}

// The first listed series (of the studies' series) that matches, and the study holding it.
template <class Match>
CQNSeries* VisitSeries(std::list<CQNPatient>& patients, Match match,
                       CQNStudy** studyOut = nullptr) {
    CQNSeries* found = nullptr;
    // found is set only inside the predicate, and VisitStudies returns nullptr when no series
    // matched, so studyOut is written as nullptr in that case.
    CQNStudy* study = VisitStudies(patients, [&](CQNStudy& s) {
        for (CQNSeries& series : s.m_Series) {
            if (match(series)) {
                found = &series;
                return true;
            }
        }
        return false;
    });
    if (studyOut) {
        *studyOut = study;
    }
    return found;
}

} // namespace

CPatientList::CPatientList() : m_Mutex(MutexName().c_str()) {
    g_nPatientListSource = PatientListSource::None;
}

CPatientList::~CPatientList() = default;

// Takes no lock of its own; Clear and operator= call it with the mutex held. m_nErasures counts
// every erasure, including those made by assignment.
void CPatientList::ErasePatients() {
    m_lstPatients.clear();
    m_lstClients.clear();
    ++m_nErasures;
}

void CPatientList::Clear() {
    CBXMutexLocker lock(&m_Mutex);
    ErasePatients();
    m_strXmlResult.Empty();
    g_nPatientListSource = PatientListSource::None;
}

// Only the patients are copied: the clients of this list are cleared and other's are not taken
// over.
CPatientList& CPatientList::operator=(const CPatientList& other) {
    if (this == &other) {
        return *this;
    }
    // Both lists are held; taking them in address order keeps two crossed assignments from
    // waiting on each other.
    const bool thisFirst = std::less<const CPatientList*>()(this, &other);
    CBXMutexLocker first(thisFirst ? &m_Mutex : const_cast<CBXMutex*>(&other.m_Mutex));
    CBXMutexLocker second(thisFirst ? const_cast<CBXMutex*>(&other.m_Mutex) : &m_Mutex);
    ErasePatients();
    m_strXmlResult.Empty();
    g_nPatientListSource = PatientListSource::None;
    for (const CQNPatient& patient : other.m_lstPatients) {
        m_lstPatients.push_back(patient);
    }
    return *this;
}

// A patient whose key matches a listed one, ignoring case, is dropped and the listed one is kept.
// FindPatient takes no lock, so calling it here under the mutex does not lock twice.
void CPatientList::AddPatient(const CQNPatient& patient) {
    CBXMutexLocker lock(&m_Mutex);
    if (!FindPatient(patient.m_strKey)) {
        m_lstPatients.push_back(patient);
    }
}

void CPatientList::AddPatient(CQNPatient&& patient) {
    CBXMutexLocker lock(&m_Mutex);
    if (!FindPatient(patient.m_strKey)) {
        m_lstPatients.push_back(std::move(patient));
    }
}

// Matches on name, sex, birth date and patient ID, each ignoring case, rather than on m_strKey, so
// it can pair a patient from another source with the listed one.
CQNPatient* CPatientList::FindMatchingPatient(const CQNPatient* patient) {
    if (!patient) {
        return nullptr;
    }
    for (CQNPatient& listed : m_lstPatients) {
        if (qn::SameKeyNoCase(listed.m_strPatientName, patient->m_strPatientName) &&
            qn::SameKeyNoCase(listed.m_strSex, patient->m_strSex) &&
            qn::SameKeyNoCase(listed.m_strBirthDate, patient->m_strBirthDate) &&
            qn::SameKeyNoCase(listed.m_strPatientID, patient->m_strPatientID)) {
            return &listed;
        }
    }
    return nullptr;
}

// Looks up, by Study Instance UID ignoring case, the study in this list that matches the patient's
// first study; a patient with no study gives nullptr.
CQNStudy* CPatientList::FindStudyOf(const CQNPatient* patient) {
    const CQNStudy* first = patient ? patient->GetFirstStudy() : nullptr;
    if (!first) {
        return nullptr;
    }
    return VisitStudies(m_lstPatients, [&](const CQNStudy& study) {
        return qn::SameKeyNoCase(study.m_strStudyInstanceUID, first->m_strStudyInstanceUID);
    });
}

// The same as FindStudyOf, using the patient's first series and its Series Instance UID.
CQNSeries* CPatientList::FindSeriesOf(const CQNPatient* patient) {
    const CQNSeries* first = patient ? patient->GetFirstSeries() : nullptr;
    if (!first) {
        return nullptr;
    }
    return VisitSeries(m_lstPatients, [&](const CQNSeries& series) {
        return qn::SameKeyNoCase(series.m_strSeriesInstanceUID, first->m_strSeriesInstanceUID);
    });
}

const CQNPatient* CPatientList::FindPatient(const CString& key) const {
    for (const CQNPatient& patient : m_lstPatients) {
        if (qn::SameKeyNoCase(patient.m_strKey, key)) {
            return &patient;
        }
    }
    return nullptr;
}

// Forwards to the const overload so both overloads share one search.
CQNPatient* CPatientList::FindPatient(const CString& key) {
    return const_cast<CQNPatient*>(std::as_const(*this).FindPatient(key));
}

// Study keys here are compared with == rather than qn::SameKeyNoCase, unlike the UID lookups
// above.
CQNPatient* CPatientList::FindPatientOfStudy(const CString& studyKey) {
    CQNPatient* patient = nullptr;
    VisitStudies(
        m_lstPatients, [&](const CQNStudy& study) { return study.m_strKey == studyKey; }, nullptr,
        &patient);
    return patient;
}

CQNCase* CPatientList::FindCaseOfStudy(const CString& studyKey) {
    CQNCase* patientCase = nullptr;
    VisitStudies(
        m_lstPatients, [&](const CQNStudy& study) { return study.m_strKey == studyKey; },
        &patientCase);
    return patientCase;
}

CQNStudy* CPatientList::FindStudy(const CString& studyKey) {
    return VisitStudies(m_lstPatients,
                        [&](const CQNStudy& study) { return study.m_strKey == studyKey; });
}

CQNStudy* CPatientList::FindStudyByUID(const CString& studyInstanceUID) {
    return VisitStudies(m_lstPatients, [&](const CQNStudy& study) {
        return study.m_strStudyInstanceUID == studyInstanceUID;
    });
}

CQNStudy* CPatientList::FindStudyOfSeries(const CString& seriesInstanceUID) {
    CQNStudy* study = nullptr;
    VisitSeries(
        m_lstPatients,
        [&](const CQNSeries& series) { return series.m_strSeriesInstanceUID == seriesInstanceUID; },
        &study);
    return study;
}

CQNSeries* CPatientList::FindSeries(const CString& seriesInstanceUID) {
    return VisitSeries(m_lstPatients, [&](const CQNSeries& series) {
        return series.m_strSeriesInstanceUID == seriesInstanceUID;
    });
}

// Asks each patient in turn; the first patient that finds the document decides the series.
CQNSeries* CPatientList::FindSeriesOfDocument(const CString& sopInstanceUID) {
    for (CQNPatient& patient : m_lstPatients) {
        if (CQNSeries* series = patient.FindSeriesOfDocument(sopInstanceUID)) {
            return series;
        }
    }
    return nullptr;
}

CQNDocument* CPatientList::FindDocument(const CString& sopInstanceUID) {
    CQNDocument* found = nullptr;
    // found is overwritten for each study visited, so it keeps the last study's result, which is
    // nullptr when no study holds the document.
    VisitStudies(m_lstPatients, [&](CQNStudy& study) {
        found = study.FindDocument(sopInstanceUID);
        return found != nullptr;
    });
    return found;
}

// Cases without studies are skipped, so a patient whose first case is empty can still give a study
// from a later case.
CQNStudy* CPatientList::GetFirstStudy() {
    for (CQNPatient& patient : m_lstPatients) {
        for (CQNCase& patientCase : patient.m_Cases) {
            if (!patientCase.m_Studies.empty()) {
                return &patientCase.m_Studies.front();
            }
        }
    }
    return nullptr;
}

// The documents come out in patient order, each patient's own order kept.
std::vector<CQNDocument*> CPatientList::GetDocuments() {
    std::vector<CQNDocument*> documents;
    for (CQNPatient& patient : m_lstPatients) {
        std::vector<CQNDocument*> own = patient.GetDocuments();
        documents.insert(documents.end(), own.begin(), own.end());
    }
    return documents;
}

int CPatientList::CountStudies() const {
    int count = 0;
    for (const CQNPatient& patient : m_lstPatients) {
        for (const CQNCase& patientCase : patient.m_Cases) {
            count += static_cast<int>(patientCase.m_Studies.size());
        }
    }
    return count;
}
