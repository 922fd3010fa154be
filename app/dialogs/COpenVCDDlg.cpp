#include "COpenVCDDlg.h"

#include <QLineEdit>
#include <QPushButton>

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

QLineEdit* MakeEdit(QWidget* parent, UINT id, int x, int y) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(DialogRect(x, y, 165, 14));
    SetDlgCtrlID(edit, id);
    return edit;
}

void MakeLabel(QWidget* parent, UINT id, const char* text, int y) {
    auto* label = new CNewLabel(parent);
    label->setGeometry(DialogRect(7, y, 53, 8));
    label->SetText(text).SetTextColor(RGB(0, 128, 128)).SetFontBold(true);
    SetDlgCtrlID(label, id);
}

// A box naming the empty field, then the focus in its edit.
BOOL Refuse(unsigned messageId, QLineEdit* edit) {
    platform::ShowMessageBox(res::FindString(messageId).value_or(""), CString(), MB_OK);
    edit->setFocus();
    return FALSE;
}

} // namespace

COpenVCDDlg::COpenVCDDlg(QWidget* parent)
    : CBXToolTipDialog(kTemplateId, parent), m_strServer(GetDefaultCloudAddress()) {
    setWindowTitle("Virtual CD");
    setFixedSize(DialogUnitsX(233), DialogUnitsY(97));
    MakeLabel(this, 50130, "VCD Server", 10);
    m_pServer = MakeEdit(this, kServerEdit, 62, 7);
    MakeLabel(this, 50131, "Your Name", 33);
    m_pName = MakeEdit(this, kNameEdit, 61, 30);
    MakeLabel(this, 50132, "Access Code", 49);
    m_pAccessCode = MakeEdit(this, kAccessCodeEdit, 61, 46);
    m_pOk = new QPushButton("OK", this);
    m_pOk->setGeometry(DialogRect(122, 69, 50, 21));
    m_pOk->setDefault(true);
    SetDlgCtrlID(m_pOk, IDOK);
    m_pCancel = new QPushButton("Cancel", this);
    m_pCancel->setGeometry(DialogRect(176, 69, 50, 21));
    SetDlgCtrlID(m_pCancel, IDCANCEL);
    connect(m_pOk, &QPushButton::clicked, this, &COpenVCDDlg::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &COpenVCDDlg::reject);
}

COpenVCDDlg::~COpenVCDDlg() = default;

BOOL COpenVCDDlg::OnInitDialog() {
    CBXToolTipDialog::OnInitDialog();
    SetButtonBitmap(m_pOk, 50016, RGB(255, 0, 0));
    SetButtonBitmap(m_pCancel, 50017, RGB(255, 0, 0));
    if (!m_strName.IsEmpty()) {
        m_pAccessCode->setFocus();
        m_pAccessCode->selectAll();
        return FALSE;
    }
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
