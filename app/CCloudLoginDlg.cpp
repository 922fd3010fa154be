#include "CCloudLoginDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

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

QLineEdit* MakeEdit(QWidget* parent, UINT id, int y) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(DialogRect(62, y, 164, 14));
    SetDlgCtrlID(edit, id);
    return edit;
}

CNewLabel* MakeLabel(QWidget* parent, UINT id, const char* text, int y) {
    auto* label = new CNewLabel(parent);
    label->setGeometry(DialogRect(7, y, 53, 8));
    label->SetText(text).SetTextColor(RGB(0, 128, 128)).SetFontBold(true);
    SetDlgCtrlID(label, id);
    return label;
}

void Wipe(CString& secret) {
    std::fill(secret.str().begin(), secret.str().end(), '\0');
    secret.Empty();
}

} // namespace

CCloudLoginDlg::CCloudLoginDlg(const CString& userName, const CString& server, QWidget* parent)
    : CBXToolTipDialog(kTemplateId, parent), m_strUserName(userName), m_strServer(server) {
    setWindowTitle("Rezed Login");
    setFixedSize(DialogUnitsX(233), DialogUnitsY(103));
    m_pLabelServer = MakeLabel(this, 50130, "Rezed Server", 9);
    m_pServer = MakeEdit(this, 50118, 7);
    auto* defaultText =
        new QLabel(QString::fromStdString("Default: " + GetDefaultCloudAddress()), this);
    defaultText->setGeometry(DialogRect(64, 22, 96, 8));
    m_pLabelUser = MakeLabel(this, 50013, "User Name", 40);
    m_pUserName = MakeEdit(this, 50011, 37);
    m_pLabelPassword = MakeLabel(this, 50014, "Password", 56);
    m_pPassword = MakeEdit(this, 50012, 53);
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pOk = new QPushButton("OK", this);
    m_pOk->setGeometry(DialogRect(122, 75, 50, 21));
    m_pOk->setDefault(true);
    SetDlgCtrlID(m_pOk, IDOK);
    m_pCancel = new QPushButton("Cancel", this);
    m_pCancel->setGeometry(DialogRect(176, 75, 50, 21));
    SetDlgCtrlID(m_pCancel, IDCANCEL);
    connect(m_pOk, &QPushButton::clicked, this, &CCloudLoginDlg::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &CCloudLoginDlg::reject);
}

CCloudLoginDlg::~CCloudLoginDlg() {
    Wipe(m_strPassword);
    m_pPassword->clear();
}

BOOL CCloudLoginDlg::OnInitDialog() {
    CBXToolTipDialog::OnInitDialog();
    SetButtonBitmap(m_pOk, kOkBitmap, RGB(255, 0, 0));
    SetButtonBitmap(m_pCancel, kCancelBitmap, RGB(255, 0, 0));
    if (!m_strUserName.IsEmpty()) {
        m_pPassword->setFocus();
        return FALSE;
    }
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

CCloudLoginPrompt::CCloudLoginPrompt() : m_dialog(g_strCloudUser, g_strCloudServer, nullptr) {}

bool CCloudLoginPrompt::Ask(CloudLoginFields& fields) {
    m_dialog.m_strUserName = fields.user;
    m_dialog.m_strPassword = fields.password;
    m_dialog.m_strServer = fields.server;
    m_dialog.UpdateData(FALSE);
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
