// A notification popup of the main frame: the information popup's look, movable by dragging
// it with the left button, and closing itself after its show delay when it has one. It tells
// its host when the user moved it and when it closed. User-interface thread only.
#pragma once

#include <QPoint>

#include "viewers/popup/CInfoPopup.h"

class CNotifyPopup : public CInfoPopup {
    Q_OBJECT
public:
    explicit CNotifyPopup(QWidget* parent = nullptr);

    // Closes the popup showDelayMs after it is shown; 0 or less: it stays until closed.
    void SetShowDelay(int showDelayMs) { m_nShowDelay = showDelayMs; }
    int GetShowDelay() const { return m_nShowDelay; }
    // Shows it, starting the show delay's timer.
    void ShowNotification();

signals:
    // The user let go of it somewhere else; corner is its new bottom-right corner.
    void moved(CNotifyPopup* popup, POINT corner);
    // It closed (by its delay or its owner).
    void closed(CNotifyPopup* popup);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int m_nShowDelay = 0;
    bool m_bDragging = false;
    bool m_bMoved = false;
    bool m_bClosed = false; // closed is told once
    QPoint m_dragOffset;    // from the pressed point to the bottom-right corner
};
