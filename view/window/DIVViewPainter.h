// DIVViewPainter: draws a computed view layout onto any painter (the view's back buffer, a
// printer page, an image in the tests). It reads the layout and the view's rendered pictures
// and changes neither. User-interface thread (Qt's text drawing).
#pragma once

#include <memory>
#include <vector>

#include <QImage>
#include <QPoint>

class CAnnShape;
class DicomImage;
class QPainter;
struct DIVViewLayout;

// The rendered pictures of a view that a layout places.
struct DIVViewPicture {
    // The shown image rendered at its own size (zoom above 1) and the scaled copy rendered at
    // the displayed size (zoom 1 or below); scaledInUse tells which one is drawn.
    QImage full;
    QImage scaled;
    bool scaledInUse = false;
    // The visible part of the shown image during a window/level drag, drawn instead of the
    // image at cropPosition; null when none.
    QImage crop;
    QPoint cropPosition;
    // The shown image the magnifying glass enlarges; null when none.
    const DicomImage* shown = nullptr;
    // The annotation shapes to draw, their zoom and image geometry already set for the view.
    std::vector<std::shared_ptr<CAnnShape>> shapes;
};

class DIVViewPainter {
public:
    // Fills painter's whole client with the layout's background and draws everything of the
    // layout in the view's order: image, middle texts, legends, rulers, orientation letters,
    // reference lines, rubber band, annotations, active frame, magnifier, wheel indicator,
    // progress bars.
    static void Paint(QPainter& painter, const DIVViewLayout& layout,
                      const DIVViewPicture& picture);

private:
    // Where the image's own pixels cover everything under them (the unscaled picture); empty
    // when the background shows through or the image is stretched.
    static QRect OpaqueImageArea(const DIVViewLayout& layout, const DIVViewPicture& picture);
    static void DrawImage(QPainter& painter, const DIVViewLayout& layout,
                          const DIVViewPicture& picture);
    static void DrawLegends(QPainter& painter, const DIVViewLayout& layout);
    static void DrawRulers(QPainter& painter, const DIVViewLayout& layout);
    static void DrawAnnotations(QPainter& painter, const DIVViewLayout& layout,
                                const DIVViewPicture& picture);
    static void DrawMagnifier(QPainter& painter, const DIVViewLayout& layout,
                              const DIVViewPicture& picture);
};
