// The main frame as the loader's caller, and its handling of the loader's, the view
// containers' and the workers' messages.
#include "CMainFrame.h"

#include <any>

#include "app/shell/AppGlobals.h"
#include "app/studylist/CDlgStudyList.h"
#include "model/CPatientList.h"
#include "model/CQNPatient.h"
#include "model/CQNStudy.h"
#include "platform/MessageBox.h"
#include "sources/cache/CFilesHandler.h"
#include "viewers/main/CChildView.h"
#include "viewers/second/CDlgAddViewer.h"

namespace {

// kSearchCompleted is shown in every view when a search ends with at least one study. kNoResults
// is shown when a search, a load or a virtual CD ends with none.
constexpr const char* kSearchCompleted =
    "Search completed. Double-click on a study in Exam List to open";
constexpr const char* kNoResults = "Search did not find any results";

} // namespace

// --- IPatientLoaderCaller ------------------------------------------------------------------

void CMainFrame::ShowAllViewsMessage(const CString& text) {
    // View messages reach the views only through the child view; with no child view the text is
    // dropped.
    if (m_pChildView) {
        m_pChildView->ShowViewMessage(text, -1);
    }
}

// The loader's flag is not used. The list is refilled from the whole patient list. Then the views
// show the no-results text when there is no patient list or it holds no study; otherwise they get
// an empty text, which replaces any earlier message.
void CMainFrame::OnLoadFinished(bool) {
    if (IStudyList* list = StudyList()) {
        list->FillFromPatientList(m_services.patientList, 1, 0);
    }
    const bool none = !m_services.patientList || m_services.patientList->CountStudies() == 0;
    ShowAllViewsMessage(none ? CString(kNoResults) : CString());
}

void CMainFrame::ShowProgress(const CString& text, bool flag) {
    if (IStudyList* list = StudyList()) {
        // A true flag passes an empty second text and a false one passes "0"; the same text also
        // goes to every view.
        list->BeginBusy(text, flag ? CString() : CString("0"));
    }
    ShowAllViewsMessage(text);
}

void CMainFrame::ResetForNewList() {
    // The steps run in this order: the main view, the second viewer when there is one, the patient
    // list, the list's rows, and last the three status texts set to empty.
    ClearMainView(true);
    if (m_pSecondViewer) {
        ClearSecondViewer(m_pSecondViewer, true);
    }
    if (m_services.patientList) {
        m_services.patientList->Clear();
    }
    if (IStudyList* list = StudyList()) {
        list->ClearRows();
    }
    SetCaptionText(CString());
    SetImageInfoText(CString());
    SetExtraInfoText(CString());
}

void CMainFrame::OnListLoaded() {
    // Both the files handler and the patient list are needed; without either, no presentation
    // states are downloaded and nothing is reported.
    if (m_services.filesHandler && m_services.patientList) {
        DownloadListPresentationStates(*m_services.filesHandler, *m_services.patientList);
    }
}

// --- Messages ------------------------------------------------------------------------------

LRESULT CMainFrame::OnMessage(const platform::Message& message) {
    // The loader's ids come from a call rather than from constants, so every id is compared in
    // this if-else chain instead of a switch.
    const LoaderMessageIds& ids = RegisterLoaderMessages();
    // Cloud worker messages are offered first; one that the worker code handles returns at once
    // and is never matched below.
    if (OnCloudWorkerMessage(message.id)) {
        return 0;
    }
    if (message.id == kLinkBoxMessage) {
        // The box appears only when the payload holds a CString; any other payload is ignored.
        if (const auto* text = std::any_cast<CString>(&message.payload)) {
            platform::ShowMessageBox(*text, CString(), MB_OK);
        }
    } else if (message.id == WM_VIEWCONTAINER_IMAGESET_LOADED) {
        OnImageSetLoaded();
    } else if (message.id == WM_VIEWCONTAINER_STACK_LOADED) {
        OnStackLoaded();
    } else if (message.id == kSearchDoneMessage) {
        OnSearchDone();
    } else if (message.id == kStudyReadMessage) {
        OnStudyRead(message, true);
    } else if (message.id == ids.processMessage) {
        OnStudyRead(message, false);
    } else if (message.id == ids.terminatedLoadCd) {
        OnVirtualCdLoaded(true);
    } else if (message.id == ids.terminatedLoadDicomDir) {
        OnVirtualCdLoaded(false);
    }
    // Every message returns 0, whether it was handled or not.
    return 0;
}

void CMainFrame::OnImageSetLoaded() {
    if (!m_pChildView) {
        return;
    }
    ShowAllViewsMessage("Loading..");
    m_pChildView->ShowImages();
    // Ends with the stack-loaded steps, so showing images also refreshes the status texts and
    // thumbnail buttons.
    OnStackLoaded();
}

void CMainFrame::OnStackLoaded() {
    if (!m_pChildView) {
        return;
    }
    SetImageInfoText(m_pChildView->GetSeriesTitle());
    SetExtraInfoText(CString());
    RecalcLayout();
    UpdateThumbnailButtons();
}

void CMainFrame::OnSearchDone() {
    IStudyList* list = StudyList();
    if (list) {
        list->EndBusy("Search completed");
        list->ShowList();
    }
    CPatientList* patients = m_services.patientList;
    // Here the text depends on the study count, but the download below depends on whether there
    // are patients. For example, two patients with no studies show the no-results text and still
    // download presentation states. With no patient list, or an empty one, the row with null
    // patient and study is added instead.
    const bool anyStudy = patients && patients->CountStudies() > 0;
    ShowAllViewsMessage(anyStudy ? CString(kSearchCompleted) : CString(kNoResults));
    if (patients && !patients->m_lstPatients.empty()) {
        OnListLoaded();
    } else if (list) {
        list->AddStudyRow(nullptr, nullptr, 0, CString());
    }
}

void CMainFrame::OnStudyRead(const platform::Message& message, bool cloudSearch) {
    IStudyList* list = StudyList();
    if (!list) {
        return;
    }
    // wParam carries the patient and lParam the study, as raw pointers.
    const auto* patient = reinterpret_cast<const CQNPatient*>(message.wParam);
    const auto* study = reinterpret_cast<const CQNStudy*>(message.lParam);
    // A null one would add the row that reports no results in the middle of a load.
    if (!patient || !study) {
        return;
    }
    // Only on the cloud search path is the exam list told not to open its first row.
    if (cloudSearch && m_pExamList) {
        m_pExamList->SetOpenFirstRow(false);
    }
    list->AddStudyRow(patient, study, 0, CString());
    list->ShowList();
}

void CMainFrame::OnVirtualCdLoaded(bool listLoaded) {
    if (IStudyList* list = StudyList()) {
        list->EndBusy("Search completed");
        list->ShowList();
    }
    const bool none = !m_services.patientList || m_services.patientList->CountStudies() == 0;
    ShowAllViewsMessage(none ? CString(kNoResults) : CString());
    // Only a finished CD load (true) downloads presentation states, not a DICOMDIR load. Either
    // way, the method ends by opening with an empty UID.
    if (listLoaded) {
        OnListLoaded();
    }
    OpenStudyByUid(CString(), 1, 1, false, false);
}
