// IFrame: what a view container and the exam list reach of the window that hosts them (the main
// frame, the second viewer). Every operation runs on the user-interface thread, except
// PostFrameMessage, which the container's loader threads may call.
#pragma once

#include <list>
#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"

class CAppSettings;
class CFilesHandler;
class CQNPatient;
class CQNStudy;
class CSearch;
class CCommunicator;  // the named-pipe link of the main frame (sources/)
class CSearchLibrary; // the search library binding (sources/)
class QWidget;

class IFrame {
public:
    IFrame() = default;
    IFrame(const IFrame&) = delete;
    IFrame& operator=(const IFrame&) = delete;
    virtual ~IFrame() = default;

    // Null patient or study: the host container's active one.
    virtual void ShowStudyThumbnails(CQNPatient* patient, CQNStudy* study) = 0;
    virtual void UpdateThumbnailButtons() = 0;
    virtual void SetWindowTitle(const CString& text) = 0;
    virtual void SetCaptionText(const CString& text) = 0;
    virtual void SetImageInfoText(const CString& text) = 0;
    virtual void SetExtraInfoText(const CString& text) = 0;
    virtual void RecalcLayout() = 0;
    // True when a search of the cloud account was started.
    virtual bool CloudSearch(CSearch* criteria) = 0;
    virtual bool QueryFlag(int flag) { return false; }
    virtual void OpenStudies(std::vector<CString> studyKeys) = 0;
    // studyKey is the study's m_strKey in the patient list; viewer is 1 or 2.
    virtual void OpenStudyByUid(const CString& studyKey, int viewer, int seriesNumber,
                                bool mainOnly, bool keepThumbnails) = 0;
    virtual bool IsSecondViewerShown() = 0;
    // The program-wide presentation-state index; lives for the whole run.
    virtual CFilesHandler* GetFilesHandler() = 0;
    // Null in both hosts.
    virtual CSearchLibrary* GetSearchLibrary() = 0;
    virtual LRESULT SendFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Any thread: queues the message to the host window (a MessageTargetRef::Post); false when
    // the window is gone.
    virtual BOOL PostFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual bool IsViewIdle() = 0;
    // The host's container loaders have ended when this returns.
    virtual void StopLoading() = 0;
    virtual void CancelPatientLoader() = 0;
    // Null in the second viewer.
    virtual CCommunicator* GetCommunicator() = 0;
    // The application's settings record; owned by the shell.
    virtual CAppSettings* GetSettings() = 0;
    // rect in screen coordinates.
    virtual bool IntersectsFrameRect(const RECT* rect) = 0;
    virtual void OpenVirtualCD() {}
    virtual void HideViewerWindow() {}

    // Notification popups of this host, oldest first (not owned here).
    SIZE m_szPopup{};
    std::list<QWidget*> m_Popups;
    POINT m_ptPopupPos{-1, -1};
};
