/*
 * Builds the controls of the small sign-in forms. The grid comes from the shared dialog-grid
 * helper, and each label and edit box is tagged with its control id so that code can find it by
 * that id. OK and Cancel go on one right-aligned row that ends the dialog through accept and
 * reject.
 */
#include "app/dialogs/FormLayout.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "platform/MessageBox.h"
#include "support/ControlId.h"
#include "support/controls/CNewLabel.h"
#include "viewers/push/DialogLayout.h"
#include "viewers/push/DialogUnits.h"

QGridLayout* MakeFormGrid(QDialog* dialog) {
    return MakeDialogGrid(dialog);
}

CNewLabel* MakeFormLabel(QWidget* parent, UINT id, const char* text) {
    auto* label = new CNewLabel(parent);
    label->SetText(text)
        .SetTextColor(RGB(0, 128, 128))
        .SetFontBold(true)
        .SetAlignment(CNewLabel::kAlignLeft | CNewLabel::kAlignVCenter);
    // Widens the label beyond the template's 53 units only when its text needs more.
    FitLabelToText(label, 53, 8);
    SetDlgCtrlID(label, id);
    return label;
}

QLineEdit* MakeFormEdit(QWidget* parent, UINT id, int widthUnits) {
    auto* edit = new QLineEdit(parent);
    edit->setMinimumWidth(DialogUnitsX(widthUnits));
    SetDlgCtrlID(edit, id);
    return edit;
}

FormButtons AddFormButtons(QDialog* dialog, QGridLayout* grid, int row) {
    FormButtons buttons;
    buttons.ok = new QPushButton("OK", dialog);
    buttons.ok->setDefault(true);
    SetDlgCtrlID(buttons.ok, IDOK);
    buttons.cancel = new QPushButton("Cancel", dialog);
    SetDlgCtrlID(buttons.cancel, IDCANCEL);
    auto* line = new QHBoxLayout;
    line->setSpacing(DialogUnitsX(4));
    // The stretch comes before the buttons, so the spare width falls on the left and the buttons
    // sit at the right end.
    line->addStretch(1);
    for (QPushButton* button : {buttons.ok, buttons.cancel}) {
        // With the Minimum policy, the layout may grow a button for a longer caption but never
        // shrinks it below 50 x 21 units.
        button->setMinimumSize(DialogUnitsX(50), DialogUnitsY(21));
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        line->addWidget(button);
    }
    // The row spans both grid columns, so its right edge lines up with the edit boxes.
    grid->addLayout(line, row, 0, 1, 2);
    // accept and reject end the dialog's exec with Accepted or Rejected.
    QObject::connect(buttons.ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}
