// Dialogs laid out by their texts: a grid with the template's margins that keeps the dialog at
// the size it asks for, and labels at least as large as their texts. The template's sizes are
// the least a control takes, so every text shows whole at whatever font the system gives.
// User-interface thread only.
#pragma once

class CNewLabel;
class QGridLayout;
class QWidget;

// A grid over the whole dialog with the template's margins; the dialog owns it and takes the
// grid's size, fixed.
QGridLayout* MakeDialogGrid(QWidget* dialog);
// Gives the label the least size of its text (every line, in the label's own font) and of
// widthUnits x heightUnits dialog units; it may grow wider.
void FitLabelToText(CNewLabel* label, int widthUnits, int heightUnits);
