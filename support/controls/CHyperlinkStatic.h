// A link: its text in blue, underlined, in the parent's font; a left click on the text (not
// elsewhere in the control) opens the link address with the desktop. Only http, https and
// mailto addresses are opened (see DesktopOpen.h); any other address is refused, since the
// address may come from a branding file. The cursor is a hand over the text.
// User-interface thread only.
#pragma once

#include <QWidget>

#include "platform/CString.h"

class CHyperlinkStatic : public QWidget {
    Q_OBJECT
public:
    explicit CHyperlinkStatic(QWidget* parent = nullptr);
    ~CHyperlinkStatic() override;

    void SetLinkUrl(const CString& url) { m_strUrl = url; }
    void SetLinkText(const CString& text);
    CString GetLinkUrl() const { return m_strUrl; }
    CString GetLinkText() const { return m_strText; }

    // The extent of the text in the link font: the part of the control that reacts.
    QSize GetTextExtent() const;
    QSize sizeHint() const override { return GetTextExtent(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont LinkFont() const;
    bool IsOverText(const QPoint& point) const;

    CString m_strText;
    CString m_strUrl;
};
