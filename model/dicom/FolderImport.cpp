#include "model/dicom/FolderImport.h"

#include <algorithm>
#include <dirent.h>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <utility>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "model/CPatientList.h"
#include "model/TreeLookup.h"
#include "model/dicom/DatasetTree.h"
#include "platform/DicomFile.h"
#include "platform/Event.h"
#include "platform/Messages.h"
#include "support/CBXMutex.h"
#include "support/Checks.h"
#include "support/PathUtils.h"
#include "support/TextUtils.h"
#include "support/TimeStamps.h"

namespace {

constexpr std::uint32_t kCancelWaitMs = 10;
constexpr int kDicomKeyDigits = 14;
constexpr int kPictureKeyDigits = 8;

bool Cancelled(platform::Event* cancel) {
    return cancel && cancel->Wait(kCancelWaitMs);
}

void Notify(const platform::MessageTargetRef& window, UINT message, const CQNPatient* patient,
            const CQNStudy* study, platform::Event* cancel) {
    if (window.IsAlive()) {
        window.Send(message, reinterpret_cast<WPARAM>(patient), reinterpret_cast<LPARAM>(study), {},
                    cancel);
    }
}

// Random digits that no key of the list's level has; the caller holds the list's mutex.
CString FreshKey(int digits, const std::function<bool(const CString&)>& taken) {
    CString key = RandomDigits(digits);
    while (taken(key)) {
        key = RandomDigits(digits);
    }
    return key;
}

template <typename Visit> bool AnySeries(CPatientList& list, Visit visit) {
    for (CQNPatient& patient : list.m_lstPatients) {
        for (CQNCase& patientCase : patient.m_Cases) {
            for (CQNStudy& study : patientCase.m_Studies) {
                for (CQNSeries& series : study.m_Series) {
                    if (visit(series)) {
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

bool PatientKeyTaken(CPatientList& list, const CString& key) {
    return list.FindPatient(key) != nullptr;
}
bool StudyKeyTaken(CPatientList& list, const CString& key) {
    return list.FindStudy(key) != nullptr;
}
bool SeriesKeyTaken(CPatientList& list, const CString& key) {
    return AnySeries(list, [&](const CQNSeries& series) { return series.m_strKey == key; });
}
bool DocumentKeyTaken(CPatientList& list, const CString& key) {
    return AnySeries(list, [&](const CQNSeries& series) {
        return std::any_of(series.m_Documents.begin(), series.m_Documents.end(),
                           [&](const CQNDocument& document) { return document.m_strKey == key; });
    });
}

// The document keys of the list and the keys an import gave out since, for one import of
// many files: looking each new key up among all the listed documents would make an import
// quadratic in its files. Only the list's one loader adds to it, so no key it holds is
// missing here; keys of documents removed since stay, and are merely not drawn again.
class DocumentKeys {
public:
    // The caller holds the list's mutex.
    bool Taken(CPatientList& list, const CString& key) {
        if (!m_collected) {
            m_collected = true;
            AnySeries(list, [&](const CQNSeries& series) {
                for (const CQNDocument& document : series.m_Documents) {
                    m_keys.insert(document.m_strKey.str());
                }
                return false;
            });
        }
        return m_keys.count(key.str()) > 0;
    }
    void Add(const CString& key) { m_keys.insert(key.str()); }

private:
    bool m_collected = false;
    std::unordered_set<std::string> m_keys;
};

// Whether a listed study has the Study Instance UID (ignoring case), as CPatientList's
// FindStudyOf looks; the caller holds the list's mutex.
bool ListsStudy(CPatientList& list, const CString& uid) {
    for (const CQNPatient& patient : list.m_lstPatients) {
        for (const CQNCase& patientCase : patient.m_Cases) {
            for (const CQNStudy& study : patientCase.m_Studies) {
                if (qn::SameKeyNoCase(study.m_strStudyInstanceUID, uid)) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The first listed series with the Series Instance UID (ignoring case), as FindSeriesOf looks.
CQNSeries* ListedSeries(CPatientList& list, const CString& uid) {
    CQNSeries* found = nullptr;
    AnySeries(list, [&](CQNSeries& series) {
        found = qn::SameKeyNoCase(series.m_strSeriesInstanceUID, uid) ? &series : nullptr;
        return found != nullptr;
    });
    return found;
}

// What an import of many files keeps from one file to the next.
struct ImportState {
    DocumentKeys documentKeys;
    std::size_t filesLeft = 0; // in the folder being read, after the current file
};

// A listed series that is full makes room for all files left in the folder at once when that
// is at most this many times what it holds: a folder's files of one series mostly follow each
// other, and each step of a vector's growth moves every document it holds into memory it
// touches for the first time.
constexpr std::size_t kSeriesRoomFactor = 16;

void AddToSeries(CQNSeries& series, CQNDocument&& document, const ImportState* state) {
    std::vector<CQNDocument>& documents = series.m_Documents;
    if (state && documents.size() == documents.capacity() &&
        state->filesLeft <= kSeriesRoomFactor * documents.size()) {
        documents.reserve(documents.size() + 1 + state->filesLeft);
    }
    series.AddDocument(std::move(document));
}

// Case-insensitive order, byte order between names that differ only in case.
bool NameLess(const std::string& a, const std::string& b) {
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    const bool less = std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return fold(x) < fold(y); });
    const bool greater = std::lexicographical_compare(
        b.begin(), b.end(), a.begin(), a.end(), [&](char x, char y) { return fold(x) < fold(y); });
    return less || (!greater && a < b);
}

struct FolderEntry {
    std::string name;
    bool mayBeFolder = true; // false when the listing says it is a file of another kind
};

std::vector<FolderEntry> FolderEntries(const std::string& folder) {
    std::vector<FolderEntry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return entries;
    }
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            // Links and entries of unknown kind are looked at with stat.
            const bool mayBeFolder =
                entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
            entries.push_back({std::move(name), mayBeFolder});
        }
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return NameLess(a.name, b.name); });
    return entries;
}

using FolderId = std::pair<dev_t, ino_t>;

// Sub-folders first, then readOwnFiles for the folder itself. visited holds every folder
// entered on this walk.
bool WalkFolder(const std::string& folder, std::set<FolderId>& visited, platform::Event* cancel,
                const std::function<void(const std::string&)>& readOwnFiles) {
    const std::string prefix = EnsureTrailingBackslash(folder);
    for (const FolderEntry& entry : FolderEntries(folder)) {
        const std::string path = prefix + entry.name;
        struct stat info {};
        if (entry.mayBeFolder && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            visited.insert({info.st_dev, info.st_ino}).second) {
            WalkFolder(path, visited, cancel, readOwnFiles);
        }
        if (Cancelled(cancel)) {
            return false;
        }
    }
    readOwnFiles(folder);
    return true;
}

bool WalkTree(const CString& folder, platform::Event* cancel,
              const std::function<void(const std::string&)>& readOwnFiles) {
    g_nPatientListSource = PatientListSource::FolderScan;
    std::set<FolderId> visited;
    struct stat info {};
    if (::stat(folder.GetString(), &info) == 0) {
        visited.insert({info.st_dev, info.st_ino});
    }
    return WalkFolder(folder.str(), visited, cancel, readOwnFiles);
}

bool EndsWithFirst(const std::string& path, const char* ending) {
    const std::size_t at = path.find(ending);
    return at != std::string::npos && at + std::char_traits<char>::length(ending) == path.size();
}

// The patient, case, study and series that wrap ordinary files.
struct SyntheticTree {
    CQNPatient patient;
    CQNCase patientCase;
    CQNStudy study;
    CQNSeries series;
    int documents = 0;

    SyntheticTree(CPatientList& list, const char* name) {
        {
            CBXMutexLocker lock(&list.m_Mutex);
            patient.m_strKey = FreshKey(
                kPictureKeyDigits, [&](const CString& key) { return PatientKeyTaken(list, key); });
            study.m_strKey = FreshKey(kPictureKeyDigits,
                                      [&](const CString& key) { return StudyKeyTaken(list, key); });
            series.m_strKey = FreshKey(
                kPictureKeyDigits, [&](const CString& key) { return SeriesKeyTaken(list, key); });
        }
        patient.m_strPatientName = name;
        const std::string last = RandomDigits(3);
        const std::string middle = RandomDigits(5);
        const std::string first = RandomDigits(3);
        study.m_strStudyInstanceUID = first + "." + middle + "." + last;
        study.m_strDescription = name;
        study.m_strModality = "M-FL";
        series.m_strSeriesInstanceUID = study.m_strStudyInstanceUID + "." + RandomDigits(3);
        series.m_strModality = "M-FL";
    }

    void Append(const std::string& path) {
        ++documents;
        CQNDocument document;
        document.m_strKey = IntToString(documents, 10);
        document.m_nInstanceNumber = documents;
        document.m_strFilePath = path;
        document.m_strSeriesInstanceUID = series.m_strSeriesInstanceUID;
        document.m_strSOPInstanceUID = series.m_strSeriesInstanceUID + "." + document.m_strKey;
        series.AddDocument(std::move(document));
    }

    // Attaches the levels and adds the patient unless it holds no document, then reports it
    // with pointers into the list. False when cancel was found set: nothing is added.
    bool AddTo(CPatientList& list, const platform::MessageTargetRef& window, UINT message,
               platform::Event* cancel) {
        study.AddSeries(std::move(series));
        patientCase.AddStudy(std::move(study));
        patient.AddCase(std::move(patientCase));
        if (documents == 0) {
            return true;
        }
        const CQNPatient* shownPatient = nullptr;
        const CQNStudy* shownStudy = nullptr;
        {
            CBXMutexLocker lock(&list.m_Mutex);
            // Whoever set the event may have emptied the list meanwhile.
            if (cancel && cancel->IsSet()) {
                return false;
            }
            if (PatientKeyTaken(list, patient.m_strKey)) {
                patient.m_strKey = FreshKey(kPictureKeyDigits, [&](const CString& key) {
                    return PatientKeyTaken(list, key);
                });
            }
            const CString key = patient.m_strKey;
            list.AddPatient(std::move(patient));
            shownPatient = list.FindPatient(key);
            shownStudy = shownPatient ? shownPatient->GetFirstStudy() : nullptr;
        }
        // Reported once it is listed, so that the study can be opened from its row.
        if (shownPatient) {
            Notify(window, message, shownPatient, shownStudy, cancel);
        }
        return true;
    }
};

bool AcceptedPicture(const std::string& path, bool onlyPictures) {
    return !onlyPictures || IsImageFileExtension(path.c_str());
}

// AddDicomFile, with the state of the import when it adds many files (null for one file).
bool AddFile(CPatientList& list, const std::string& path, const platform::MessageTargetRef& window,
             UINT message, platform::Event* cancel, ImportState* state) {
    // Pixel data is never read by an import: it stays in the file.
    DcmFileFormat file;
    if (platform::LoadDicomFile(file, path).bad()) {
        return true;
    }
    if (Cancelled(cancel)) {
        return false;
    }
    DcmDataset* dataset = file.getDataset();
    if (!dataset) {
        return true;
    }
    // Most files of a folder join a series the list holds: their document is all that is
    // kept, so the study and series levels are read only for a file that brings a new one.
    DicomAttributeReader reader(dataset);
    CQNPatient patient;
    LoadPatientFields(patient, reader);
    CQNDocument document;
    LoadDocumentFields(document, reader);
    document.m_strFilePath = path;
    const CString seriesUID = reader.GetString(DCM_SeriesInstanceUID);
    if (document.m_strSeriesInstanceUID.IsEmpty()) {
        document.m_strSeriesInstanceUID = seriesUID;
    }
    CString studyUID = reader.GetString(DCM_StudyInstanceUID);
    if (studyUID.IsEmpty()) {
        studyUID = MakeGeneratedKey();
    }
    if (Cancelled(cancel)) {
        return false;
    }

    const CQNPatient* shownPatient = nullptr;
    const CQNStudy* shownStudy = nullptr;
    {
        CBXMutexLocker lock(&list.m_Mutex);
        // Whoever set the event may have emptied the list since the last wait: nothing of
        // this file may reach it then.
        if (cancel && cancel->IsSet()) {
            return false;
        }
        document.m_strKey = FreshKey(kDicomKeyDigits, [&](const CString& key) {
            return state ? state->documentKeys.Taken(list, key) : DocumentKeyTaken(list, key);
        });
        if (state) {
            state->documentKeys.Add(document.m_strKey);
        }
        CQNPatient* match = list.FindMatchingPatient(&patient);
        const bool studyListed = match && ListsStudy(list, studyUID);
        if (CQNSeries* listedSeries = studyListed ? ListedSeries(list, seriesUID) : nullptr) {
            AddToSeries(*listedSeries, std::move(document), state);
            return true;
        }

        LoadLevelsAround(patient, std::move(document), reader);
        CQNStudy* study = patient.GetFirstStudy();
        CQNSeries* series = patient.GetFirstSeries();
        study->m_strStudyInstanceUID = studyUID;
        patient.m_strKey = FreshKey(kDicomKeyDigits,
                                    [&](const CString& key) { return PatientKeyTaken(list, key); });
        study->m_strKey =
            FreshKey(kDicomKeyDigits, [&](const CString& key) { return StudyKeyTaken(list, key); });
        series->m_strKey = FreshKey(kDicomKeyDigits,
                                    [&](const CString& key) { return SeriesKeyTaken(list, key); });
        if (!match) {
            const CString key = patient.m_strKey;
            list.AddPatient(std::move(patient));
            shownPatient = list.FindPatient(key);
            shownStudy = shownPatient ? shownPatient->GetFirstStudy() : nullptr;
        } else if (studyListed) {
            if (CQNStudy* own = match->FindStudyByUID(studyUID)) {
                own->AddSeries(std::move(*series));
            }
        } else {
            CQNCase& patientCase = patient.m_Cases.front();
            if (match->FindCase(patientCase.m_strKey)) {
                patientCase.m_strKey = FreshKey(kDicomKeyDigits, [&](const CString& key) {
                    return match->FindCase(key) != nullptr;
                });
            }
            match->AddCase(patientCase);
            shownPatient = match;
            shownStudy = list.FindStudyOf(&patient);
        }
    }
    if (shownPatient) {
        Notify(window, message, shownPatient, shownStudy, cancel);
    }
    return true;
}

// ScanFolderForDicom within an import of many folders.
bool ScanFolder(CPatientList& list, const CString& folder, const platform::MessageTargetRef& window,
                UINT message, platform::Event* cancel, int skipPresentationStates,
                ImportState& state) {
    if (!IsExistingDirectory(folder.GetString())) {
        return false;
    }
    const std::list<std::string> names = ListFiles(folder.str(), "*");
    state.filesLeft = names.size();
    for (const std::string& name : names) {
        --state.filesLeft;
        const std::string path = EnsureTrailingBackslash(folder.str()) + name;
        if (skipPresentationStates != 0 &&
            (EndsWithFirst(path, ".pr") || EndsWithFirst(path, ".PR"))) {
            continue;
        }
        if (EndsWithFirst(path, ".ko") || EndsWithFirst(path, ".KO") || name == "DICOMDIR") {
            continue;
        }
        AddFile(list, path, window, message, cancel, &state);
    }
    return true;
}

} // namespace

bool AddDicomFile(CPatientList& list, const std::string& path,
                  const platform::MessageTargetRef& window, UINT message, platform::Event* cancel) {
    return AddFile(list, path, window, message, cancel, nullptr);
}

bool ScanFolderForDicom(CPatientList& list, const CString& folder,
                        const platform::MessageTargetRef& window, UINT message,
                        platform::Event* cancel, int skipPresentationStates) {
    ImportState state;
    return ScanFolder(list, folder, window, message, cancel, skipPresentationStates, state);
}

bool ScanDicomFolderTree(CPatientList& list, const CString& folder,
                         const platform::MessageTargetRef& window, UINT message,
                         platform::Event* cancel, int skipPresentationStates) {
    ImportState state;
    return WalkTree(folder, cancel, [&](const std::string& own) {
        ScanFolder(list, own, window, message, cancel, skipPresentationStates, state);
    });
}

bool ImportNonDicomFile(CPatientList& list, const std::string& path, bool onlyPictures,
                        const platform::MessageTargetRef& window, UINT message,
                        platform::Event* cancel) {
    if (!IsExistingFile(path.c_str()) || IsDicomFile(path.c_str()) ||
        !AcceptedPicture(path, onlyPictures)) {
        return false;
    }
    SyntheticTree tree(list, "<file>");
    tree.Append(path);
    return tree.AddTo(list, window, message, cancel);
}

bool ImportNonDicomFiles(CPatientList& list, const std::vector<std::string>& paths,
                         bool onlyPictures, const platform::MessageTargetRef& window, UINT message,
                         platform::Event* cancel) {
    SyntheticTree tree(list, "<file>");
    for (const std::string& path : paths) {
        if (cancel && cancel->IsSet()) {
            return false;
        }
        if (AcceptedPicture(path, onlyPictures)) {
            tree.Append(path);
        }
    }
    return tree.AddTo(list, window, message, cancel);
}

bool ImportNonDicomFolder(CPatientList& list, const CString& folder, bool onlyPictures,
                          const platform::MessageTargetRef& window, UINT message,
                          platform::Event* cancel) {
    if (!IsExistingDirectory(folder.GetString())) {
        return false;
    }
    const std::list<std::string> names = ListFiles(folder.str(), "*");
    SyntheticTree tree(list, "<folder>");
    for (const std::string& name : names) {
        if (cancel && cancel->IsSet()) {
            return false;
        }
        const std::string path = EnsureTrailingBackslash(folder.str()) + name;
        // Thumbnails the document cache writes beside the files are not documents.
        if (IsDicomFile(path.c_str()) || !AcceptedPicture(path, onlyPictures) ||
            path.find("_th.bmp") != std::string::npos) {
            continue;
        }
        tree.Append(path);
    }
    return tree.AddTo(list, window, message, cancel);
}

bool ImportNonDicomFolderTree(CPatientList& list, const CString& folder, bool onlyPictures,
                              const platform::MessageTargetRef& window, UINT message,
                              platform::Event* cancel) {
    return WalkTree(folder, cancel, [&](const std::string& own) {
        ImportNonDicomFolder(list, own, onlyPictures, window, message, cancel);
    });
}
