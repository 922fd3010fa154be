// A label with its own background and text colours, a bold switch, six-way alignment, and
// text drawn upright or turned by 90 (read top to bottom), 180 or 270 (read bottom to top)
// degrees, with an optional etched line beside it. Each setter redraws at once and returns
// the label, so calls chain. User-interface thread only.
#pragma once

#include <QWidget>

#include "platform/CString.h"
#include "platform/WinTypes.h"

class CNewLabel : public QWidget {
    Q_OBJECT
public:
    // Alignment flags: one horizontal and one vertical value.
    static constexpr int kAlignLeft = 1;
    static constexpr int kAlignCenter = 2;
    static constexpr int kAlignRight = 4;
    static constexpr int kAlignTop = 8;
    static constexpr int kAlignVCenter = 16;
    static constexpr int kAlignBottom = 32;

    explicit CNewLabel(QWidget* parent = nullptr);
    ~CNewLabel() override;

    // Makes the label a visible child of parent at rect (parent coordinates) with the control
    // id and text. False for a null parent.
    BOOL Create(const CString& text, const RECT& rect, QWidget* parent, UINT id);

    CNewLabel& SetText(const CString& text);
    CString GetText() const { return m_strText; }
    // Uses this colour in place of the palette's button face from now on.
    CNewLabel& SetBkColor(COLORREF color);
    CNewLabel& SetTextColor(COLORREF color);
    CNewLabel& SetFontBold(bool bold);
    // The first horizontal value of left, centre, right that the flags hold, plus the first
    // vertical value of bottom, centre, top; flags without a horizontal value add their
    // vertical value to the alignment kept.
    CNewLabel& SetAlignment(int flags);
    // 0, 90, 180 or 270; any other angle draws upright.
    CNewLabel& SetRotationAngle(int degrees);
    CNewLabel& SetEtchedEdge(bool etched);

    int GetAlignment() const { return m_nAlignment; }
    int GetRotationAngle() const { return m_nAngle; }
    // The colour the background is painted with.
    COLORREF GetBkColor() const;
    COLORREF GetTextColor() const { return m_crText; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Redraw();

    CString m_strText;
    COLORREF m_crBk;
    bool m_bDefaultBk = true;
    COLORREF m_crText;
    int m_nAlignment = kAlignLeft | kAlignTop;
    int m_nAngle = 0;
    bool m_bEtched = false;
};
