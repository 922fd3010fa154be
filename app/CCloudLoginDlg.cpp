/*
 * Builds the sign-in form and connects it to the cloud login through a prompt object. Ask copies
 * the caller's fields into the dialog's string members, fills the edit boxes from them with
 * UpdateData(FALSE), runs the dialog modally and copies the members back only on OK. LoadControls
 * and SaveControls are the two directions of that exchange between members and boxes.
 * InstallCloudLoginDialog registers a factory, so each prompt wraps one dialog that is reused
 * across its Ask calls.
 */
#include "CCloudLoginDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "app/dialogs/FormLayout.h"
#include "platform/MessageBox.h"
#include "sources/CloudService.h"
#include "support/ControlId.h"
#include "support/controls/ButtonBitmap.h"
#include "support/controls/CNewLabel.h"
#include "viewers/push/DialogUnits.h"

namespace {

constexpr UINT kTemplateId = 50133;
constexpr UINT kOkBitmap = 50016;
constexpr UINT kCancelBitmap = 50017;

void Wipe(CString& secret) {
    std::fill(secret.str().begin(), secret.str().end(), '\0');
    secret.Empty();
}

} // namespace

// The grid rows are fixed by number: the server at 0 with its default-address hint at 1, a spacer
// at 2, the user at 3, the password at 4, a spacer at 5 and the buttons at 6. Inserting a row
// means renumbering every row after it.
CCloudLoginDlg::CCloudLoginDlg(const CString& userName, const CString& server, QWidget* parent)
    : CBXToolTipDialog(kTemplateId, parent), m_strUserName(userName), m_strServer(server) {
    setWindowTitle("Rezed Login");
    QGridLayout* grid = MakeFormGrid(this);
    m_pLabelServer = MakeFormLabel(this, 50130, "Rezed Server");
    m_pServer = MakeFormEdit(this, 50118, 164);
    grid->addWidget(m_pLabelServer, 0, 0);
    grid->addWidget(m_pServer, 0, 1);
    auto* defaultText =
        new QLabel(QString::fromStdString("Default: " + GetDefaultCloudAddress()), this);
    // Plain text, so the address returned by the cloud service is never read as markup.
    defaultText->setTextFormat(Qt::PlainText);
    grid->addWidget(defaultText, 1, 1);
    grid->setRowMinimumHeight(2, DialogUnitsY(4));
    m_pLabelUser = MakeFormLabel(this, 50013, "User Name");
    m_pUserName = MakeFormEdit(this, 50011, 164);
    grid->addWidget(m_pLabelUser, 3, 0);
    grid->addWidget(m_pUserName, 3, 1);
    m_pLabelPassword = MakeFormLabel(this, 50014, "Password");
    m_pPassword = MakeFormEdit(this, 50012, 164);
    m_pPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_pLabelPassword, 4, 0);
    grid->addWidget(m_pPassword, 4, 1);
    grid->setRowMinimumHeight(5, DialogUnitsY(4));
    const FormButtons buttons = AddFormButtons(this, grid, 6);
    m_pOk = buttons.ok;
    m_pCancel = buttons.cancel;
}

CCloudLoginDlg::~CCloudLoginDlg() {
    Wipe(m_strPassword);
    m_pPassword->clear();
}

BOOL CCloudLoginDlg::OnInitDialog() {
    CBXToolTipDialog::OnInitDialog();
    SetButtonBitmap(m_pOk, kOkBitmap, RGB(255, 0, 0));
    SetButtonBitmap(m_pCancel, kCancelBitmap, RGB(255, 0, 0));
    // Set at every showing: a dialog shown again after a failure would keep the focus where
    // the last attempt left it (on OK).
    if (!m_strUserName.IsEmpty()) {
        m_pPassword->setFocus();
        return FALSE;
    }
    m_pUserName->setFocus();
    return TRUE;
}

void CCloudLoginDlg::LoadControls() {
    m_pUserName->setText(QString::fromStdString(m_strUserName.str()));
    m_pPassword->setText(QString::fromStdString(m_strPassword.str()));
    m_pServer->setText(QString::fromStdString(m_strServer.str()));
}

void CCloudLoginDlg::SaveControls() {
    m_strUserName = m_pUserName->text().toStdString();
    m_strPassword = m_pPassword->text().toStdString();
    m_strServer = m_pServer->text().toStdString();
}

// The globals only seed the first construction, because Ask overwrites all three members from its
// fields before each showing.
CCloudLoginPrompt::CCloudLoginPrompt() : m_dialog(g_strCloudUser, g_strCloudServer, nullptr) {}

bool CCloudLoginPrompt::Ask(CloudLoginFields& fields) {
    m_dialog.m_strUserName = fields.user;
    m_dialog.m_strPassword = fields.password;
    m_dialog.m_strServer = fields.server;
    // Fills the boxes from the members just set, so the dialog shows the caller's fields and not
    // what an earlier showing left in them.
    m_dialog.UpdateData(FALSE);
    // On cancel or close the fields stay as the caller passed them, and false is returned.
    if (m_dialog.DoModal() != IDOK) {
        return false;
    }
    fields.user = m_dialog.m_strUserName;
    fields.password = m_dialog.m_strPassword;
    fields.server = m_dialog.m_strServer;
    return true;
}

void CCloudLoginPrompt::ShowMessage(const CString& text) {
    platform::ShowMessageBox(text, CString(), MB_OK);
}

void InstallCloudLoginDialog() {
    SetCloudLoginPromptFactory([] { return std::make_unique<CCloudLoginPrompt>(); });
}
