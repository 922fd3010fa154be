// Control ids of widgets. A widget's id is kept in its Qt property "controlId" (an unsigned
// int); a widget without the property has id 0. Dialogs find their controls by id, and a
// dialog's tool tips come from the string table entry of each control's id.
// User-interface thread only.
#pragma once

#include "platform/WinTypes.h"

class QWidget;

constexpr const char* kControlIdProperty = "controlId";

void SetDlgCtrlID(QWidget* widget, UINT id);
UINT GetDlgCtrlID(const QWidget* widget); // 0 for null or a widget without an id
// The direct child of parent with that id; null when there is none.
QWidget* GetDlgItem(const QWidget* parent, UINT id);
