// The main frame's cloud and virtual-CD commands: opening a virtual CD, the cloud search with
// its sign-in, log-off, export, add-to-account, share, the bulk download, and the popups that
// say a request was sent. The frame starts the workers' threads, and joins each in the
// handler of its completion message before it reads the record.
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/CGetPathDlg.h"
#include "app/dialogs/COpenVCDDlg.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/CNotifyPopup.h"
#include "app/frame/CloudCommandRules.h"
#include "app/frame/FrameCommands.h"
#include "app/shell/AppGlobals.h"
#include "app/studylist/IStudyList.h"
#include "model/CPatientList.h"
#include "model/CQNPatient.h"
#include "model/CQNStudy.h"
#include "model/xml/CXmlDocumentWrapper.h"
#include "model/xml/CXmlNodeWrapper.h"
#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "res/StringTable.h"
#include "sources/CloudService.h"
#include "sources/cache/DocumentCache.h"
#include "sources/cache/DocumentDownload.h"
#include "sources/cloud/CloudAccount.h"
#include "sources/cloud/CloudWorkers.h"
#include "sources/http/CHttpRetriever.h"
#include "sources/loader/WaitCursor.h"
#include "support/CBXLog.h"
#include "support/CBXMutex.h"
#include "support/CBXRegistry.h"
#include "support/Checks.h"
#include "support/PathUtils.h"
#include "support/TextUtils.h"
#include "support/TimeStamps.h"
#include "view/DIVMessageFormat.h"
#include "viewers/CAppSettings.h"
#include "viewers/main/CChildView.h"
#include "viewers/push/CPushDlg.h"

namespace {

// Runs the frame's cloud and virtual-CD commands. Opening a virtual CD and the cloud search make
// their requests on this thread and then pass the answer to the patient loader, which reports back
// through the loader's registered messages or the frame's private ones. Export, add-to-account and
// share fill a WorkerThreadParams record, show a popup that stays until closed and start a
// std::thread on that record. OnCloudWorkerMessage then takes the completion message, closes the
// popup and shows the outcome. The joinable and running guards, read again by UpdateCloudCommands,
// allow one export and one account job at a time.
constexpr const char* kVirtualCdAccessValue = "VirtualCDAccess";
constexpr const char* kVirtualUserNameValue = "VirtualUserName";
constexpr const char* kCloudLastUserNameValue = "CloudLastUserName";
constexpr const char* kLastExportFolderValue = "LastExportFolder";

// Busy and done texts of the study list, shared by the virtual-CD open and the cloud search.
constexpr const char* kSearching = "Searching... Please wait...";
constexpr const char* kSearchCompleted = "Search completed";
constexpr const char* kPopupCaption = "Zentrovia Information";
constexpr int kPopupWidth = 220;
constexpr int kPopupHeight = 90;
// A delay of zero or less keeps the popup open until it is closed; worker popups use it and are
// closed by CloseWorkerPopup.
constexpr int kPopupStaysOpen = -1;

// Codes that OnPopupNotify takes from the popups' closed and moved signals.
constexpr int kPopupClosed = 2;
constexpr int kPopupMoved = 3;

CString WelcomeText() {
    return CString("Welcome to ") + g_strMakerName + " " + g_strProductName;
}

CBXRegistry OpenProgramKey() {
    return CBXRegistry(HKEY_CURRENT_USER, g_strRegistryRoot, true, false);
}

// Message for a page that gave no answer: the address tried and the retriever's error code.
CString ConnectFailureText(const std::string& address, const CHttpRetriever& http) {
    return DIVFormatString(res::kIdsVcdConnectFailed, {address.c_str(), http.GetErrorCode()});
}

} // namespace

// --- Virtual CD ----------------------------------------------------------------------------

void CMainFrame::OpenVirtualCD() {
    OnOpenVirtualCD();
}

