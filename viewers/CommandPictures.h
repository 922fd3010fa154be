// The pictures of the viewer windows' commands and the program's window icon, drawn by
// tools/make_command_pictures.py and compiled in. A picture is known by its id: the main
// window's command for a toolbar picture, the icon resource for a command image. Each comes
// at 16 and 24 pixels. User-interface thread only (a QApplication must exist).
#pragma once

#include <QIcon>
#include <functional>
#include <span>

#include "platform/WinTypes.h"

class QAction;

// Picture ids of the command images (icon resources) and of the window icon.
namespace picture {
constexpr int kFlipHorizontal = 175;
constexpr int kFlipVertical = 176;
constexpr int kRotateCw = 177;
constexpr int kRotateCcw = 178;
constexpr int kRotate180 = 179;
constexpr int kPushStudy = 183;
constexpr int kPreviousSeries = 189;
constexpr int kPreviousStudy = 190;
constexpr int kNextSeries = 191;
constexpr int kNextStudy = 192;
constexpr int kSecondMonitor = 193;
constexpr int kProgram = 128;
} // namespace picture

// The picture with every size it is drawn at; a null icon for an id without a picture.
QIcon CommandPicture(int pictureId);
// The program's window icon (picture 128, 16 to 48 pixels).
QIcon ProgramIcon();

// A command and the picture its menu item and toolbar button show.
struct CommandPictureRow {
    UINT command;
    int picture;
};
// Gives every command of rows that find returns an action for its picture; commands find
// does not know are passed over.
void ApplyCommandPictures(std::span<const CommandPictureRow> rows,
                          const std::function<QAction*(UINT)>& find);
