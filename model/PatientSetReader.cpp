#include <fstream>

#include "model/CPatientList.h"
#include "model/PatientSetRecords.h"
#include "model/TreeLookup.h"
#include "platform/Event.h"
#include "platform/Messages.h"
#include "support/PathUtils.h"
#include "support/TextUtils.h"
#include "support/TimeStamps.h"

namespace {

// The fields of a record, padded with empty ones up to the level's count.
class Fields {
public:
    Fields(const std::string& text, size_t count) {
        SplitString(text, "<=>", &m_fields, false, false);
        if (m_fields.size() < count) {
            m_fields.resize(count);
        }
    }
    // Field n, counted from 1; empty beyond the fields given and the padding.
    CString operator[](size_t n) const {
        return n >= 1 && n <= m_fields.size() ? CString(m_fields[n - 1]) : CString();
    }
    // The field's leading decimal number, 0 when it has none.
    int Number(size_t n) const { return StringToInt((*this)[n].str()); }

private:
    std::vector<std::string> m_fields;
};

} // namespace

bool ParsePatientRecord(const std::string& text, CQNPatient* patient) {
    const Fields f(text, 5);
    patient->m_strKey = f[1];
    patient->SetAttributes(f[3], f[2], f[5], f[4]);
    patient->m_strOwner = f[6];
    patient->m_strAux3 = f[7];
    return !patient->m_strKey.IsEmpty();
}

bool ParseCaseRecord(const std::string& text, CQNCase* patientCase) {
    const Fields f(text, 17);
    patientCase->m_strKey = f[1];
    // Fields 2..14 are Aux1..Aux13, 15 is Aux15 and 17 is Aux17, in the setter's order.
    patientCase->SetAttributes(f[3], f[6], f[2], f[4], f[5], f[7], f[8], f[9], f[10], f[11], f[17],
                               f[12], f[13], f[14], f[15]);
    return !patientCase->m_strKey.IsEmpty();
}

bool ParseStudyRecord(const std::string& text, CQNStudy* study) {
    const Fields f(text, 14);
    study->m_strKey = f[1];
    study->SetAttributes(f[2], f[3], f[4], f[11], f[8], f[5], f[12], f[6], f[7], f[9], f[10], f[13],
                         f[14], "", "", "");
    study->m_strStudyInstanceUID = MakeGeneratedKey();
    return !study->m_strKey.IsEmpty();
}

bool ParseSeriesRecord(const std::string& text, CQNSeries* series) {
    const Fields f(text, 12);
    series->SetAttributes(f[1], f[3], f[4], f[5], f[6], f[7], f.Number(8), f[9], f[10], "", "", "",
                          "");
    series->m_strKey = f[2];
    series->m_strSeriesInstanceUID = f[11].IsEmpty() ? CString(MakeGeneratedKey()) : f[11];
    return !series->m_strKey.IsEmpty();
}

bool ParseDocumentRecord(const std::string& text, CQNDocument* document) {
    const Fields f(text, 22);
    document->SetAttributes(f[1], f[2], f.Number(3), f[4], f[5], f[6], f[7], f[8], f[9], f[10],
                            f[11], f[12], f[13], f[14], f[15], f[16], f[17], f[18]);
    document->m_strBitsAllocated = f[19];
    document->m_strBitsStored = f[20];
    document->m_strWindowCenter = f[21];
    document->m_strWindowWidth = f[22];
    return !document->m_strKey.IsEmpty();
}

bool ParseReportRecord(const std::string& text, CQNReport* report) {
    const Fields f(text, 8);
    report->m_strKey = f[1];
    report->SetAttributes("", f[2], f[3], f[4], f[5], f[6], f[7], f[8], "", "");
    return !report->m_strKey.IsEmpty();
}