void CMainFrame::OnOpenVirtualCD() {
    CBXRegistry registry = OpenProgramKey();
    const std::string savedServer = registry.GetString(kVirtualCdAccessValue, "");
    const std::string savedName = registry.GetString(kVirtualUserNameValue, "");
    // The views and lists are emptied whatever the user answers.
    ResetForNewList();

    COpenVCDDlg dialog(this);
    if (!savedServer.empty()) {
        dialog.m_strServer = savedServer;
    }
    if (!savedName.empty()) {
        dialog.m_strName = savedName;
    }
    // An access code from an earlier open is offered again; a failed open and a cloud search both
    // empty it.
    if (!m_strVcdAccessCode.IsEmpty()) {
        dialog.m_strAccessCode = m_strVcdAccessCode;
    }
    if (RunModalDialog(dialog) != IDOK) {
        return;
    }

    // The wait cursor lasts until the function returns, covering all three requests and the loader
    // start.
    ScopedWaitCursor wait;
    if (IStudyList* list = StudyList()) {
        list->ShowList();
        list->BeginBusy(kSearching, "0");
    }
    const CString name = dialog.m_strName;
    // The code is kept before any request; each failure path below empties it again through
    // EndVirtualCdFailure.
    m_strVcdAccessCode = dialog.m_strAccessCode;
    const std::string typed = dialog.m_strServer.str();

    CHttpRetriever http;
    // The typed server only names the real address. Only once that answer is accepted are the
    // typed server and the name saved, so a server that fails here is not remembered.
    const std::string addressPage = typed + "/php/getRealAddress.php";
    const char* answer = http.GetContent(addressPage.c_str());
    if (!answer) {
        EndVirtualCdFailure(ConnectFailureText(addressPage, http));
        return;
    }
    // An https server's answer must not send the code on over plain http.
    if (!IsAcceptedServerAnswer(typed, answer)) {
        EndVirtualCdFailure(ConnectFailureText(addressPage, http) + "\nReturned: " + answer);
        return;
    }
    registry.SetString(kVirtualUserNameValue, name.GetString());
    registry.SetString(kVirtualCdAccessValue, typed.c_str());
    // Copied now, because answer is reassigned by the next GetContent; the login and the patient
    // set are asked of this real server, not of the typed one.
    const std::string server = answer;

    const std::string loginPage = server + "/php/ip_login.php";
    answer = http.GetContent(loginPage.c_str(), true,
                             MakeVirtualCdLoginBody(name, m_strVcdAccessCode).c_str());
    if (!answer) {
        EndVirtualCdFailure(ConnectFailureText(loginPage, http) + "\nReturned: ");
        return;
    }
    CXmlDocumentWrapper xml;
    CString result;
    CString error;
    // An answer that is not XML leaves result empty and counts as a failed login, as does a result
    // below 1, for example "0"; the error element's text goes into the message.
    if (xml.LoadXml(answer)) {
        const CXmlNodeWrapper root = xml.GetDocumentElement();
        result = root.GetChildElement("result").GetText();
        error = root.GetChildElement("error").GetText();
    }
    if (result.IsEmpty() || StringToInt(result.str()) < 1) {
        EndVirtualCdFailure(DIVFormatString(res::kIdsVcdLoginFailed, {error}));
        return;
    }

    const std::string patientPage = server + "/ima4/getPatient.php";
    answer =
        http.GetContent(patientPage.c_str(), true, MakePatientSetBody(m_strVcdAccessCode).c_str());
    if (!answer) {
        EndVirtualCdFailure(CString(res::FindString(res::kIdsVcdSearchFailed).value_or("")));
        return;
    }
    if (m_services.loader) {
        const LoaderMessageIds& ids = RegisterLoaderMessages();
        // The patient set goes to the loader as text, with the virtual-CD cancel event; the loader
        // reports to this frame with the registered terminatedLoadCd and processMessage ids.
        m_services.loader->Load(LoaderJobKind::LoadPatientSetText, CString(answer), 0, true,
                                m_hLoadCancelEvent, TargetRef(), ids.terminatedLoadCd,
                                ids.processMessage);
    }
    if (m_pChildView) {
        m_pChildView->RearrangeViews();
    }
    // The thumbnail strip is switched on, and the setting with it, so the loaded studies'
    // thumbnails show.
    if (m_services.settings && !m_services.settings->m_ShowThumbnailBar) {
        m_services.settings->m_ShowThumbnailBar = true;
        ShowThumbnailPane(true);
    }
}

