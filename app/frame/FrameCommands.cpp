/*
 * Holds the main frame's fixed command tables as constexpr arrays and hands each out as a span.
 * The tables are: each frame command with its stored text and a flag, the main menu as a flat list
 * of rows, the toolbar buttons, the keyboard shortcuts, and the command-to-picture pairs. Rows
 * name commands by ID, the frame's own from frame_cmd and the views' from cmd. Menu item rows
 * carry no text of their own. ActionText cuts the shortcut part off a stored text.
 */
#include "FrameCommands.h"

#include <QString>

#include "viewers/main/CChildView.h"

namespace {

using namespace frame_cmd;

// The flag is true for exactly five entries: the three bars, Show Exam List and Second Monitor.
// "&" marks a mnemonic letter, and a tab starts shortcut text that ActionText drops. The eight
// entries with empty text, kOpen through kDownloadAllImages, appear in no menu row; all but
// kDownloadAllImages are reached only through keys.
constexpr FrameCommandSpec kSpecs[] = {
    {kOpenVirtualCd, "Open Kalvoro Virtua&l CD\tCtrl+L", false},
    {kLogoff, "Logoff", false},
    {kPrintSetup, "Print Setup...", false},
    {kSettings, "Se&ttings", false},
    {kExit, "E&xit", false},
    {kHounsfield, "Houns&field Unit", false},
    {kPreviousStudy, "Previous Study", false},
    {kNextStudy, "Next Study", false},
    {kShareVirtualCd, "Share as Virtual CD...", false},
    {kExportToFolder, "Export to local folder...", false},
    {kAddVcdToAccount, "Add vCD to Rezed Account...", false},
    {kToolbar, "&Toolbar", true},
    {kStatusBar, "&Status Bar", true},
    {kThumbnailsBar, "Thumbnails Bar", true},
    {kCustomize, "&Customize...", false},
    {kShowExamList, "Show Exam List", true},
    {kSecondMonitor, "Second Monitor", true},
    {kAbout, "&About...", false},
    {kOpen, "", false},
    {kUnhandledD, "", false},
    {kUnhandledF, "", false},
    {kDictate, "", false},
    {kReport, "", false},
    {kNextPane, "", false},
    {kPreviousPane, "", false},
    {kDownloadAllImages, "", false},
};

// Popup opens a submenu with its own text, End closes the innermost open one, and Item and
// Separator go into whichever is open. The rows must stay balanced, with one End for each Popup.
// For example, File's Print submenu is closed by its End before Print Setup, so Print Setup is
// back in File.
constexpr MenuRow kMenu[] = {
    {MenuRow::Popup, 0, "&File"},
    {MenuRow::Item, kOpenVirtualCd, nullptr},
    {MenuRow::Item, kLogoff, nullptr},
    {MenuRow::Separator, 0, nullptr},
    {MenuRow::Popup, 0, "Print"},
    {MenuRow::Item, cmd::kPrintActiveView, nullptr},
    {MenuRow::Item, cmd::kPrintReport, nullptr},
    {MenuRow::End, 0, nullptr},
    {MenuRow::Item, kPrintSetup, nullptr},
    {MenuRow::Separator, 0, nullptr},
    {MenuRow::Item, kSettings, nullptr},
    {MenuRow::Separator, 0, nullptr},
    {MenuRow::Item, kExit, nullptr},
    {MenuRow::End, 0, nullptr},

    {MenuRow::Popup, 0, "&Edit"},
    {MenuRow::Item, cmd::kMagnifier, nullptr},
    {MenuRow::Item, cmd::kZoomPan, nullptr},
    {MenuRow::Item, cmd::kPan, nullptr},
    {MenuRow::Item, cmd::kWindowLevel, nullptr},
    {MenuRow::Item, cmd::kInvert, nullptr},
    {MenuRow::Separator, 0, nullptr},
    {MenuRow::Popup, 0, "Zoom"},
    {MenuRow::Item, cmd::kFitToViewport, nullptr},
    {MenuRow::Item, cmd::kZoom100, nullptr},
    {MenuRow::Item, cmd::kZoom200, nullptr},
    {MenuRow::Item, cmd::kZoom400, nullptr},
    {MenuRow::Item, cmd::kZoom50, nullptr},
    {MenuRow::Item, cmd::kZoom25, nullptr},
    {MenuRow::End, 0, nullptr},
    {MenuRow::Separator, 0, nullptr},
    {MenuRow::Item, kHounsfield, nullptr},
    {MenuRow::Separator, 0, nullptr},
    {MenuRow::Item, cmd::kFlipHorizontal, nullptr},
    {MenuRow::Item, cmd::kFlipVertical, nullptr},
    {MenuRow::Item, cmd::kRotateCw, nullptr},
    {MenuRow::Item, cmd::kRotateCcw, nullptr},
    {MenuRow::Item, cmd::kRotate180, nullptr},
    {MenuRow::Separator, 0, nullptr},
    {MenuRow::Item, cmd::kReset, nullptr},
    {MenuRow::End, 0, nullptr},

    {MenuRow::Popup, 0, "&Navigation"},
    {MenuRow::Item, kPreviousStudy, nullptr},
    {MenuRow::Item, cmd::kPreviousSeries, nullptr},
    {MenuRow::Item, cmd::kPreviousImageSet, nullptr},
    {MenuRow::Item, cmd::kNextImageSet, nullptr},
    {MenuRow::Item, cmd::kNextSeries, nullptr},
    {MenuRow::Item, kNextStudy, nullptr},
    {MenuRow::End, 0, nullptr},

    {MenuRow::Popup, 0, "Study"},
    {MenuRow::Item, cmd::kPushStudy, nullptr},
    {MenuRow::Item, kShareVirtualCd, nullptr},
    {MenuRow::Item, kExportToFolder, nullptr},
    {MenuRow::Item, kAddVcdToAccount, nullptr},
    {MenuRow::End, 0, nullptr},

    {MenuRow::Popup, 0, "&View"},
    {MenuRow::Popup, 0, "&Toolbars"},
    {MenuRow::Item, kToolbar, nullptr},
    {MenuRow::Item, kStatusBar, nullptr},
    {MenuRow::Item, kThumbnailsBar, nullptr},
    {MenuRow::Separator, 0, nullptr},
    {MenuRow::Item, kCustomize, nullptr},
    {MenuRow::End, 0, nullptr},
    {MenuRow::Item, kShowExamList, nullptr},
    {MenuRow::Item, kSecondMonitor, nullptr},
    {MenuRow::Separator, 0, nullptr},
    {MenuRow::Item, cmd::kSingleView, nullptr},
    {MenuRow::Item, cmd::kDoubleView, nullptr},
    {MenuRow::Item, cmd::kLayout2x2, nullptr},
    {MenuRow::Popup, 0, "Additional"},
    {MenuRow::Item, cmd::kLayout3x2, nullptr},
    {MenuRow::Item, cmd::kLayout4x4, nullptr},
    {MenuRow::End, 0, nullptr},
    {MenuRow::Separator, 0, nullptr},
    {MenuRow::Item, cmd::kSynchronized, nullptr},
    {MenuRow::Item, cmd::kStackMode, nullptr},
    {MenuRow::End, 0, nullptr},

    {MenuRow::Popup, 0, "&Help"},
    {MenuRow::Item, kAbout, nullptr},
    {MenuRow::End, 0, nullptr},
};

// The 0 entries split the buttons into five groups (3, 5, 2, 6 and 2 buttons); 0 is not a command
// of these tables. Each command listed here also has its own row at the head of kPictures, so a
// new button needs a picture row too.
constexpr UINT kToolbarIds[] = {
    kOpenVirtualCd,
    kAbout,
    kSettings,
    0,
    cmd::kMagnifier,
    cmd::kZoomPan,
    cmd::kPan,
    cmd::kWindowLevel,
    cmd::kDistance,
    0,
    cmd::kInvert,
    cmd::kReset,
    0,
    kShowExamList,
    cmd::kSingleView,
    cmd::kDoubleView,
    cmd::kLayout2x2,
    cmd::kSynchronized,
    cmd::kStackMode,
    0,
    cmd::kPreviousImageSet,
    cmd::kNextImageSet,
};

// Builds a Ctrl key for the accelerator table below. There, Ctrl+1 to Ctrl+5 map to 25%, 50%,
// 100%, 200% and 400%, Ctrl+0 also gives 100%, and a plain F7 or F11 has a different command from
// its Ctrl form.
constexpr QKeyCombination Ctrl(Qt::Key key) {
    return QKeyCombination(Qt::ControlModifier, key);
}

// Keys of a US keyboard stand for the virtual keys 186 (;), 187 (=), 219 ([), 220 (\),
// 221 (]) and 222 (').
constexpr AcceleratorRow kAccelerators[] = {
    {QKeyCombination(Qt::Key_F1), kAbout},
    {Ctrl(Qt::Key_F11), cmd::kFlipHorizontal},
    {QKeyCombination(Qt::Key_F11), cmd::kFlipVertical},
    {QKeyCombination(Qt::Key_F12), cmd::kInvert},
    {QKeyCombination(Qt::Key_F5), cmd::kReset},
    {QKeyCombination(Qt::Key_F9), cmd::kRotate180},
    {Ctrl(Qt::Key_F7), cmd::kRotateCcw},
    {QKeyCombination(Qt::Key_F7), cmd::kRotateCw},
    {Ctrl(Qt::Key_O), kOpen},
    {Ctrl(Qt::Key_D), kUnhandledD},
    {Ctrl(Qt::Key_F), kUnhandledF},
    {Ctrl(Qt::Key_L), kOpenVirtualCd},
    {Ctrl(Qt::Key_P), cmd::kPrint},
    {Ctrl(Qt::Key_E), kSettings},
    {QKeyCombination(Qt::Key_PageDown), cmd::kNextImageSet},
    {QKeyCombination(Qt::Key_PageUp), cmd::kPreviousImageSet},
    {QKeyCombination(Qt::Key_F6), kNextPane},
    {QKeyCombination(Qt::ShiftModifier, Qt::Key_F6), kPreviousPane},
    {Ctrl(Qt::Key_BracketLeft), cmd::kLayout2x2},
    {Ctrl(Qt::Key_Apostrophe), cmd::kLayout3x2},
    {Ctrl(Qt::Key_Semicolon), cmd::kLayout4x4},
    {Ctrl(Qt::Key_BracketRight), cmd::kDoubleView},
    {Ctrl(Qt::Key_Backslash), cmd::kSingleView},
    {Ctrl(Qt::Key_T), kShowExamList},
    {Ctrl(Qt::Key_B), kToolbar},
    {Ctrl(Qt::Key_U), cmd::kPushStudy},
    {Ctrl(Qt::Key_I), kDictate},
    {Ctrl(Qt::Key_R), kReport},
    {Ctrl(Qt::Key_1), cmd::kZoom25},
    {Ctrl(Qt::Key_2), cmd::kZoom50},
    {Ctrl(Qt::Key_3), cmd::kZoom100},
    {Ctrl(Qt::Key_4), cmd::kZoom200},
    {Ctrl(Qt::Key_5), cmd::kZoom400},
    {Ctrl(Qt::Key_0), cmd::kZoom100},
    {Ctrl(Qt::Key_Equal), cmd::kFitToViewport},
};

// Each row pairs a command with its picture. The eighteen toolbar commands use their own ID as the
// picture. The last eleven rows, none of them on the toolbar, take a picture:: ID instead.
constexpr CommandPictureRow kPictures[] = {
    {kOpenVirtualCd, kOpenVirtualCd},
    {kAbout, kAbout},
    {kSettings, kSettings},
    {cmd::kMagnifier, cmd::kMagnifier},
    {cmd::kZoomPan, cmd::kZoomPan},
    {cmd::kPan, cmd::kPan},
    {cmd::kWindowLevel, cmd::kWindowLevel},
    {cmd::kDistance, cmd::kDistance},
    {cmd::kInvert, cmd::kInvert},
    {cmd::kReset, cmd::kReset},
    {kShowExamList, kShowExamList},
    {cmd::kSingleView, cmd::kSingleView},
    {cmd::kDoubleView, cmd::kDoubleView},
    {cmd::kLayout2x2, cmd::kLayout2x2},
    {cmd::kSynchronized, cmd::kSynchronized},
    {cmd::kStackMode, cmd::kStackMode},
    {cmd::kPreviousImageSet, cmd::kPreviousImageSet},
    {cmd::kNextImageSet, cmd::kNextImageSet},
    {cmd::kFlipHorizontal, picture::kFlipHorizontal},
    {cmd::kFlipVertical, picture::kFlipVertical},
    {cmd::kRotateCw, picture::kRotateCw},
    {cmd::kRotateCcw, picture::kRotateCcw},
    {cmd::kRotate180, picture::kRotate180},
    {kPreviousStudy, picture::kPreviousStudy},
    {cmd::kPreviousSeries, picture::kPreviousSeries},
    {cmd::kNextSeries, picture::kNextSeries},
    {kNextStudy, picture::kNextStudy},
    {kSecondMonitor, picture::kSecondMonitor},
    {cmd::kPushStudy, picture::kPushStudy},
};

} // namespace

// Each span views a static array, so it stays valid for the program's life and nothing is copied.
std::span<const FrameCommandSpec> FrameCommandSpecs() {
    return kSpecs;
}

std::span<const MenuRow> MainMenuRows() {
    return kMenu;
}

std::span<const UINT> MainToolbarIds() {
    return kToolbarIds;
}

std::span<const AcceleratorRow> MainAccelerators() {
    return kAccelerators;
}

std::span<const CommandPictureRow> MainCommandPictures() {
    return kPictures;
}

// Keeps the text before the first tab, or the whole text when there is none. "A\tCtrl+L" becomes
// "A", and an "&" stays in place.
QString ActionText(const char* storedText) {
    const QString text = QString::fromUtf8(storedText);
    const qsizetype tab = text.indexOf('\t');
    return tab < 0 ? text : text.left(tab);
}
