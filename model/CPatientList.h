// The loaded study database: an ordered list of patients with their study trees, and the
// named mutex that guards it while a loader adds on another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "model/CQNClient.h"
#include "model/CQNPatient.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "support/CBXMutex.h"

namespace platform {
class Event;
class MessageTargetRef;
} // namespace platform

// What filled the patient list last (the values are the codes other parts of the program
// have always used; 4 and 6 are not used).
enum class PatientListSource : std::int32_t {
    None = 0,          // nothing loaded, or the list was emptied
    SearchLibrary = 1, // a search through the search library
    FolderScan = 2,    // a folder-tree scan
    DicomDir = 3,      // a DICOMDIR
    StudyListXml = 5,  // a study-list XML answer (the cloud search)
    PatientSet = 7,    // a patient-set text (a virtual CD)
    DicomQuery = 8,    // a DICOM query
};

// One code for the whole process: constructing any list resets it to None.
extern std::atomic<PatientListSource> g_nPatientListSource;

// Threads: one loader thread at a time adds to a list (through the loaders and AddPatient,
// which take m_Mutex around every change of the tree; so do Clear and assignment). Any
// other thread that walks the tree, or keeps a pointer from a lookup, while a loader may be
// adding holds m_Mutex (a CBXMutexLocker) for the walk and for as long as it uses the
// pointer. The mutex is recursive. The lookups take no lock of their own.
//
// Pointers handed out point into the list: a patient stays valid until it is erased (Clear,
// assignment, LoadFromXML, destruction), anything below until the vector holding it changes.
class CPatientList {
public:
    // Makes (or opens) the mutex "QNDatabaseMutexObj-YYYYMMDDhhmmss" of the local time, so
    // lists made within one second share it; sets g_nPatientListSource to None.
    CPatientList();
    ~CPatientList();
    CPatientList(const CPatientList&) = delete;

    // Erases every patient and client, empties m_strXmlResult, sets the source code to 0.
    void Clear();
    // Unless other is this list: erases as Clear does, then appends a copy of each of the
    // other list's patients with all children, in order (clients and m_strXmlResult are not
    // copied). Holds both lists' mutexes.
    CPatientList& operator=(const CPatientList& other);

    // Appends a copy of the patient (or takes it over) unless a listed patient has the same
    // key ignoring case; the dropped patient's cases are not merged. Any thread.
    void AddPatient(const CQNPatient& patient);
    void AddPatient(CQNPatient&& patient);

    // Lookups: the first match in list order (patients, cases, studies, series, documents),
    // or null. Study keys, UIDs and SOP Instance UIDs compare exactly; patient keys and the
    // matches against another patient's data ignore case. Reports' series are never searched.
    // Name, sex, birth date and patient ID all equal to those of patient.
    CQNPatient* FindMatchingPatient(const CQNPatient* patient);
    // The listed study with the Study Instance UID of patient's first study (of its first
    // case); null when patient is null or has no such study.
    CQNStudy* FindStudyOf(const CQNPatient* patient);
    // The listed series with the Series Instance UID of patient's first series.
    CQNSeries* FindSeriesOf(const CQNPatient* patient);
    CQNPatient* FindPatient(const CString& key);
    const CQNPatient* FindPatient(const CString& key) const;
    CQNPatient* FindPatientOfStudy(const CString& studyKey);
    CQNCase* FindCaseOfStudy(const CString& studyKey);
    CQNStudy* FindStudy(const CString& studyKey);
    CQNStudy* FindStudyByUID(const CString& studyInstanceUID);
    CQNStudy* FindStudyOfSeries(const CString& seriesInstanceUID);
    CQNSeries* FindSeries(const CString& seriesInstanceUID);
    CQNSeries* FindSeriesOfDocument(const CString& sopInstanceUID);
    CQNDocument* FindDocument(const CString& sopInstanceUID);
    // The first study of the first case (in list order) that has one.
    CQNStudy* GetFirstStudy();

    // Every document of every series of every study, in tree order; empty for an empty list.
    std::vector<CQNDocument*> GetDocuments();
    // The number of studies in all cases of all patients.
    int CountStudies() const;

    // Counts the erasures of listed patients: a patient pointer found while the count was N
    // stays valid while it is still N. Read under m_Mutex.
    std::uint64_t GetErasureCount() const { return m_nErasures; }

    // Replaces the list by the patients of a study-list XML answer (text) and sets the source
    // code to 5. Each study is reported as it is read: message is sent to window (when it is
    // alive; the call returns early when cancel is set) with wParam a const CQNPatient* (the
    // patient's attributes, no cases) and lParam a const CQNStudy* (with its series and
    // reports); both stay valid while the receiver keeps the message, whose payload is the
    // StudyNotification that owns them. Only element children are read; a text that is not
    // well-formed XML leaves the list empty. The text is always read to its end. Any thread
    // but window's; throws only std::bad_alloc (the list keeps the patients added).
    void LoadFromXML(std::string text, const platform::MessageTargetRef& window, UINT message,
                     platform::Event* cancel);

    // Adds the records of a patient-set text file (see PatientSetRecords.h) to the list, each
    // attached to the latest record of the level above. After each study record, message is
    // sent to window (when alive) with wParam the current CQNPatient* and lParam the current
    // CQNStudy* of the list (either may be null); the receiver holds m_Mutex while it uses
    // them. With cancel, the reader waits up to 10 ms for it before each line, stops when it
    // is set, and looks at it again under m_Mutex before each change, so that whoever sets it
    // and then empties the list keeps the rest of the file out of the new one; the send
    // returns early too, and a study whose message the cancel kept from a live window is
    // taken out again. True when the file was read to its end; false when it does not exist,
    // cannot be read, or the reading was cancelled (what was added and reported stays). Any
    // thread but window's; throws only std::bad_alloc.
    bool LoadPatientSetFile(std::string path, const platform::MessageTargetRef& window,
                            UINT message, platform::Event* cancel);

    std::list<CQNPatient> m_lstPatients;
    std::list<CQNClient> m_lstClients;
    CBXMutex m_Mutex;
    CString m_strXmlResult; // the flat study-list answer of the last DICOM query on this list

private:
    // Erases patients and clients and counts the erasure; the caller holds m_Mutex.
    void ErasePatients();

    std::uint64_t m_nErasures = 0;
};