void CMainFrame::EndVirtualCdFailure(const CString& text) {
    // The shared end of every failed step: the box, the list's busy state ended, and the access
    // code dropped so the frame is back in search mode.
    platform::ShowMessageBox(text, CString(), MB_OK);
    if (IStudyList* list = StudyList()) {
        list->EndBusy(kSearchCompleted);
    }
    m_strVcdAccessCode.Empty();
}

// --- Cloud search and the account ----------------------------------------------------------

bool CMainFrame::CloudSearch(CSearch* criteria) {
    if (!criteria) {
        return false;
    }
    // Without a session the sign-in is tried first, and the search goes on only when a session
    // exists afterwards.
    if (!g_bCloudLoggedIn && (!CloudLogin() || !g_bCloudLoggedIn)) {
        return false;
    }
    // Leaving virtual-CD mode: UpdateCloudCommands tells the modes apart by whether this code is
    // empty.
    m_strVcdAccessCode.Empty();
    IStudyList* list = StudyList();
    if (list) {
        list->BeginBusy(kSearching, "0");
    }
    const std::string body = MakeCloudSearchBody(*criteria, g_strAccessCode);
    // Stays empty when there is no answer, no temp folder or no path from WriteAnswerFile; all
    // three end in the same failure box.
    std::string path;
    {
        // The wait cursor and the retriever end with this block, before any box is shown.
        ScopedWaitCursor wait;
        CHttpRetriever http;
        const std::string searchPage = g_strCloudServer.str() + "/php/ip_search.php";
        const char* answer = http.GetContent(searchPage.c_str(), true, body.c_str());
        if (answer) {
            const std::string folder = GetTempFolder();
            if (!folder.empty()) {
                // The answer is written to a time-stamped .xml file in the temp folder, because
                // the loader job is given a path.
                path = WriteAnswerFile(folder, MakeTimeStampName(), ".xml", answer);
            }
        }
    }
    if (path.empty()) {
        platform::ShowMessageBox(CString(res::FindString(res::kIdsCloudSearchFailed).value_or("")),
                                 CString(), MB_OK);
        if (list) {
            list->EndBusy(kSearchCompleted);
        }
        return false;
    }
    if (m_services.loader) {
        // Option 1: the job deletes the answer file once it has read it.
        m_services.loader->Load(LoaderJobKind::LoadStudyListXml, CString(path), 1, true, nullptr,
                                TargetRef(), kSearchDoneMessage, kStudyReadMessage);
    }
    RecalcLayout();
    return true;
}

bool CMainFrame::CloudLogin() {
    CBXRegistry registry = OpenProgramKey();
    // Both values are read before the dialog. The server falls back to the default cloud address
    // and is stored under the same value as the virtual-CD server.
    g_strCloudUser = registry.GetString(kCloudLastUserNameValue, "");
    g_strCloudServer = registry.GetString(kVirtualCdAccessValue, GetDefaultCloudAddress());
    g_bCloudLoggedIn = PerformCloudLogin();
    if (!g_bCloudLoggedIn) {
        return false;
    }
    // Only a successful sign-in writes the user and the server back, and the server also goes into
    // the settings.
    registry.SetString(kCloudLastUserNameValue, g_strCloudUser.GetString());
    registry.SetString(kVirtualCdAccessValue, g_strCloudServer.GetString());
    if (m_services.settings) {
        m_services.settings->m_CloudServerAddress = g_strCloudServer.str();
    }
    SetCaptionText(WelcomeText() + ".   User: " + g_strCloudUser);
    return true;
}

