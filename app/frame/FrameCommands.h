// The main window's command registry: the commands the frame handles itself (ids, menu texts,
// keys), the layout of its menu bar and its toolbar, and the key table of the whole window.
// Texts of prompts and tips live in the string table under the command's id; the image
// area's commands are CChildView's.
#pragma once

#include <QKeySequence>
#include <span>

#include "platform/WinTypes.h"
#include "viewers/CommandPictures.h"

namespace frame_cmd {
constexpr UINT kPreviousStudy = 32772;
constexpr UINT kNextStudy = 32775;
constexpr UINT kUnhandledD = 32792; // Ctrl+D: no handler
constexpr UINT kSettings = 32793;
constexpr UINT kHounsfield = 32797;
constexpr UINT kUnhandledF = 32813; // Ctrl+F: no handler
constexpr UINT kShowExamList = 32814;
constexpr UINT kSecondMonitor = 32818;
constexpr UINT kThumbnailsBar = 32829;
constexpr UINT kDictate = 32834; // no handler
constexpr UINT kReport = 32837;  // no handler
constexpr UINT kOpenVirtualCd = 32839;
constexpr UINT kShareVirtualCd = 32904;
constexpr UINT kExportToFolder = 32905;
constexpr UINT kDownloadAllImages = 32906; // on no menu, toolbar or key
constexpr UINT kAddVcdToAccount = 32907;
constexpr UINT kLogoff = 32910;
constexpr UINT kCustomize = 35001;
constexpr UINT kOpen = 57601; // Ctrl+O: no handler
constexpr UINT kPrintSetup = 57606;
constexpr UINT kAbout = 57664;
constexpr UINT kExit = 57665;
constexpr UINT kNextPane = 57680;     // F6: no handler here
constexpr UINT kPreviousPane = 57681; // Shift+F6: no handler here
constexpr UINT kToolbar = 59392;
constexpr UINT kStatusBar = 59393;
} // namespace frame_cmd

// One command the frame makes an action for. text is the menu text as stored (a "\t" and the
// key text may follow; the action shows its own key); checkable commands carry a tick.
struct FrameCommandSpec {
    UINT id;
    const char* text;
    bool checkable;
};
std::span<const FrameCommandSpec> FrameCommandSpecs();

// One row of the menu bar: a popup opens a submenu (text), End closes it, an item names a
// command by id (its text is the action's).
struct MenuRow {
    enum Kind { Popup, End, Item, Separator } kind;
    UINT id;
    const char* text;
};
std::span<const MenuRow> MainMenuRows();

// Toolbar "Standard" in order; 0 is a separator.
std::span<const UINT> MainToolbarIds();

// Every key of the main window and the command it runs.
struct AcceleratorRow {
    QKeyCombination key;
    UINT id;
};
std::span<const AcceleratorRow> MainAccelerators();

// The pictures of the main window's commands: each toolbar button's own, and the command
// images the menus show beside flips, rotations, paging, push and the second monitor.
std::span<const CommandPictureRow> MainCommandPictures();

// The menu text without its key part ("\t" and what follows) for an action.
QString ActionText(const char* storedText);
