/*
 * Draws the view's checkable picture button. The constructor loads a normal picture and a checked
 * picture from resources and fixes the widget to the normal picture's size. Each paint draws the
 * picture for the check state, or fills with the palette's button brush when that picture failed
 * to load. It then outlines the button in the colour DIVCheckButtonFrameColor picks. Entering and
 * leaving the button flip the hover flag and schedule a repaint, so the frame follows the pointer.
 */
#include "view/window/DIVCheckButton.h"

#include <QPainter>

#include "platform/QtText.h"
#include "res/StringTable.h"
#include "view/DIVStrings.h"

// A checked button always has a frame, lighter under the pointer. An unchecked one is framed only
// while hovered, so an idle unchecked button shows just its picture.
std::optional<QColor> DIVCheckButtonFrameColor(bool checked, bool hovered) {
    if (checked) {
        return hovered ? QColor(80, 230, 230) : QColor(40, 190, 190);
    }
    if (hovered) {
        return QColor(190, 190, 190);
    }
    return std::nullopt;
}

DIVCheckButton::DIVCheckButton(int controlId, QWidget* parent)
    : QAbstractButton(parent), m_controlId(controlId),
      m_normal(QStringLiteral(":/buttons/60753.png")),
      m_checked(QStringLiteral(":/buttons/60754.png")) {
    setObjectName(QStringLiteral("DIVCheckButton%1").arg(controlId));
    setProperty("controlId", controlId);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus); // clicking must not take the keyboard from the view
    setCursor(Qt::PointingHandCursor);
    setToolTip(ToQString(DIVLoadString(res::kIdsDivLinkButton)));
    setFixedSize(sizeHint());
}

QSize DIVCheckButton::sizeHint() const {
    // Falls back to 20 by 20 when the normal picture did not load. The device-independent size
    // keeps a high-density picture at its logical size, and the constructor fixes the widget to
    // this size.
    return m_normal.isNull() ? QSize(20, 20) : m_normal.deviceIndependentSize().toSize();
}

void DIVCheckButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap& picture = isChecked() ? m_checked : m_normal;
    if (picture.isNull()) {
        painter.fillRect(rect(), palette().button());
    } else {
        painter.drawPixmap(rect(), picture);
    }
    if (const std::optional<QColor> frame = DIVCheckButtonFrameColor(isChecked(), m_hovered)) {
        painter.setPen(*frame);
        painter.setBrush(Qt::NoBrush);
        // Shrinking the rectangle by one at the right and bottom keeps the pen's one-pixel lines
        // inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void DIVCheckButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DIVCheckButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