void CMainFrame::OnLogoff() {
    // The views and lists are emptied first, then the session is dropped and the caption loses the
    // user name.
    ResetForNewList();
    g_bCloudLoggedIn = false;
    g_strCloudUser.Empty();
    SetCaptionText(WelcomeText());
}

// --- Export, add to account, share -----------------------------------------------------------

void CMainFrame::OnExportToFolder() {
    // A thread that is still joinable means an export is running or its completion has not yet
    // been handled.
    if (m_WorkerParams.m_hThread.joinable() || !m_pChildView || !m_services.patientList) {
        return;
    }
    CBXRegistry registry = OpenProgramKey();
    CGetPathDlg dialog(nullptr);
    dialog.m_strPath = registry.GetString(kLastExportFolderValue, QDir::homePath().toStdString());
    if (RunModalDialog(dialog) != IDOK) {
        return;
    }
    const CString root = dialog.m_strPath;
    registry.SetString(kLastExportFolderValue, root.GetString());

    CPatientList& list = *m_services.patientList;
    CString studyKey;
    CString folder;
    {
        // A search may be adding to the list while the names are read.
        CBXMutexLocker lock(&list.m_Mutex);
        const CQNPatient* patient = m_pChildView->GetActivePatient();
        const CQNStudy* study = m_pChildView->GetActiveStudy();
        if (!patient || !study) {
            return;
        }
        // The study's key, or its instance UID when it has none, names both the folder and the
        // documents chosen for copying.
        studyKey = study->m_strKey.IsEmpty() ? study->m_strStudyInstanceUID : study->m_strKey;
        folder = MakeExportFolder(root, patient->m_strPatientName, patient->m_strPatientID,
                                  study->m_strAccessionNumber, studyKey);
    }
    // No folder name ends the export before any popup or thread is made.
    if (folder.IsEmpty()) {
        return;
    }
    std::vector<ExportDocument> documents = ChooseExportDocuments(list, CString(), studyKey);
    // A cloud list's server must not choose which local files are copied out.
    std::erase_if(documents, [](const ExportDocument& document) {
        return !IsHttpUrl(document.storedPath) && IsReadOnlyDocumentPath(document.localPath);
    });

    // The record is filled completely before the thread starts, and the counts and result are
    // reset, so the outcome box reports this export alone.
    m_WorkerParams.m_pPatientList = &list;
    m_WorkerParams.m_strStudyKey = studyKey;
    m_WorkerParams.m_strFolder = folder;
    m_WorkerParams.m_ExportDocuments = std::move(documents);
    m_WorkerParams.m_strResult.Empty();
    m_WorkerParams.m_nCopied = 0;
    m_WorkerParams.m_nFailed = 0;
    m_WorkerParams.m_pProgressPopup =
        ShowInfoPopup(CString("Export to folder has started...\n\nDestination is ") + folder,
                      kPopupCaption, kPopupStaysOpen);
    // The address stays valid because the record is a member of the frame and its thread is joined
    // at close.
    m_WorkerParams.m_hThread = std::thread(ExportToFolderThreadProc, &m_WorkerParams);
    // Export becomes disabled at once, since the thread is now joinable.
    UpdateCommands();
}

void CMainFrame::OnAddVcdToCloud() {
    if (m_AccountParams.m_hThread.joinable()) {
        return;
    }
    if (!g_bCloudLoggedIn && (!CloudLogin() || !g_bCloudLoggedIn)) {
        return;
    }
    m_AccountParams.m_strServer = g_strCloudServer;
    m_AccountParams.m_strUser = g_strCloudUser;
    // The virtual CD's access code is what gets added; the command is enabled only in virtual-CD
    // mode, where this code is set.
    m_AccountParams.m_strAccessCode = m_strVcdAccessCode;
    StartAccountWorker("Request has submitted to Rezed Storage", AddExamToAccountThreadProc);
}

