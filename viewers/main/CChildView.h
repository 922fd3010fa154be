// CChildView: the image area of the main window and its main view container. It keeps the
// container's views laid out over its client area, paints grey where no view covers it and
// turns the View, Edit, Navigation, Study and print commands into container operations.
//
// The commands are QActions made here (ids, texts, shortcuts, status and tool tips); the main
// frame puts them into its menus and toolbar and calls UpdateCommands before it shows them.
// User-interface thread only.
#pragma once

#include <QWidget>
#include <map>

#include "platform/WinTypes.h"
#include "viewers/container/CDicomImageViewContainer.h"

class QAction;

// Where the program keeps its per-user settings; the push dialog's destinations live under it.
inline constexpr const char* g_strRegistryRoot = "Software\\Nortavisk\\Zentrovia Rezed";

// Command ids of the image area (the second viewer uses the same).
namespace cmd {
constexpr UINT kPreviousImageSet = 32773;
constexpr UINT kNextImageSet = 32774;
constexpr UINT kWindowLevel = 32776;
constexpr UINT kZoomPan = 32777;
constexpr UINT kFitToViewport = 32779;
constexpr UINT kZoom100 = 32780;
constexpr UINT kZoom200 = 32781;
constexpr UINT kZoom400 = 32782;
constexpr UINT kZoom50 = 32783;
constexpr UINT kZoom25 = 32784;
constexpr UINT kMagnifier = 32795;
constexpr UINT kPan = 32796;
constexpr UINT kInvert = 32798;
constexpr UINT kFlipHorizontal = 32799;
constexpr UINT kFlipVertical = 32800;
constexpr UINT kRotateCw = 32801;
constexpr UINT kRotateCcw = 32802;
constexpr UINT kRotate180 = 32803;
constexpr UINT kReset = 32804;
constexpr UINT kPushStudy = 32805;
constexpr UINT kDoubleView = 32808;
constexpr UINT kSingleView = 32810;
constexpr UINT kDistance = 32811;
constexpr UINT kLayout2x2 = 32815;
constexpr UINT kLayout3x2 = 32816;
constexpr UINT kLayout4x4 = 32817;
constexpr UINT kSynchronized = 32821;
constexpr UINT kNextSeries = 32830;
constexpr UINT kPreviousSeries = 32831;
constexpr UINT kStackMode = 32900;
constexpr UINT kPrintActiveView = 32913;
constexpr UINT kPrintReport = 32914;
constexpr UINT kPrint = 57607;
} // namespace cmd

class CChildView : public QWidget, public CDicomImageViewContainer {
    Q_OBJECT
public:
    explicit CChildView(QWidget* parent = nullptr);
    // Destroys the views (saving this viewer's settings) before the container goes.
    ~CChildView() override;

    // Takes the main frame's view mode as the layout kind and makes its views over the
    // widget's client area. The views come from the container's factory.
    void Create(int viewMode);

    // Lays out count views (made when missing) over the client area.
    virtual void ApplyViewCount(int count);
    // Places the current layout's views over the client area again.
    virtual void RearrangeViews();

    // The command's action; null for an id this area does not handle.
    QAction* GetCommand(UINT id) const;
    // Every command's action, by id.
    const std::map<UINT, QAction*>& GetCommands() const { return m_Commands; }
    // Brings every command's enabled state and tick up to date with the container.
    void UpdateCommands();
    // Runs the command; false for an id this area does not handle or a disabled command.
    bool OnCommand(UINT id);

protected:
    // Brings the commands up to date before a key of this window is matched against their
    // shortcuts: a disabled action's key would not reach it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void AddCommand(UINT id, const char* text, std::initializer_list<QKeySequence> keys,
                    bool checkable);
    void Run(UINT id);
    // Switches to layout kind; more views than before (out of stack mode) get the documents
    // of the larger page on this thread and show them.
    void ChangeLayout(int kind);
    void ToggleStackMode();
    RECT ClientRect() const;
    // Commands that act only while there is something to act on.
    bool HasContent();
    bool CanPrint();

    std::map<UINT, QAction*> m_Commands;
};
