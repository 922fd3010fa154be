// The layout of the small sign-in forms (the cloud sign-in and the virtual CD): bold teal
// labels on the left, edit boxes on the right, OK and Cancel at the bottom right. A layout
// places them, so every text shows whole at whatever font the system gives; the template's
// sizes are the least the controls take, and the dialog keeps the size its layout asks for.
// User-interface thread only.
#pragma once

#include "platform/WinTypes.h"

class CNewLabel;
class QDialog;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// A grid over the whole dialog with the template's margins; the dialog owns it and takes
// the grid's size, fixed. The about box lays out its lines on one too.
QGridLayout* MakeFormGrid(QDialog* dialog);
// A field's label with the control id: bold, teal, centred on its row, at least as wide as
// its text and the template's 53 units. Owned by parent.
CNewLabel* MakeFormLabel(QWidget* parent, UINT id, const char* text);
// An edit box with the control id, at least widthUnits dialog units wide. Owned by parent.
QLineEdit* MakeFormEdit(QWidget* parent, UINT id, int widthUnits);

struct FormButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};
// OK (the default button, IDOK, accepts) and Cancel (IDCANCEL, rejects) in the grid's row,
// at the right, each at least 50 x 21 units. Owned by the dialog.
FormButtons AddFormButtons(QDialog* dialog, QGridLayout* grid, int row);
