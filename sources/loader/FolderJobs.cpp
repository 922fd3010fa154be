// The folder, file and DICOMDIR jobs: DICOM files or pictures from a "|"-separated list or a
// folder tree added to the patient list, and a DICOMDIR replacing it.
//
// The folder and file jobs read straight into the program's list, since a file merges into
// the patients already listed; the importers change it only under its lock and stop at the
// job's cancel token, which a list-replacing call sets before it empties the list.
#include <optional>
#include <string>
#include <vector>

#include "model/CPatientList.h"
#include "model/dicom/FolderImport.h"
#include "platform/MessageBox.h"
#include "sources/dicom/DicomDirReader.h"
#include "sources/loader/LoaderJob.h"
#include "sources/loader/PatientLoader.h"
#include "sources/loader/WaitCursor.h"
#include "support/PathUtils.h"
#include "support/TextUtils.h"

namespace {

// What a folder or file job reads; filled on the user-interface thread, read by the worker.
struct FilesRequest {
    std::string folder;
    std::string fileList;
    bool pictures = false;
};

FilesRequest MakeRequest(LoaderJobKind kind, const std::string& argument) {
    FilesRequest request;
    const bool folder =
        kind == LoaderJobKind::LoadFolder || kind == LoaderJobKind::ImportPictureFolder;
    (folder ? request.folder : request.fileList) = argument;
    request.pictures =
        kind == LoaderJobKind::ImportPictureFolder || kind == LoaderJobKind::ImportPictureFiles;
    return request;
}

// The folder first, then the file list. Pictures are always taken by their extension only.
void ReadFiles(CPatientList& list, const FilesRequest& request,
               const platform::MessageTargetRef& window, UINT message, platform::Event* cancel) {
    constexpr bool kOnlyPictures = true;
    if (!request.folder.empty()) {
        if (request.pictures) {
            ImportNonDicomFolderTree(list, request.folder, kOnlyPictures, window, message, cancel);
        } else {
            ScanDicomFolderTree(list, request.folder, window, message, cancel, 0);
        }
    }
    if (!request.fileList.empty()) {
        std::vector<std::string> paths;
        SplitText(request.fileList.c_str(), "|", &paths, true, false);
        if (request.pictures) {
            ImportNonDicomFiles(list, paths, kOnlyPictures, window, message, cancel);
        } else {
            for (const std::string& path : paths) {
                AddDicomFile(list, path, window, message, cancel);
            }
        }
    }
}

} // namespace

void PatientLoader::FilesForm(LoaderJobKind kind, const std::string& argument, bool clear,
                              bool async) {
    if (!m_pPatientList) {
        return;
    }
    const ScopedWaitCursor cursor(!async);
    const FilesRequest request = MakeRequest(kind, argument);
    if (!request.folder.empty() && !IsExistingDirectory(request.folder.c_str())) {
        platform::ShowMessageBox(CString("Folder " + request.folder + " does not exists"),
                                 CString(), MB_OK);
        return;
    }
    if (clear) {
        BeginNewList();
    }
    if (!async) {
        ReadGuarded("files", [&] { ReadFiles(*m_pPatientList, request, {}, 0, nullptr); });
        if (m_pCaller) {
            m_pCaller->OnLoadFinished(true);
        }
        return;
    }
    auto job = NewJob(kind);
    job->path = request.folder;
    CPatientList* list = m_pPatientList;
    job->read = [list, request](LoaderJob& self) {
        ReadFiles(*list, request, self.relay, self.progressMessage, self.cancel.get());
    };
    StartJob(job);
}

void PatientLoader::DicomDirForm(std::string path, bool async) {
    std::optional<ScopedWaitCursor> cursor;
    if (!BeginFileForm(path, "DICOMDIR", async, cursor)) {
        return;
    }
    if (!async) {
        ReadGuarded("DICOMDIR", [&] { LoadDicomDir(path, m_pPatientList, {}, 0, nullptr); });
        if (m_pCaller) {
            m_pCaller->OnLoadFinished(true);
        }
        return;
    }
    auto job = NewJob(LoaderJobKind::OpenDicomDir);
    job->path = path;
    // The reader keeps pointers into the list it fills, so the patients move over only once
    // it is done.
    job->staging = std::make_unique<CPatientList>();
    job->read = [](LoaderJob& self) {
        const bool read = LoadDicomDir(self.path, self.staging.get(), self.relay,
                                       self.progressMessage, self.cancel.get());
        self.doneWParam = read ? 1 : 0;
    };
    StartJob(job);
}