namespace {

// Where a current record of the reader lives, by the keys of the levels down to it, with
// the place it was last found as a hint. The keys are looked up again, under the list's
// lock, each time the record is used, so nothing dangles when a vector grows.
struct RecordPath {
    int depth = 0; // 0 none, 1 patient, 2 case, 3 study, 4 series
    CString keys[4];
    size_t hints[4] = {};
    CQNPatient* patient = nullptr; // valid while the list's erasure count is erasures
    std::uint64_t erasures = 0;
};

// The element of items at path level 'level': the hinted one when its key still matches,
// else the first match, which becomes the hint.
template <class T, class KeyOf>
T* FindAtLevel(std::vector<T>& items, RecordPath& path, int level, KeyOf keyOf) {
    size_t& hint = path.hints[level];
    if (hint < items.size() && qn::SameKeyNoCase(keyOf(items[hint]), path.keys[level])) {
        return &items[hint];
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (qn::SameKeyNoCase(keyOf(items[i]), path.keys[level])) {
            hint = i;
            return &items[i];
        }
    }
    return nullptr;
}

const CString& CaseKey(const CQNCase& c) {
    return c.m_strKey;
}
const CString& StudyKey(const CQNStudy& s) {
    return s.m_strKey;
}
const CString& SeriesUID(const CQNSeries& s) {
    return s.m_strSeriesInstanceUID;
}

// The reader's four current records. Resolving takes place under the list's lock.
class CurrentRecords {
public:
    explicit CurrentRecords(CPatientList& list) : m_list(list) {}

    CQNPatient* Patient(RecordPath& path) {
        if (path.depth < 1) {
            return nullptr;
        }
        if (!path.patient || path.erasures != m_list.GetErasureCount() ||
            !qn::SameKeyNoCase(path.patient->m_strKey, path.keys[0])) {
            path.patient = m_list.FindPatient(path.keys[0]);
            path.erasures = m_list.GetErasureCount();
        }
        return path.patient;
    }
    CQNCase* Case(RecordPath& path) {
        CQNPatient* owner = path.depth >= 2 ? Patient(path) : nullptr;
        return owner ? FindAtLevel(owner->m_Cases, path, 1, CaseKey) : nullptr;
    }
    CQNStudy* Study(RecordPath& path) {
        CQNCase* owner = path.depth >= 3 ? Case(path) : nullptr;
        return owner ? FindAtLevel(owner->m_Studies, path, 2, StudyKey) : nullptr;
    }
    CQNSeries* Series(RecordPath& path) {
        CQNStudy* owner = path.depth >= 4 ? Study(path) : nullptr;
        return owner ? FindAtLevel(owner->m_Series, path, 3, SeriesUID) : nullptr;
    }

    // The path of a child found at index under parent's path.
    static RecordPath Child(const RecordPath& parent, const CString& key, size_t index) {
        RecordPath child = parent;
        child.keys[parent.depth] = key;
        child.hints[parent.depth] = index;
        child.depth = parent.depth + 1;
        return child;
    }

    // The path of a listed patient.
    RecordPath PatientPath(CQNPatient* listed, const CString& key) const {
        RecordPath path;
        path.depth = 1;
        path.keys[0] = key;
        path.patient = listed;
        path.erasures = m_list.GetErasureCount();
        return path;
    }

    RecordPath patient, patientCase, study, series;

private:
    CPatientList& m_list;
};

// Holds the list's lock across a run of records: taking it costs more than attaching a
// record. It is let go before every wait and message and after each run, so that the other
// threads get their turn.
class RecordLock {
public:
    explicit RecordLock(CBXMutex& mutex) : m_mutex(mutex) {}
    ~RecordLock() { Release(); }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

    // Before a record changes the tree. A lock that cannot be had within the mutex's time-out
    // is tried again for the next record; this one goes ahead, as a scoped lock would.
    void Hold() {
        if (!m_held) {
            m_held = m_mutex.Lock();
            m_records = 0;
        }
    }
    // After a record.
    void RecordDone() {
        if (m_held && ++m_records >= kRun) {
            Release();
        }
    }
    void Release() {
        if (m_held) {
            m_mutex.Unlock();
            m_held = false;
        }
    }

private:
    static constexpr int kRun = 256;
    CBXMutex& m_mutex;
    bool m_held = false;
    int m_records = 0;
};

} // namespace

