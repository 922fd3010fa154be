/*
 * Runs the owner's callback after the base widget has handled each resize; an empty callback is
 * skipped.
 */
#include "ImageArea.h"

#include <utility>

ImageArea::ImageArea(std::function<void()> onResize, QWidget* parent)
    : QWidget(parent), m_onResize(std::move(onResize)) {}

void ImageArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_onResize) {
        m_onResize();
    }
}
