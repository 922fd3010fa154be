// Placing and painting the shown image of CDicomImageView, plainly: the image fitted to the
// window with the view's window and polarity, and the message or error text in the middle.
#include <algorithm>
#include <mutex>

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "platform/QtColor.h"
#include "platform/QtText.h"
#include "view/DIVModule.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVPlainRendering.h"

void CDicomImageView::PrepareDisplayImage(DIVStackItem*) {
    DicomImage* shown = m_pShownImage.get();
    if (!shown) {
        m_displayImage = QImage();
        return;
    }
    const int columns = static_cast<int>(shown->getWidth());
    const int rows = static_cast<int>(shown->getHeight());
    if (columns <= 0 || rows <= 0) {
        m_displayImage = QImage();
        return;
    }
    if (m_settings.width != 0 && m_settings.height != 0) {
        // Placed before: the zoom stays.
        m_settings.width = static_cast<int>(columns * m_settings.zoom);
        m_settings.height = static_cast<int>(rows * m_settings.zoom);
    } else {
        const int spaceWidth = width() - 2 * m_nFitMargin;
        const int spaceHeight = height() - 2 * m_nFitMargin;
        double zoom = 1.0;
        if (spaceWidth > 0 && spaceHeight > 0) {
            zoom = std::min(static_cast<double>(spaceWidth) / columns,
                            static_cast<double>(spaceHeight) / rows);
        }
        if (zoom >= 1.0) {
            zoom = 1.0;
            m_settings.width = columns;
            m_settings.height = rows;
            m_nKeepVisibleSize = columns;
        } else {
            m_settings.width = static_cast<int>(columns * zoom);
            m_settings.height = static_cast<int>(rows * zoom);
        }
        m_settings.zoom = zoom;
        m_settings.centerX = width() / 2;
        m_settings.centerY = height() / 2;
        if (shown->isMonochrome()) {
            double center = 0.0;
            double windowWidth = 0.0;
            if (shown->getWindow(center, windowWidth)) {
                m_settings.windowCenter = center;
                m_settings.windowWidth = windowWidth;
            }
        } else {
            m_settings.windowCenter = 127.0;
            m_settings.windowWidth = 256.0;
        }
        m_settings.inverted = shown->getPolarity() == EPP_Reverse ? 1 : 0;
    }
    m_settings.left = m_settings.centerX - m_settings.width / 2;
    m_settings.top = m_settings.centerY - m_settings.height / 2;
    if (shown->isMonochrome() && m_settings.windowWidth >= 1.0) {
        shown->setWindow(m_settings.windowCenter, m_settings.windowWidth);
    }
    const EP_Polarity wanted = m_settings.inverted ? EPP_Reverse : EPP_Normal;
    if (shown->getPolarity() != wanted) {
        shown->setPolarity(wanted);
    }
    // Kept in the window's own format, so that painting only copies it.
    m_displayImage = DIVRenderPlainImage(*shown).convertToFormat(QImage::Format_RGB32);
}

void CDicomImageView::paintEvent(QPaintEvent*) {
    m_nBackBufferWidth = width();
    m_nBackBufferHeight = height();
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(m_crBackground));
    if (!m_displayImage.isNull() && m_settings.width > 0 && m_settings.height > 0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(
            QRect(m_settings.left, m_settings.top, m_settings.width, m_settings.height),
            m_displayImage);
    }
    const int count = m_stack.GetItemCount();
    if (count >= 1 && count >= m_stack.m_nExpectedCount) {
        if (const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem()) {
            m_strError = item->GetErrorText();
        }
    }
    const CString& text = !m_strError.IsEmpty() ? m_strError : count > 1 ? CString() : m_strMessage;
    if (!text.IsEmpty()) {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(height() < 400 || width() < 400 ? 12 : 16);
        painter.setFont(font);
        const QRect area(0, height() / 2 - font.pixelSize(), width(),
                         height() - (height() / 2 - font.pixelSize()));
        const QRect bounds =
            painter.boundingRect(area, Qt::AlignHCenter | Qt::AlignTop, ToQString(text));
        painter.fillRect(bounds, Qt::black);
        painter.setPen(QColor(180, 180, 180));
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop, ToQString(text));
    }
}

void CDicomImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_pShownImage && m_nBackBufferWidth > 0 && m_nBackBufferHeight > 0) {
        // The image centre keeps its relative place in the window.
        m_settings.centerX = width() * m_settings.centerX / m_nBackBufferWidth;
        m_settings.centerY = height() * m_settings.centerY / m_nBackBufferHeight;
        m_settings.left = m_settings.centerX - m_settings.width / 2;
        m_settings.top = m_settings.centerY - m_settings.height / 2;
    }
    m_nBackBufferWidth = width();
    m_nBackBufferHeight = height();
    Redraw();
}
