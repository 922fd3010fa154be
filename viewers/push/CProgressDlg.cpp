/*
 * Lays out the push progress window as a single grid column: a bold title, the file label and a
 * bar without text that runs from zero to the file count. Messages from the push performer arrive
 * through OnMessage: a step message advances the bar by one and stops at the maximum, and a text
 * message stores the full text and redraws the label. The dialog filters the label's resize events
 * and shortens the stored text again on each one, so the shortened form follows the label's width.
 */
#include "CProgressDlg.h"

#include <QEvent>
#include <QGridLayout>
#include <QProgressBar>
#include <algorithm>
#include <any>
#include <cstdint>

#include "sources/push/PushRequest.h"
#include "support/ControlId.h"
#include "support/controls/CNewLabel.h"
#include "viewers/push/DialogLayout.h"
#include "viewers/push/DialogUnits.h"

namespace {

// The template's width of the labels and the bar.
constexpr int kLineUnits = 172;

} // namespace

CProgressDlg::CProgressDlg(QWidget* parent, int fileCount) : QDialog(parent), m_nFiles(fileCount) {
    setWindowTitle("File Push Progress");
    QGridLayout* grid = MakeDialogGrid(this);
    grid->setVerticalSpacing(DialogUnitsY(5));
    m_title = new CNewLabel(this);
    m_title->SetText("Please, wait while files are being pushed...")
        .SetAlignment(CNewLabel::kAlignCenter | CNewLabel::kAlignVCenter)
        .SetFontBold(true)
        .SetTextColor(RGB(128, 64, 64));
    FitLabelToText(m_title, kLineUnits, 8);
    SetDlgCtrlID(m_title, 50095);
    grid->addWidget(m_title, 0, 0);
    // As wide as the window allows; a path longer than that is shortened in its middle.
    m_file = new CNewLabel(this);
    m_file->SetTextColor(RGB(128, 128, 0));
    m_file->setMinimumSize(DialogUnitsX(kLineUnits),
                           std::max(m_file->fontMetrics().height(), DialogUnitsY(8)));
    // This filter lets eventFilter call ShowFileText on every resize of the label.
    m_file->installEventFilter(this);
    SetDlgCtrlID(m_file, 50097);
    grid->addWidget(m_file, 1, 0);
    m_bar = new QProgressBar(this);
    m_bar->setMinimumSize(DialogUnitsX(kLineUnits), DialogUnitsY(9));
    m_bar->setTextVisible(false);
    // The bar's range is a 16-bit value, as the file count was always given to it.
    m_bar->setRange(0, static_cast<std::uint16_t>(m_nFiles));
    m_bar->setValue(0);
    SetDlgCtrlID(m_bar, 50096);
    grid->addWidget(m_bar, 2, 0);
}

CProgressDlg::~CProgressDlg() {
    DetachTarget();
}

QString CProgressDlg::CurrentText() const {
    return m_strFileText;
}

int CProgressDlg::Position() const {
    return m_bar->value();
}

int CProgressDlg::Maximum() const {
    return m_bar->maximum();
}

bool CProgressDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_file && event->type() == QEvent::Resize) {
        ShowFileText();
    }
    return QDialog::eventFilter(watched, event);
}

// The text is shortened from the stored original, not from the label's current text, so a label
// that grows shows more of the path again.
void CProgressDlg::ShowFileText() {
    m_file->SetText(CString(m_file->fontMetrics()
                                .elidedText(m_strFileText, Qt::ElideMiddle, m_file->width())
                                .toStdString()));
}

LRESULT CProgressDlg::OnMessage(const platform::Message& message) {
    if (message.id == PushStepMessage()) {
        // Step messages beyond the file count leave the bar full.
        m_bar->setValue(std::min(m_bar->value() + 1, m_bar->maximum()));
    } else if (message.id == PushAddStringMessage()) {
        // A pointer any_cast gives null when the payload is not a CString, so such a message
        // changes nothing.
        if (const auto* text = std::any_cast<CString>(&message.payload)) {
            m_strFileText = QString::fromStdString(text->str());
            ShowFileText();
        }
    }
    return 0;
}
