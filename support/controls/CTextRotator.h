// Draws a block of text lines turned by 0, 90, 180 or 270 degrees, placed in a rectangle by a
// horizontal and a vertical alignment, with an optional etched line beside it. Made for one
// paint: Prepare draws the turned block into an image, Draw or DrawAt copies it to the target.
// User-interface thread (it paints with the target's font).
#pragma once

#include <QColor>
#include <QImage>
#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"

class QPainter;
class QFontMetrics;

class CTextRotator {
public:
    enum HAlign { kLeft = 0, kCenter = 1, kRight = 2 };
    enum VAlign { kTop = 0, kMiddle = 1, kBottom = 2 };

    // Colours start as the palette's button face (background) and window text.
    CTextRotator(QPainter* target, const CString& text, int hAlign, int vAlign);
    virtual ~CTextRotator();
    CTextRotator(const CTextRotator&) = delete;
    CTextRotator& operator=(const CTextRotator&) = delete;

    void SetTextColor(COLORREF color) { m_crText = color; }
    void SetBkColor(COLORREF color) { m_crBk = color; }
    // Disabled text is drawn embossed: in the highlight colour one pixel right and down, then
    // in the shadow colour in place.
    void SetDisabled(bool disabled) { m_bDisabled = disabled; }
    void SetEtched(bool etched) { m_bEtched = etched; }

    // Draws the lines (split at line feeds, empty ones dropped) into an image turned by angle
    // (clockwise; any other angle than 90, 180, 270 draws upright). False when there is no
    // target or nothing to draw.
    bool Prepare(int angle);
    // Copies the block into the rectangle by the alignments (cut to the rectangle) and draws
    // the etched line when asked. False when nothing is prepared.
    bool Draw(int left, int top, int right, int bottom);
    // Copies the block to (x, y). False when nothing is prepared.
    bool DrawAt(int x, int y);
    void Clear();

    // The largest width and the largest height among the lines.
    static SIZE MeasureLines(const QFontMetrics& metrics, const std::vector<CString>& lines);

    // The turned block (at the target's pixel density) and its size in the target's units.
    const QImage& GetResult() const { return m_result; }
    QSize ResultSize() const;

private:
    void DrawEtchedLine(bool vertical, int at, int from, int to);

    QPainter* m_pTarget;
    CString m_strText;
    int m_nHAlign;
    int m_nVAlign;
    bool m_bDisabled = false;
    bool m_bEtched = false;
    int m_nAngle = 0;
    COLORREF m_crBk;
    COLORREF m_crText;
    QColor m_highlight;
    QColor m_shadow;
    QImage m_result; // the turned block; null until prepared
};
