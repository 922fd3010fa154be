// Filling the patient list from files on local disks: DICOM files one by one or folder by
// folder (each file a patient, case, study, series and document, merged into what the list
// holds), and ordinary files such as pictures, wrapped into a patient "<folder>" or "<file>"
// with one study and one series of modality "M-FL".
//
// Every operation takes the window to tell about a study it added (message sent with wParam
// a CQNPatient* and lParam a CQNStudy*; a window that is not alive hears nothing) and a
// cancel event (may be null). With an event, each DICOM file costs two waits of up to 10 ms
// for it and each entry of a walked folder one more; a set event ends the operation.
//
// Threads: any thread but window's. Every change of the list's tree is made under its
// m_Mutex, and only after cancel was found unset under it, so that whoever sets cancel and
// then empties the list keeps everything of this import out of the new one. Messages are sent
// with the mutex released, once what they report is listed; their pointers point into the
// list (the receiver holds m_Mutex while it uses them). New keys never repeat a key the list
// holds: a drawn key that is taken is drawn again. Nothing here throws but std::bad_alloc.
#pragma once

#include <string>
#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"

class CPatientList;
namespace platform {
class Event;
class MessageTargetRef;
} // namespace platform

// Reads one DICOM file (with or without meta header; values above 4096 bytes left in the
// file; a file the toolkit cannot read, or whose reading would cost more than its size can
// need, is skipped) and merges it: a new patient unless one with the same name, sex, birth date and
// patient ID (ignoring case) is listed; into that patient's listed series, study or as a new
// case otherwise. A new patient or study is reported; a new series or document is not.
// False only when cancel was found set; true also when the file could not be read.
bool AddDicomFile(CPatientList& list, const std::string& path,
                  const platform::MessageTargetRef& window, UINT message, platform::Event* cancel);

// Every file of one folder (sorted by name, case-insensitively; names beginning with "." left
// out) through AddDicomFile, except "DICOMDIR", names ending in ".ko"/".KO", and with
// skipPresentationStates non-zero names ending in ".pr"/".PR". False when the folder does not
// exist.
bool ScanFolderForDicom(CPatientList& list, const CString& folder,
                        const platform::MessageTargetRef& window, UINT message,
                        platform::Event* cancel, int skipPresentationStates);

// The whole tree under folder, depth first: the sub-folders (in name order, ignoring case)
// before the folder's own files. A folder reached again on the walk (the same device and
// inode, as through a symlink loop) is not entered again. Sets g_nPatientListSource to
// FolderScan. False when cancelled: after an entry of a folder cancel is found set, that
// folder's own files are not read.
bool ScanDicomFolderTree(CPatientList& list, const CString& folder,
                         const platform::MessageTargetRef& window, UINT message,
                         platform::Event* cancel, int skipPresentationStates);

// One ordinary file as a patient "<file>". False when the file does not exist, is a DICOM
// file, is not a picture while onlyPictures, or cancel was found set (nothing added).
bool ImportNonDicomFile(CPatientList& list, const std::string& path, bool onlyPictures,
                        const platform::MessageTargetRef& window, UINT message,
                        platform::Event* cancel);
// The files as one patient "<file>", documents keyed 1, 2, ... in list order; only the
// picture test is made (with onlyPictures). Reported once, when the patient is listed. False
// when cancel was found set (nothing added), else true.
bool ImportNonDicomFiles(CPatientList& list, const std::vector<std::string>& paths,
                         bool onlyPictures, const platform::MessageTargetRef& window, UINT message,
                         platform::Event* cancel);
// The folder's ordinary files (not DICOM, not "_th.bmp" thumbnails, pictures only with
// onlyPictures) as one patient "<folder>", reported when it is listed; nothing is added when
// no file is accepted. False when the folder does not exist or cancel was found set (nothing
// added).
bool ImportNonDicomFolder(CPatientList& list, const CString& folder, bool onlyPictures,
                          const platform::MessageTargetRef& window, UINT message,
                          platform::Event* cancel);
// ImportNonDicomFolder over the whole tree, walked as ScanDicomFolderTree walks it.
bool ImportNonDicomFolderTree(CPatientList& list, const CString& folder, bool onlyPictures,
                              const platform::MessageTargetRef& window, UINT message,
                              platform::Event* cancel);
