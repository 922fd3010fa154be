/*
 * Keeps a label's text, colours, alignment, angle and etched flag, and at each paint hands them to
 * a new CTextRotator that draws the text. The background stays the palette's button face until
 * SetBkColor is called. Setters store a value, repaint at once only while the label is visible,
 * and return the label.
 */
#include "CNewLabel.h"

#include <QEvent>
#include <QPainter>

#include "CTextRotator.h"
#include "platform/QtColor.h"
#include "support/ControlId.h"

CNewLabel::CNewLabel(QWidget* parent) : QWidget(parent) {
    m_crBk = ToColorRef(palette().color(QPalette::Button));
    m_crText = ToColorRef(palette().color(QPalette::WindowText));
}

CNewLabel::~CNewLabel() = default;

BOOL CNewLabel::Create(const CString& text, const RECT& rect, QWidget* parent, UINT id) {
    if (!parent) {
        return FALSE;
    }
    setParent(parent);
    setGeometry(static_cast<int>(rect.left), static_cast<int>(rect.top),
                static_cast<int>(rect.Width()), static_cast<int>(rect.Height()));
    SetDlgCtrlID(this, id);
    m_strText = text;
    show();
    return TRUE;
}

void CNewLabel::Redraw() {
    // A hidden label paints when it is shown, so there is nothing to do now; repaint draws at once
    // instead of queueing.
    if (isVisible()) {
        repaint();
    }
}

CNewLabel& CNewLabel::SetText(const CString& text) {
    m_strText = text;
    Redraw();
    return *this;
}

CNewLabel& CNewLabel::SetBkColor(COLORREF color) {
    m_bDefaultBk = false;
    m_crBk = color;
    Redraw();
    return *this;
}

CNewLabel& CNewLabel::SetTextColor(COLORREF color) {
    m_crText = color;
    Redraw();
    return *this;
}

CNewLabel& CNewLabel::SetFontBold(bool bold) {
    QFont f = font();
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    setFont(f);
    Redraw();
    return *this;
}

CNewLabel& CNewLabel::SetAlignment(int flags) {
    // Left wins over centre and right; for the vertical value, bottom wins over centre and top.
    const int horizontal = (flags & kAlignLeft)     ? kAlignLeft
                           : (flags & kAlignCenter) ? kAlignCenter
                           : (flags & kAlignRight)  ? kAlignRight
                                                    : 0;
    const int vertical = (flags & kAlignBottom)    ? kAlignBottom
                         : (flags & kAlignVCenter) ? kAlignVCenter
                         : (flags & kAlignTop)     ? kAlignTop
                                                   : 0;
    // With a horizontal value the old alignment is replaced, so a call without a vertical flag
    // keeps none and paint falls back to top. Without one, the new vertical bits are added to the
    // kept value: from left and top (9), kAlignBottom gives 41, and paint picks bottom because it
    // tests bottom first.
    m_nAlignment = (horizontal ? horizontal : m_nAlignment) | vertical;
    Redraw();
    return *this;
}

CNewLabel& CNewLabel::SetRotationAngle(int degrees) {
    m_nAngle = degrees;
    Redraw();
    return *this;
}

CNewLabel& CNewLabel::SetEtchedEdge(bool etched) {
    m_bEtched = etched;
    Redraw();
    return *this;
}

COLORREF CNewLabel::GetBkColor() const {
    // Read from the palette on each call until a colour is set, so a palette change shows.
    return m_bDefaultBk ? ToColorRef(palette().color(QPalette::Button)) : m_crBk;
}

void CNewLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // The rotator draws disabled text embossed, so the new state needs a repaint.
        update(); // one repaint in the new state
    }
}

void CNewLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    // With no horizontal bit or no vertical bit, the text goes left or top.
    const int horizontal = (m_nAlignment & kAlignRight)    ? CTextRotator::kRight
                           : (m_nAlignment & kAlignCenter) ? CTextRotator::kCenter
                                                           : CTextRotator::kLeft;
    const int vertical = (m_nAlignment & kAlignBottom)    ? CTextRotator::kBottom
                         : (m_nAlignment & kAlignVCenter) ? CTextRotator::kMiddle
                                                          : CTextRotator::kTop;
    CTextRotator rotator(&painter, m_strText, horizontal, vertical);
    const COLORREF background = GetBkColor();
    rotator.SetTextColor(m_crText);
    rotator.SetBkColor(background);
    rotator.SetEtched(m_bEtched);
    rotator.SetDisabled(!isEnabled());
    // The whole control is filled first, since the rotator's block covers only the extent of the
    // text.
    painter.fillRect(rect(), ToQColor(background));
    if (rotator.Prepare(m_nAngle)) {
        rotator.Draw(0, 0, width(), height());
    }
}