void CMainFrame::OnShareVirtualCD() {
    if (m_AccountParams.m_hThread.joinable() || !m_pChildView) {
        return;
    }
    const CQNStudy* study = m_pChildView->GetActiveStudy();
    if (!study) {
        return;
    }
    m_AccountParams.m_strServer = g_strCloudServer;
    m_AccountParams.m_strStudyUid = study->m_strStudyInstanceUID;
    // Share sends the cloud session's access code with the active study's UID, not the virtual
    // CD's code.
    m_AccountParams.m_strAccessCode = g_strAccessCode;
    StartAccountWorker("Request has submitted to Kalvoro Rezed", ShareVirtualCDThreadProc);
}

void CMainFrame::StartAccountWorker(const CString& popupText,
                                    unsigned (*threadProc)(WorkerThreadParams*)) {
    m_AccountParams.m_pProgressPopup = ShowInfoPopup(popupText, kPopupCaption, kPopupStaysOpen);
    // m_bRunning drives the enabling of add and share, and it is cleared only after the join and
    // the outcome box.
    m_AccountParams.m_bRunning = 1;
    m_AccountParams.m_strResult.Empty();
    m_AccountParams.m_nFailed = 0;
    m_AccountParams.m_hThread = std::thread(threadProc, &m_AccountParams);
    UpdateCommands();
}

bool CMainFrame::OnCloudWorkerMessage(UINT message) {
    // Export has its own record; add and share use m_AccountParams.
    if (message != kMsgExportDone && message != kMsgAddToAccountDone && message != kMsgShareDone) {
        return false;
    }
    WorkerThreadParams& params = message == kMsgExportDone ? m_WorkerParams : m_AccountParams;
    // The worker has posted its last word; once joined, its record is the frame's alone.
    if (!params.m_hThread.joinable()) {
        return true;
    }
    // The join makes every write the worker made to the record visible here before it is read.
    params.m_hThread.join();
    // The popup goes before the box, unless the user already closed it, in which case
    // OnPopupNotify has cleared the pointer.
    CloseWorkerPopup(params);
    const bool failed = params.m_nFailed != 0;
    if (message == kMsgExportDone) {
        platform::ShowMessageBox(
            MakeExportOutcomeText(params.m_strFolder, params.m_nCopied, params.m_nFailed),
            CString(), MB_OK);
        // The document list is released; the folder and the counts stay until the next export
        // resets them.
        params.m_ExportDocuments.clear();
    } else if (message == kMsgAddToAccountDone) {
        platform::ShowMessageBox(MakeAddToAccountOutcomeText(params.m_strResult, failed), CString(),
                                 MB_OK);
    } else {
        const CString result = params.m_strResult;
        platform::ShowMessageBox(MakeShareOutcomeText(result, failed), CString(), MB_OK);
        // Only a successful share with a code found in its result replaces the clipboard, with
        // that code alone.
        if (const auto code = failed ? std::nullopt : SharedAccessCode(result)) {
            if (QClipboard* clipboard = QGuiApplication::clipboard()) {
                clipboard->clear();
                clipboard->setText(QString::fromStdString(code->str()));
            }
        }
    }
    // The account commands are enabled again only from here.
    params.m_bRunning = 0;
    params.m_strResult.Empty();
    UpdateCommands();
    return true;
}

// --- Bulk download -----------------------------------------------------------------------------

void CMainFrame::OnDownloadAllImages() {
    // The popup covers the downloads, which run on this thread, and it is destroyed before the
    // push dialog opens.
    std::unique_ptr<CInfoPopup> popup =
        CreateInfoPopup("Please wait while Zentrovia is downloading all images...", this);
    std::vector<CString> files;
    if (m_services.patientList) {
        // Copies taken under the list's lock: the downloads run without it.
        for (const ExportDocument& document :
             ChooseExportDocuments(*m_services.patientList, CString(), CString())) {
            // Only documents stored at an http address are fetched, each to its local path; those
            // that fail to download are left out of the dialog's list.
            if (IsHttpUrl(document.storedPath) &&
                DownloadFile(document.storedPath, document.localPath, &g_Log())) {
                files.push_back(document.localPath);
            }
        }
    }
    DestroyInfoPopup(popup);
    // Without the image area there is no pusher, so the downloaded files are not offered.
    if (!m_pChildView) {
        return;
    }
    CPushDlg dialog(&m_pChildView->m_Pusher, std::move(files), g_strRegistryRoot, {}, false,
                    nullptr);
    RunModalDialog(dialog);
}

