// A static text with its own text colour and font over the palette's button face.
// User-interface thread only.
#pragma once

#include <QFont>
#include <QLabel>

#include "platform/CString.h"
#include "platform/WinTypes.h"

class CQNStatic : public QLabel {
    Q_OBJECT
public:
    explicit CQNStatic(QWidget* parent = nullptr);
    ~CQNStatic() override;

    void SetTextColor(COLORREF color, BOOL redraw = TRUE);
    COLORREF GetTextColor() const { return m_crText; }
    // A font of its own; null goes back to the font the control would have without one.
    // Returns TRUE.
    BOOL SetFont(const QFont* font, BOOL redraw = TRUE);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_crBk; // 0xFFFFFFFF would paint no background
    COLORREF m_crText;
};
