/*
 * Drives the notification popup. Showing it starts a one-shot close timer when a delay is set. A
 * left-button press, move and release drag the popup by its corner. Closing reports closed at most
 * once. The press stores the offset from the pointer to the corner, so the corner follows the
 * pointer without jumping. moved is sent only if a move happened between press and release.
 */
#include "CNotifyPopup.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QTimer>

CNotifyPopup::CNotifyPopup(QWidget* parent) : CInfoPopup(parent) {
    setWindowFlag(Qt::Tool);
}

void CNotifyPopup::ShowNotification() {
    ShowPopup();
    if (m_nShowDelay > 0) {
        // The timer has this popup as its context, so it never fires after the popup is destroyed.
        QTimer::singleShot(m_nShowDelay, this, &QWidget::close);
    }
}

void CNotifyPopup::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        CInfoPopup::mousePressEvent(event);
        return;
    }
    const POINT corner = GetPopupPos();
    m_dragOffset = QPoint(int(corner.x), int(corner.y)) - event->globalPosition().toPoint();
    m_bDragging = true;
    m_bMoved = false;
    event->accept();
}

void CNotifyPopup::mouseMoveEvent(QMouseEvent* event) {
    if (!m_bDragging) {
        CInfoPopup::mouseMoveEvent(event);
        return;
    }
    const QPoint corner = event->globalPosition().toPoint() + m_dragOffset;
    SetPopupPos(POINT{corner.x(), corner.y()});
    m_bMoved = true;
    event->accept();
}

void CNotifyPopup::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_bDragging || event->button() != Qt::LeftButton) {
        CInfoPopup::mouseReleaseEvent(event);
        return;
    }
    m_bDragging = false;
    event->accept();
    if (m_bMoved) {
        emit moved(this, GetPopupPos());
    }
}

void CNotifyPopup::closeEvent(QCloseEvent* event) {
    CInfoPopup::closeEvent(event);
    // Only an accepted close counts, and m_bClosed keeps any later close from emitting again.
    if (event->isAccepted() && !m_bClosed) {
        m_bClosed = true;
        emit closed(this);
    }
}
