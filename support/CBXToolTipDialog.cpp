/*
 * Implements the dialog base. showEvent starts OnInitDialog, which loads the controls and adds the
 * tool tips. accept and reject send Qt's close paths through the virtual OnOK and OnCancel, and
 * both of those end in EndDialog.
 */
#include "CBXToolTipDialog.h"

#include <QShowEvent>

#include "ControlId.h"
#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "res/StringTable.h"

CBXToolTipDialog::CBXToolTipDialog(UINT templateId, QWidget* parent)
    : QDialog(parent), m_nTemplateId(templateId) {}

CBXToolTipDialog::~CBXToolTipDialog() = default;

int CBXToolTipDialog::DoModal() {
    // Each modal run is a fresh start of the dialog: the controls are loaded again and the
    // focus goes where OnInitDialog puts it, not where the last run left it.
    if (!isVisible()) {
        m_bInitialized = false;
    }
    return RunModalDialog(*this);
}

BOOL CBXToolTipDialog::UpdateData(BOOL saveAndValidate) {
    return DoDataExchange(saveAndValidate != FALSE) ? TRUE : FALSE;
}

bool CBXToolTipDialog::DoDataExchange(bool saving) {
    if (!saving) {
        LoadControls();
        return true;
    }
    SaveControls();
    return ValidateData() != FALSE;
}

void CBXToolTipDialog::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system rather than from show or exec, and they
    // never start initialisation. The flag limits OnInitDialog to once per start.
    if (!m_bInitialized && !event->spontaneous()) {
        m_bInitialized = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

BOOL CBXToolTipDialog::OnInitDialog() {
    UpdateData(FALSE);
    if (AreToolTipsEnabled()) {
        AddToolTips();
    }
    return TRUE;
}

void CBXToolTipDialog::AddToolTips() {
    // Only direct children are searched. A child with id 0 is skipped, and a child whose id has no
    // string-table entry keeps the tool tip it had.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const UINT id = GetDlgCtrlID(child);
        if (id == 0) {
            continue;
        }
        if (const auto text = res::FindString(id)) {
            child->setToolTip(QString::fromStdString(*text));
        }
    }
}

void CBXToolTipDialog::accept() {
    OnOK();
}

void CBXToolTipDialog::reject() {
    OnCancel();
}

void CBXToolTipDialog::OnOK() {
    // When validation refuses, EndDialog is not called and the dialog stays open.
    if (UpdateData(TRUE)) {
        EndDialog(IDOK);
    }
}

void CBXToolTipDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CBXToolTipDialog::EndDialog(int result) {
    QDialog::done(result);
}
