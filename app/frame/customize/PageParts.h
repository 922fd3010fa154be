// Controls the customise sheet's pages share. User-interface thread only.
#pragma once

#include <QString>

#include "app/frame/customize/CustomizeCatalog.h"

class QListWidget;
class QPushButton;
class QWidget;

// A button named name (tests find it by that) that Enter does not press.
QPushButton* MakePageButton(const QString& text, const char* name, QWidget* parent);
// A list of commands named name: 16-pixel pictures, every row as high as the others.
QListWidget* MakeCommandList(const char* name, QWidget* parent);
// Lists command with its picture and name in list; the item's data is the command's id.
void AddCommandItem(QListWidget* list, const CustomizeCommand& command);
