/*
 * Builds the address box as one row of four line edits with dot labels between them and no margins
 * or spacing. Each field takes up to three characters under a 0 to 255 integer validator and is
 * sized by DigitsFieldWidth. Values go in and out as four ints masked to a byte, so setting 300
 * shows 44.
 */
#include "CIpAddressCtrl.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace {

// Text margins and the cursor beside the digits.
constexpr int kFieldPadding = 8;

} // namespace

// "0" repeated count times serves as the digit sample. The frame width is counted on both sides,
// and kFieldPadding is added for the margins and the cursor.
int DigitsFieldWidth(const QLineEdit& edit, int count) {
    return edit.fontMetrics().horizontalAdvance(QString(count, '0')) +
           2 * edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit) +
           kFieldPadding;
}

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (i > 0) {
            layout->addWidget(new QLabel(".", this));
        }
        auto* field = new QLineEdit(this);
        // Each validator is parented to its field, which deletes it.
        field->setValidator(new QIntValidator(0, 255, field));
        field->setMaxLength(3);
        field->setAlignment(Qt::AlignCenter);
        field->setMinimumWidth(DigitsFieldWidth(*field, 3));
        layout->addWidget(field);
        m_fields[i] = field;
    }
}

QSize CIpAddressCtrl::sizeHint() const {
    // The fields' own hints are those of long text lines.
    return minimumSizeHint();
}

void CIpAddressCtrl::SetAddress(int b0, int b1, int b2, int b3) {
    SetAddress(std::array<int, 4>{b0, b1, b2, b3});
}

void CIpAddressCtrl::SetAddress(const std::array<int, 4>& octets) {
    for (size_t i = 0; i < m_fields.size(); ++i) {
        m_fields[i]->setText(QString::number(octets[i] & 0xFF));
    }
}

void CIpAddressCtrl::ClearAddress() {
    for (QLineEdit* field : m_fields) {
        field->clear();
    }
}

// The address is blank only when all four fields are empty; a partly filled address is not blank,
// and GetAddress reads the empty fields as 0.
bool CIpAddressCtrl::IsBlank() const {
    for (const QLineEdit* field : m_fields) {
        if (!field->text().isEmpty()) {
            return false;
        }
    }
    return true;
}

std::array<int, 4> CIpAddressCtrl::GetAddress() const {
    std::array<int, 4> octets{};
    for (size_t i = 0; i < m_fields.size(); ++i) {
        // toInt gives 0 for empty or unparsable text.
        octets[i] = m_fields[i]->text().toInt() & 0xFF;
    }
    return octets;
}