bool CPatientList::LoadPatientSetFile(std::string path, const platform::MessageTargetRef& window,
                                      UINT message, platform::Event* cancel) {
    if (!IsExistingFile(path.c_str())) {
        return false;
    }
    g_nPatientListSource = PatientListSource::PatientSet;
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file) {
        return false;
    }

    CurrentRecords current(*this);
    RecordLock lock(m_Mutex);
    // Takes the lock before a record changes the tree; false when cancel is found set under
    // it, since whoever set it may empty the list next.
    const auto holdUnlessCancelled = [&] {
        lock.Hold();
        return !(cancel && cancel->IsSet());
    };
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        if (cancel) {
            lock.Release();
            if (cancel->Wait(10)) {
                return false;
            }
        }
        const std::string fields = line.size() > 2 ? line.substr(2) : std::string();
        // The record letter in either case, folded without the user's locale.
        const char letter = line[0] >= 'a' && line[0] <= 'z' ? line[0] - 'a' + 'A' : line[0];
        switch (letter) {
        case 'P': {
            CQNPatient patient;
            ParsePatientRecord(fields, &patient);
            const CString key = patient.m_strKey;
            if (!holdUnlessCancelled()) {
                return false;
            }
            // As AddPatient, then the listed patient with that key becomes the current one.
            CQNPatient* listed = FindPatient(key);
            if (!listed) {
                m_lstPatients.push_back(std::move(patient));
                listed = &m_lstPatients.back();
            }
            // Records below stay where they were: a study after a patient without a case
            // goes to the current case, which may be the previous patient's.
            current.patient = current.PatientPath(listed, key);
            break;
        }
        case 'C': {
            CQNCase patientCase;
            ParseCaseRecord(fields, &patientCase);
            const CString key = patientCase.m_strKey;
            if (!holdUnlessCancelled()) {
                return false;
            }
            if (CQNPatient* patient = current.Patient(current.patient)) {
                patient->AddCase(std::move(patientCase));
                const CQNCase* found = patient->FindCase(key);
                current.patientCase = CurrentRecords::Child(
                    current.patient, key, static_cast<size_t>(found - patient->m_Cases.data()));
            }
            break;
        }
        case 'S': {
            CQNStudy study;
            ParseStudyRecord(fields, &study);
            const CString key = study.m_strKey;
            if (!holdUnlessCancelled()) {
                return false;
            }
            bool added = false;
            if (CQNCase* patientCase = current.Case(current.patientCase)) {
                added = patientCase->FindStudy(key) == nullptr;
                patientCase->AddStudy(std::move(study));
                const CQNStudy* found = patientCase->FindStudy(key);
                current.study = CurrentRecords::Child(
                    current.patientCase, key,
                    static_cast<size_t>(found - patientCase->m_Studies.data()));
            }
            const std::uint64_t erasures = GetErasureCount();
            CQNPatient* shownPatient = current.Patient(current.patient);
            CQNStudy* shownStudy = current.Study(current.study);
            lock.Release();
            if (!window.IsAlive()) {
                break;
            }
            // Sent also for a dropped study, with the current records as they stand; the
            // receiver holds the list's lock while it uses them.
            bool delivered = false;
            if (!(cancel && cancel->IsSet())) {
                window.Send(message, reinterpret_cast<WPARAM>(shownPatient),
                            reinterpret_cast<LPARAM>(shownStudy), {}, cancel, &delivered);
            }
            if (!delivered && cancel && cancel->IsSet()) {
                // A study the window was not told of leaves the list again (unless the list
                // was emptied meanwhile), so that after a stop the list holds the studies
                // the window shows.
                lock.Hold();
                CQNCase* patientCase = current.Case(current.patientCase);
                if (added && patientCase && erasures == GetErasureCount()) {
                    std::erase_if(patientCase->m_Studies, [&](const CQNStudy& listed) {
                        return qn::SameKeyNoCase(listed.m_strKey, key);
                    });
                }
                return false;
            }
            break;
        }
        case 'E': {
            CQNSeries series;
            ParseSeriesRecord(fields, &series);
            const CString uid = series.m_strSeriesInstanceUID;
            if (!holdUnlessCancelled()) {
                return false;
            }
            if (CQNStudy* study = current.Study(current.study)) {
                study->AddSeries(std::move(series));
                const CQNSeries* found = study->FindSeries(uid);
                current.series = CurrentRecords::Child(
                    current.study, uid, static_cast<size_t>(found - study->m_Series.data()));
            } else {
                current.series = RecordPath();
            }
            break;
        }
        case 'I': {
            CQNDocument document;
            ParseDocumentRecord(fields, &document);
            if (!holdUnlessCancelled()) {
                return false;
            }
            if (CQNSeries* series = current.Series(current.series)) {
                document.m_strSeriesInstanceUID = series->m_strSeriesInstanceUID;
                series->AddDocument(std::move(document));
            }
            break;
        }
        case 'R': {
            CQNReport report;
            ParseReportRecord(fields, &report);
            if (!holdUnlessCancelled()) {
                return false;
            }
            if (CQNStudy* study = current.Study(current.study)) {
                study->AddReport(std::move(report));
            }
            break;
        }
        default:
            break;
        }
        lock.RecordDone();
    }
    return !file.bad();
}
