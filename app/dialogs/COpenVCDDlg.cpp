/*
 * Collects a server address, a name and an access code for opening a virtual CD, and refuses OK
 * until all three are filled. LoadControls and SaveControls copy between the string members and
 * the edit boxes. ValidateData checks the members, not the boxes, so it relies on SaveControls
 * having stored the typed text first. The server starts from the cloud service's default address.
 */
#include "COpenVCDDlg.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "app/dialogs/FormLayout.h"
#include "platform/MessageBox.h"
#include "res/StringTable.h"
#include "sources/CloudService.h"
#include "support/ControlId.h"
#include "support/controls/ButtonBitmap.h"
#include "support/controls/CNewLabel.h"
#include "viewers/push/DialogUnits.h"

namespace {

constexpr UINT kTemplateId = 50113;
constexpr UINT kNameEdit = 50114;
constexpr UINT kAccessCodeEdit = 50117;
constexpr UINT kServerEdit = 50118;

// A box naming the empty field, then the focus in its edit.
BOOL Refuse(unsigned messageId, QLineEdit* edit) {
    // A missing string resource gives an empty message rather than a failure.
    platform::ShowMessageBox(res::FindString(messageId).value_or(""), CString(), MB_OK);
    edit->setFocus();
    // FALSE is returned so that ValidateData can pass it straight back and keep the dialog open.
    return FALSE;
}

} // namespace

COpenVCDDlg::COpenVCDDlg(QWidget* parent)
    : CBXToolTipDialog(kTemplateId, parent), m_strServer(GetDefaultCloudAddress()) {
    setWindowTitle("Virtual CD");
    QGridLayout* grid = MakeFormGrid(this);
    m_pServer = MakeFormEdit(this, kServerEdit, 165);
    grid->addWidget(MakeFormLabel(this, 50130, "VCD Server"), 0, 0);
    grid->addWidget(m_pServer, 0, 1);
    grid->setRowMinimumHeight(1, DialogUnitsY(6));
    m_pName = MakeFormEdit(this, kNameEdit, 165);
    grid->addWidget(MakeFormLabel(this, 50131, "Your Name"), 2, 0);
    grid->addWidget(m_pName, 2, 1);
    m_pAccessCode = MakeFormEdit(this, kAccessCodeEdit, 165);
    grid->addWidget(MakeFormLabel(this, 50132, "Access Code"), 3, 0);
    grid->addWidget(m_pAccessCode, 3, 1);
    grid->setRowMinimumHeight(4, DialogUnitsY(4));
    const FormButtons buttons = AddFormButtons(this, grid, 5);
    m_pOk = buttons.ok;
    m_pCancel = buttons.cancel;
}

COpenVCDDlg::~COpenVCDDlg() = default;

BOOL COpenVCDDlg::OnInitDialog() {
    CBXToolTipDialog::OnInitDialog();
    SetButtonBitmap(m_pOk, 50016, RGB(255, 0, 0));
    SetButtonBitmap(m_pCancel, 50017, RGB(255, 0, 0));
    // With a name already filled, the cursor goes to the access code with its text selected, ready
    // to be typed over; FALSE tells the base class that the focus was set here.
    if (!m_strName.IsEmpty()) {
        m_pAccessCode->setFocus();
        m_pAccessCode->selectAll();
        return FALSE;
    }
    // Otherwise TRUE leaves the focus to the default choice.
    return TRUE;
}

void COpenVCDDlg::LoadControls() {
    m_pName->setText(QString::fromStdString(m_strName.str()));
    m_pAccessCode->setText(QString::fromStdString(m_strAccessCode.str()));
    m_pServer->setText(QString::fromStdString(m_strServer.str()));
}

void COpenVCDDlg::SaveControls() {
    m_strName = m_pName->text().toStdString();
    m_strAccessCode = m_pAccessCode->text().toStdString();
    m_strServer = m_pServer->text().toStdString();
}

BOOL COpenVCDDlg::ValidateData() {
    if (m_strServer.IsEmpty()) {
        return Refuse(res::kIdsVcdEnterServer, m_pServer);
    }
    if (m_strName.IsEmpty()) {
        return Refuse(res::kIdsVcdEnterName, m_pName);
    }
    if (m_strAccessCode.IsEmpty()) {
        return Refuse(res::kIdsVcdEnterAccessCode, m_pAccessCode);
    }
    return TRUE;
}
