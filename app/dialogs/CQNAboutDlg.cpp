#include "CQNAboutDlg.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "Branding.h"
#include "platform/MessageBox.h"
#include "support/CBXWinApp.h"
#include "support/ControlId.h"
#include "support/controls/CHyperlinkStatic.h"
#include "support/controls/CQNStatic.h"
#include "viewers/push/DialogUnits.h"

namespace {

constexpr UINT kTemplateId = 50008;
constexpr UINT kSystemInfo = 50018;

QString ToQ(const CString& text) {
    return QString::fromStdString(text.str());
}

} // namespace

CQNAboutDlg::CQNAboutDlg(const CString& title, QWidget* parent)
    : CBXToolTipDialog(kTemplateId, parent), m_strTitle(title) {
    setWindowTitle("About");
    setFixedSize(DialogUnitsX(240), DialogUnitsY(143));
    auto* logo = new QLabel(this);
    logo->setGeometry(DialogRect(17, 17, 24, 22));
    logo->setPixmap(QPixmap(QStringLiteral(":/app/50009.png")));
    SetDlgCtrlID(logo, 50009);
    struct Caption {
        const char* text;
        int y;
    } captions[] = {
        {"Copyright:", 52}, {"Tel.:", 87}, {"Fax:", 99}, {"Email:", 111}, {"WWW:", 123}};
    for (const Caption& caption : captions) {
        auto* label = new QLabel(caption.text, this);
        label->setGeometry(DialogRect(8, caption.y, 35, 9));
    }
    m_pTitle = MakeValue(50019, 50, 12, 181, 15);
    m_pVersion = MakeValue(50020, 72, 33, 152, 9);
    m_pCopyright = MakeValue(50026, 44, 52, 130, 9);
    m_pAddress = MakeValue(50025, 44, 63, 137, 20);
    m_pPhone = MakeValue(50023, 44, 87, 120, 9);
    m_pFax = MakeValue(50024, 44, 99, 120, 9);
    m_pEmail = new CHyperlinkStatic(this);
    m_pEmail->setGeometry(DialogRect(44, 111, 120, 9));
    SetDlgCtrlID(m_pEmail, 50021);
    m_pWeb = new CHyperlinkStatic(this);
    m_pWeb->setGeometry(DialogRect(44, 123, 120, 9));
    SetDlgCtrlID(m_pWeb, 50022);
    m_pCopyright->installEventFilter(this);

    auto* ok = new QPushButton("&OK", this);
    ok->setGeometry(DialogRect(169, 98, 64, 14));
    ok->setDefault(true);
    SetDlgCtrlID(ok, IDOK);
    connect(ok, &QPushButton::clicked, this, &CQNAboutDlg::accept);
    // Starts a program named in the system's configuration elsewhere; here there is none
    // to start, so the button stays disabled and has no handler.
    m_pSystemInfo = new QPushButton("&System Info...", this);
    m_pSystemInfo->setGeometry(DialogRect(169, 116, 64, 14));
    m_pSystemInfo->setEnabled(false);
    SetDlgCtrlID(m_pSystemInfo, kSystemInfo);
}

CQNAboutDlg::~CQNAboutDlg() = default;

CQNStatic* CQNAboutDlg::MakeValue(UINT id, int x, int y, int width, int height) {
    auto* value = new CQNStatic(this);
    // Branding texts are shown as typed, never as markup.
    value->setTextFormat(Qt::PlainText);
    value->setGeometry(DialogRect(x, y, width, height));
    SetDlgCtrlID(value, id);
    return value;
}

BOOL CQNAboutDlg::OnInitDialog() {
    CBXToolTipDialog::OnInitDialog();
    setWindowIcon(QIcon(QPixmap(QStringLiteral(":/app/50009.png"))));
    m_font = QApplication::font();
    m_font.setBold(true);
    m_font.setPointSize(8);
    m_font.setStyleHint(QFont::SansSerif);
    m_pCopyright->SetTextColor(RGB(0, 0, 128));
    m_pCopyright->setText(ToQ(m_strCopyright));
    m_pVersion->SetFont(&m_font);
    QFont titleFont = m_font;
    titleFont.setPointSize(14);
    titleFont.setItalic(true);
    m_pTitle->SetFont(&titleFont);
    m_pVersion->setText(ToQ(CString("Release ") + m_strVersion));
    m_pTitle->setText(ToQ(m_strTitle));
    m_pAddress->setText(ToQ(m_strAddress));
    m_pPhone->setText(ToQ(m_strPhone));
    m_pFax->setText(ToQ(m_strFax));
    m_pEmail->SetLinkUrl(CString("mailto:") + m_strEmail);
    m_pEmail->SetLinkText(m_strEmail);
    m_pWeb->SetLinkUrl(m_strWebAddress);
    m_pWeb->SetLinkText(m_strWebAddress);
    return TRUE;
}

bool CQNAboutDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pCopyright && event->type() == QEvent::MouseButtonDblClick) {
        m_pCopyright->setText(ToQ(GetCreditText()));
        return true;
    }
    return CBXToolTipDialog::eventFilter(watched, event);
}

int OnAppAbout(const CBXWinApp& app, QWidget* parent) {
    CQNAboutDlg dialog(GetMakerName() + " Rezed Viewer", parent);
    const BrandingTexts texts = ReadBrandingTexts(GetBrandingFolder());
    dialog.m_strAddress = texts.address;
    dialog.m_strPhone = texts.phone;
    dialog.m_strFax = texts.fax;
    dialog.m_strEmail = texts.email;
    dialog.m_strWebAddress = texts.webAddress;
    dialog.m_strCopyright = GetCopyrightPrefix() + texts.brandName;
    dialog.m_strVersion = app.GetVersionString();
    return dialog.DoModal();
}
