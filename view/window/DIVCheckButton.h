// The view's stack-link button: a flat checkable picture button with a one-pixel frame that
// tells its check and hover states apart.
#pragma once

#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

// The frame colour for a check and hover state; nothing when no frame is drawn.
std::optional<QColor> DIVCheckButtonFrameColor(bool checked, bool hovered);

class DIVCheckButton : public QAbstractButton {
    Q_OBJECT
public:
    // Control id of the view's link button (also its tool tip's string id).
    static constexpr int kLinkButtonId = 60701;

    DIVCheckButton(int controlId, QWidget* parent);

    int ControlId() const { return m_controlId; }
    bool IsHovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_controlId;
    bool m_hovered = false;
    QPixmap m_normal;
    QPixmap m_checked;
};
