// A one-line label that shows its text cut at its width with an ellipsis. It asks for the
// width of its text but takes any width down to the ellipsis alone, so a long text never
// widens the window it sits in.
#pragma once

#include <QLabel>

class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // The text as drawn: the whole text, or its start and "…" when it is wider than the label.
    QString ShownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextRect() const;
};
