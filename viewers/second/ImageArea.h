// The second viewer's image area: the parent of its views, which tells its owner each time it
// gets a new size, so that the views are placed over it again.
#pragma once

#include <QWidget>
#include <functional>

class ImageArea : public QWidget {
public:
    // onResize runs on every size change (also the one a show delivers to a window laid out
    // while hidden).
    ImageArea(std::function<void()> onResize, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> m_onResize;
};
