#include "CQNAboutDlg.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

#include "Branding.h"
#include "app/dialogs/FormLayout.h"
#include "platform/MessageBox.h"
#include "support/CBXWinApp.h"
#include "support/ControlId.h"
#include "support/controls/CHyperlinkStatic.h"
#include "support/controls/CQNStatic.h"
#include "viewers/push/DialogUnits.h"

namespace {

constexpr UINT kTemplateId = 50008;
constexpr UINT kSystemInfo = 50018;
// The template's size, and the width of its narrowest branding value (dialog units).
constexpr int kLeastWidth = 240;
constexpr int kLeastHeight = 143;
constexpr int kLeastValueWidth = 120;

QString ToQ(const CString& text) {
    return QString::fromStdString(text.str());
}

} // namespace

CQNAboutDlg::CQNAboutDlg(const CString& title, QWidget* parent)
    : CBXToolTipDialog(kTemplateId, parent), m_strTitle(title) {
    setWindowTitle("About");
    // Laid out by the texts: a caption is as wide as its text needs and the values start
    // after the widest caption; the template's sizes are the least each control takes.
    QGridLayout* grid = MakeFormGrid(this);
    auto* logo = new QLabel(this);
    logo->setPixmap(QPixmap(QStringLiteral(":/app/50009.png")));
    logo->setMinimumSize(DialogUnitsX(24), DialogUnitsY(22));
    logo->setAlignment(Qt::AlignCenter);
    SetDlgCtrlID(logo, 50009);
    grid->addWidget(logo, 0, 0, 2, 1, Qt::AlignTop);
    m_pTitle = MakeValue(50019, 181, 15);
    grid->addWidget(m_pTitle, 0, 1, 1, 2);
    m_pVersion = MakeValue(50020, 152, 9);
    // The release line starts further in than the product line above it.
    m_pVersion->setContentsMargins(DialogUnitsX(22), 0, 0, 0);
    grid->addWidget(m_pVersion, 1, 1, 1, 2);
    grid->setRowMinimumHeight(2, DialogUnitsY(6));

    m_pCopyright = MakeValue(50026, 130, 8);
    m_pAddress = MakeValue(50025, 137, 20);
    m_pAddress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pPhone = MakeValue(50023, 120, 8);
    m_pFax = MakeValue(50024, 120, 8);
    m_pEmail = new CHyperlinkStatic(this);
    SetDlgCtrlID(m_pEmail, 50021);
    m_pWeb = new CHyperlinkStatic(this);
    SetDlgCtrlID(m_pWeb, 50022);
    for (CHyperlinkStatic* link : {m_pEmail, m_pWeb}) {
        link->setMinimumSize(DialogUnitsX(120), DialogUnitsY(8));
    }
    struct Row {
        const char* caption; // null: the value goes on under the row above
        QWidget* value;
        int span;
    } rows[] = {{"Copyright:", m_pCopyright, 2}, {nullptr, m_pAddress, 2},
                {"Tel.:", m_pPhone, 1},          {"Fax:", m_pFax, 1},
                {"Email:", m_pEmail, 1},         {"WWW:", m_pWeb, 1}};
    int row = 3;
    for (const Row& r : rows) {
        if (r.caption) {
            auto* caption = new QLabel(r.caption, this);
            caption->setMinimumWidth(DialogUnitsX(35));
            grid->addWidget(caption, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        }
        grid->addWidget(r.value, row, 1, 1, r.span);
        ++row;
        if (r.value == m_pAddress) {
            grid->setRowMinimumHeight(row++, DialogUnitsY(2));
        }
    }
    m_pCopyright->installEventFilter(this);

    auto* ok = new QPushButton("&OK", this);
    ok->setDefault(true);
    SetDlgCtrlID(ok, IDOK);
    connect(ok, &QPushButton::clicked, this, &CQNAboutDlg::accept);
    // Starts a program named in the system's configuration elsewhere; here there is none
    // to start, so the button stays disabled and has no handler.
    m_pSystemInfo = new QPushButton("&System Info...", this);
    m_pSystemInfo->setEnabled(false);
    SetDlgCtrlID(m_pSystemInfo, kSystemInfo);
    // The buttons stand right of the contact lines, at the bottom.
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(DialogUnitsY(4));
    buttons->addStretch(1);
    for (QPushButton* button : {ok, m_pSystemInfo}) {
        button->setMinimumSize(DialogUnitsX(64), DialogUnitsY(14));
        buttons->addWidget(button);
    }
    grid->addLayout(buttons, 6, 2, row - 6, 1);
    grid->setColumnStretch(1, 1);
    // The template's size is the least the box takes: room it has beyond its lines goes to the
    // values' column and below the last line.
    const QMargins margins = grid->contentsMargins();
    grid->addItem(new QSpacerItem(DialogUnitsX(kLeastWidth) - margins.left() - margins.right(),
                                  DialogUnitsY(kLeastHeight) - margins.top() - margins.bottom()),
                  0, 0, row + 1, 3);
    grid->setRowStretch(row, 1);
}

CQNAboutDlg::~CQNAboutDlg() = default;

CQNStatic* CQNAboutDlg::MakeValue(UINT id, int width, int height) {
    auto* value = new CQNStatic(this);
    // Branding texts are shown as typed, never as markup.
    value->setTextFormat(Qt::PlainText);
    value->setMinimumSize(DialogUnitsX(width), DialogUnitsY(height));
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
    FitToScreen();
    return TRUE;
}

void CQNAboutDlg::FitToScreen() {
    const QScreen* shownOn = parentWidget() ? parentWidget()->screen() : screen();
    if (!shownOn) {
        return;
    }
    // The template's width is the least the box takes, however narrow the screen.
    const QRect area = shownOn->availableGeometry();
    const int decoration = frameGeometry().width() - width();
    const int target = std::max(area.width() - decoration, DialogUnitsX(kLeastWidth));
    struct Line {
        QWidget* control;
        QString text;
    };
    const Line lines[] = {{m_pCopyright, ToQ(m_strCopyright)}, {m_pAddress, ToQ(m_strAddress)},
                          {m_pPhone, ToQ(m_strPhone)},         {m_pFax, ToQ(m_strFax)},
                          {m_pEmail, ToQ(m_strEmail)},         {m_pWeb, ToQ(m_strWebAddress)}};
    int most = 0;
    for (const Line& line : lines) {
        for (const QString& part : line.text.split(QLatin1Char('\n'))) {
            most = std::max(most, line.control->fontMetrics().horizontalAdvance(part));
        }
    }
    // The box is as wide as its widest line asks; each pass cuts the lines by what it is still
    // too wide, until it fits or the lines are down to the template's value width.
    const int least = DialogUnitsX(kLeastValueWidth);
    bool cut = false;
    for (int pass = 0; pass < 8 && most > least; ++pass) {
        const int excess = sizeHint().width() - target;
        if (excess <= 0) {
            break;
        }
        most = std::max(least, most - excess);
        cut = true;
        for (const Line& line : lines) {
            QStringList parts = line.text.split(QLatin1Char('\n'));
            for (QString& part : parts) {
                part = line.control->fontMetrics().elidedText(part, Qt::ElideRight, most);
            }
            const QString shown = parts.join(QLatin1Char('\n'));
            if (auto* link = qobject_cast<CHyperlinkStatic*>(line.control)) {
                link->SetLinkText(CString(shown.toStdString()));
            } else {
                static_cast<QLabel*>(line.control)->setText(shown);
            }
            if (shown != line.text) {
                line.control->setToolTip(line.text); // a cut line shows whole in its tip
            }
        }
    }
    if (!cut) {
        return;
    }
    // The box was placed at the width of its uncut lines: it takes its new size at once and
    // stays centred where it was, inside the work area.
    const QPoint centre = frameGeometry().center();
    layout()->activate();
    QRect frame = frameGeometry();
    frame.moveCenter(centre);
    frame.moveLeft(std::clamp(frame.left(), area.left(),
                              std::max(area.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::clamp(frame.top(), area.top(),
                             std::max(area.top(), area.bottom() + 1 - frame.height())));
    move(frame.topLeft());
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