// --- Popups and command state ------------------------------------------------------------------

CNotifyPopup* CMainFrame::ShowInfoPopup(const CString& text, const CString& caption,
                                        int showDelay) {
    // Parented to the frame; OnPopupNotify deletes it when it closes.
    auto* popup = new CNotifyPopup(this);
    popup->SetShowDelay(showDelay);
    // The size, and on moves the corner, are kept on the frame for placing the popup that comes
    // next.
    m_szPopup = SIZE{kPopupWidth, kPopupHeight};
    AddNoteItems(*popup, QSize(kPopupWidth, kPopupHeight), text.GetString(), caption.GetString(),
                 QRect(QPoint(5, 0), QPoint(kPopupWidth - 1, 24)));
    PlaceInfoPopup(popup, this, kPopupWidth, kPopupHeight);
    // Both signals go through OnPopupNotify, which keeps the list, the worker records and the
    // deletion in step.
    connect(popup, &CNotifyPopup::moved, this,
            [this](CNotifyPopup* moved, POINT) { OnPopupNotify(kPopupMoved, moved); });
    connect(popup, &CNotifyPopup::closed, this,
            [this](CNotifyPopup* closed) { OnPopupNotify(kPopupClosed, closed); });
    popup->ShowNotification();
    m_Popups.push_back(popup);
    return popup;
}

LRESULT CMainFrame::OnPopupNotify(int code, CNotifyPopup* popup) {
    if (!popup) {
        return 1;
    }
    if (code == kPopupMoved) {
        m_ptPopupPos = popup->GetPopupPos();
    } else if (code == kPopupClosed) {
        // The popup is unlisted and unlinked from the worker records before its deletion, so
        // neither CloseWorkerPopup nor a later outcome reaches a deleted popup.
        m_Popups.remove(popup);
        for (WorkerThreadParams* params : {&m_WorkerParams, &m_AccountParams}) {
            if (params->m_pProgressPopup == popup) {
                params->m_pProgressPopup = nullptr;
            }
        }
        // Deleted after the close that is telling about it has returned.
        popup->deleteLater();
    }
    return 1;
}

void CMainFrame::CloseWorkerPopup(WorkerThreadParams& params) {
    // The pointer is cleared first. Closing emits closed, and OnPopupNotify then unlists and
    // deletes the popup; a popup no longer listed is passed over.
    auto* popup = static_cast<QWidget*>(params.m_pProgressPopup);
    params.m_pProgressPopup = nullptr;
    if (popup && std::find(m_Popups.begin(), m_Popups.end(), popup) != m_Popups.end()) {
        popup->close();
    }
}

void CMainFrame::UpdateCloudCommands() {
    using namespace frame_cmd;
    // Export needs no pending export thread, an active study and search mode; add needs virtual-CD
    // mode and no account job; share needs an active study, search mode and no account job.
    const bool noExport = !m_WorkerParams.m_hThread.joinable();
    const bool accountIdle = m_AccountParams.m_bRunning == 0;
    const bool searchMode = m_strVcdAccessCode.IsEmpty();
    const bool activeStudy = m_pChildView && m_pChildView->GetActiveStudy() != nullptr;
    m_Actions.at(kLogoff)->setEnabled(g_bCloudLoggedIn);
    m_Actions.at(kExportToFolder)->setEnabled(noExport && activeStudy && searchMode);
    m_Actions.at(kAddVcdToAccount)->setEnabled(!searchMode && accountIdle);
    m_Actions.at(kShareVirtualCd)->setEnabled(accountIdle && activeStudy && searchMode);
    m_Actions.at(kDownloadAllImages)->setEnabled(true);
}
