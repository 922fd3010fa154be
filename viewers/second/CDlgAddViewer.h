// CDlgAddViewer: the second image window, for a second monitor. A top-level window with its
// own menu bar, toolbar "Standard 2" and status panes, a caption label, a thumbnail strip and
// an image area; it is view container number 2 and that container's IFrame. It never opens a
// study by itself: the main frame fills and empties it, and its stack-mode command asks the
// main frame to open the study again. Closing it (close box, Close, Enter, Escape) only hides
// it. User-interface thread only; the container's loaders reach it through posted messages.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>

#include "platform/Messages.h"
#include "viewers/IFrame.h"
#include "viewers/container/CDicomImageViewContainer.h"

class CDicomThumbnailsWnd;
class ElidedLabel;
class QAction;
class QLabel;
class QToolBar;

namespace addvw_cmd {
constexpr UINT kClose = 32840;
constexpr UINT kMagnifier = 32841;
constexpr UINT kZoomPan = 32842;
constexpr UINT kPan = 32843;
constexpr UINT kWindowLevel = 32844;
constexpr UINT kInvert = 32845;
constexpr UINT kFitToViewport = 32846;
constexpr UINT kZoom100 = 32847;
constexpr UINT kZoom200 = 32848;
constexpr UINT kZoom400 = 32849;
constexpr UINT kZoom50 = 32850;
constexpr UINT kZoom25 = 32851;
constexpr UINT kHounsfield = 32852;
constexpr UINT kFlipHorizontal = 32853;
constexpr UINT kFlipVertical = 32854;
constexpr UINT kRotateCw = 32855;
constexpr UINT kRotateCcw = 32856;
constexpr UINT kRotate180 = 32857;
constexpr UINT kReset = 32858;
constexpr UINT kPreviousSeries = 32860;
constexpr UINT kPreviousImage = 32861;
constexpr UINT kNextImage = 32862;
constexpr UINT kNextSeries = 32863;
constexpr UINT kPushStudy = 32867;
constexpr UINT kSingleView = 32868;
constexpr UINT kDoubleView = 32869;
constexpr UINT kLayout2x2 = 32870;
constexpr UINT kLayout3x2 = 32871;
constexpr UINT kLayout4x4 = 32872;
constexpr UINT kSynchronized = 32873;
constexpr UINT kDistance = 32876;
constexpr UINT kStackMode = 32901;
constexpr UINT kAbout = 57664; // the application's
} // namespace addvw_cmd

class CDlgAddViewer : public QMainWindow,
                      public CDicomImageViewContainer,
                      public IFrame,
                      public platform::MessageTarget {
    Q_OBJECT
public:
    // mainFrame opens studies again for the stack-mode command (null: only the flag changes);
    // the list, settings and index outlive the window. factory empty: the real views.
    CDlgAddViewer(IFrame* mainFrame, CPatientList* patientList, CAppSettings* settings,
                  CFilesHandler* filesHandler, ViewFactory factory = {}, QWidget* parent = nullptr);
    // Saves placement, view mode and bar layout ("Window"), then ends the strip and the views.
    ~CDlgAddViewer() override;

    // Lays out the views of m_nLayout over the image area (made when missing). While the
    // window is hidden the views take the size the area will have when it is shown.
    void ApplyLayout();
    // Places the views of m_nLayout over the image area again; the area's own size changes
    // run it.
    void RearrangeViews();
    bool IsItemShown(const IContainerData* item) override;
    void ClearThumbnails();
    void ShowThumbnails(CQNPatient* patient, CQNStudy* study, int viewer, bool reset);
    void PlaceView(IDicomImageView* view, RECT rect) override;

    // Runs the commands that belong to the application (About); without one they stay
    // disabled. Called on the user-interface thread.
    void SetApplicationCommands(std::function<void(UINT id)> run);

    QAction* Action(UINT id) const;
    void UpdateCommands();
    // Runs the command as its menu item does; false when unknown or disabled.
    bool OnCommand(UINT id);

    CDicomThumbnailsWnd* Thumbnails() const { return m_pThumbnails; }
    ElidedLabel* CaptionLabel() const { return m_pCaptionLabel; }
    QLabel* ImageInfoLabel() const { return m_pImageInfoLabel; }
    CString PaneMarkup(int index) const { return m_paneMarkup[index]; }
    QLabel* PaneLabel(int index) const { return m_pPanes[index]; }
    // The parent of the views; their rectangles are in its coordinates.
    QWidget* ImageAreaWidget() const { return m_pImageArea; }

    // IFrame
    void ShowStudyThumbnails(CQNPatient* patient, CQNStudy* study) override;
    void UpdateThumbnailButtons() override;
    void SetWindowTitle(const CString& text) override;
    void SetCaptionText(const CString& text) override;
    void SetImageInfoText(const CString& text) override;
    void SetExtraInfoText(const CString& text) override;
    void RecalcLayout() override;
    bool CloudSearch(CSearch*) override { return true; }
    void OpenStudies(std::vector<CString>) override {}
    void OpenStudyByUid(const CString&, int, int, bool, bool) override {}
    bool IsSecondViewerShown() override { return !m_bHidden; }
    CFilesHandler* GetFilesHandler() override { return m_pFilesHandler; }
    CSearchLibrary* GetSearchLibrary() override { return nullptr; }
    LRESULT SendFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PostFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool IsViewIdle() override;
    void StopLoading() override;
    void CancelPatientLoader() override {}
    CCommunicator* GetCommunicator() override { return nullptr; }
    CAppSettings* GetSettings() override { return m_pSettings; }
    bool IntersectsFrameRect(const RECT*) override { return false; }
    void HideViewerWindow() override;

    // The main window is closing: the closes that follow end this window with the program and
    // leave it saved shown or hidden as the user left it.
    void EndWithFrame() { m_bEndingWithFrame = true; }

    bool m_bHidden = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    LRESULT OnMessage(const platform::Message& message) override;

private:
    void BuildCommands();
    void BuildStatusBar();
    void AddCommand(UINT id, const char* text, bool checkable);
    void Run(UINT id);
    void ChangeLayout(int kind);
    void ToggleStackMode();
    void SetPane(int index, const CString& markup);
    bool RouteKey(int key);
    bool HasContent();
    RECT ImageAreaRect();

    IFrame* m_pMainFrame;
    CAppSettings* m_pSettings;
    CFilesHandler* m_pFilesHandler;
    CDicomThumbnailsWnd* m_pThumbnails = nullptr;
    QToolBar* m_pToolBar = nullptr;
    ElidedLabel* m_pCaptionLabel = nullptr;
    QLabel* m_pImageInfoLabel = nullptr;
    QWidget* m_pImageArea = nullptr;
    QLabel* m_pPanes[3] = {};
    CString m_paneMarkup[3];
    std::map<UINT, QAction*> m_Commands;
    std::function<void(UINT id)> m_applicationCommands;
    bool m_bEndingWithFrame = false;
};
