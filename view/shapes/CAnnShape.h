// CAnnShape: the base of the annotation and measurement shapes drawn over an image: the part
// the view's painting calls. No class derives from it, so no stack item holds a shape.
//
// User-interface thread only.
#pragma once

class QPainter;
class QWidget;

class CAnnShape {
public:
    virtual ~CAnnShape() = default;

    // 1 when the shape is shown in view (a shape shown everywhere answers 1 for any view).
    virtual int IsVisibleInView(const QWidget* view) const = 0;
    // Display scale and the window position of the image's top-left corner.
    virtual void SetZoom(double zoom, int offsetX, int offsetY) = 0;
    // The view's mirror flag, rotation and displayed size.
    virtual void SetImageGeometry(int flip, int rotation, int width, int height) = 0;
    // Smaller label fonts for a small displayed image.
    virtual void SetSmallFont(int small) = 0;
    // Draws the shape with the geometry set above.
    virtual void Draw(QPainter* painter) = 0;
};
