#include "CProgressDlg.h"

#include <QProgressBar>
#include <algorithm>
#include <any>
#include <cstdint>

#include "sources/push/PushRequest.h"
#include "support/ControlId.h"
#include "support/controls/CNewLabel.h"
#include "viewers/push/DialogUnits.h"

CProgressDlg::CProgressDlg(QWidget* parent, int fileCount) : QDialog(parent), m_nFiles(fileCount) {
    setWindowTitle("File Push Progress");
    setFixedSize(DialogUnitsX(186), DialogUnitsY(50));
    m_title = new CNewLabel(this);
    m_title->setGeometry(DialogRect(7, 7, 172, 8));
    m_title->SetText("Please, wait while files are being pushed...")
        .SetAlignment(CNewLabel::kAlignCenter | CNewLabel::kAlignVCenter)
        .SetFontBold(true)
        .SetTextColor(RGB(128, 64, 64));
    SetDlgCtrlID(m_title, 50095);
    m_file = new CNewLabel(this);
    m_file->setGeometry(DialogRect(7, 21, 172, 8));
    m_file->SetTextColor(RGB(128, 128, 0));
    SetDlgCtrlID(m_file, 50097);
    m_bar = new QProgressBar(this);
    m_bar->setGeometry(DialogRect(7, 34, 172, 9));
    m_bar->setTextVisible(false);
    // The bar's range is a 16-bit value, as the file count was always given to it.
    m_bar->setRange(0, static_cast<std::uint16_t>(m_nFiles));
    m_bar->setValue(0);
    SetDlgCtrlID(m_bar, 50096);
}

CProgressDlg::~CProgressDlg() {
    DetachTarget();
}

QString CProgressDlg::CurrentText() const {
    return QString::fromStdString(m_file->GetText().str());
}

int CProgressDlg::Position() const {
    return m_bar->value();
}

int CProgressDlg::Maximum() const {
    return m_bar->maximum();
}

LRESULT CProgressDlg::OnMessage(const platform::Message& message) {
    if (message.id == PushStepMessage()) {
        m_bar->setValue(std::min(m_bar->value() + 1, m_bar->maximum()));
    } else if (message.id == PushAddStringMessage()) {
        if (const auto* text = std::any_cast<CString>(&message.payload)) {
            m_file->SetText(*text);
        }
    }
    return 0;
}
