// CAnnShapePolygon: a closed outline drawn point by point (straight or as a smooth curve) that
// measures what it encloses: area, perimeter and, on monochrome images, the mean and deviation
// of the values inside, shown as a movable label at its centre. CAnnShapeEllipse: the same
// measurement on an ellipse dragged out as a box and reshaped by its four side handles.
//
// User-interface thread only.
#pragma once

#include <vector>

#include "view/shapes/CAnnShapePolyline.h"
#include "view/shapes/DIVShapeGraphics.h"

class CAnnShapePolygon : public CAnnShapePolyline {
public:
    // Two points at the view position, the second active; the area in square centimetres
    // with a calibration or a header spacing, in square pixels otherwise.
    CAnnShapePolygon(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                     const CString& layerName, int viewX, int viewY);

    // The label text: empty with fewer than 3 points or while drawing; area and perimeter;
    // density lines on a monochrome image when the outline covers at least one pixel.
    void UpdateMeasurement() override;
    // The label box (hit part 4, active point -2), then the base's parts, then the rim of the
    // outline (hit part 6).
    bool HitTestPart(float x, float y, int* index) override;
    // With the label active (-2) only the label moves.
    void Offset(int dx, int dy) override;
    // The flattened outline as one closed POLYLINE, then the label as a text object.
    void WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) override;
    // The spacing and unit of an ultrasound region's calibration; the area unit becomes "sq."
    // and the unit, with the area factor 1.
    void SetCalibration(double x, double y, const CString& unit) override;
    // A calibrated spacing in millimetres: the polyline's, with the area in "sq.cm" (factor
    // 0.01), as for a shape made on a calibrated image.
    void SetPixelSpacing(double x, double y) override;
    // The base shape's ultrasound-region test (a polyline accepts every move).
    bool IsWithinUSRegion(int x, int y, int startX, int startY, int grabX,
                          int grabY) const override;
    // The label box centred on the shape's centre moved by the label offset.
    void LayoutLabel(const std::vector<QPointF>& points) override;

    // The outline in image coordinates: the polygon of the points, or the closed curve
    // through them when curved.
    virtual QPainterPath BuildImagePath() const;
    // The outline flattened to one polygon of image points, without a repeated first point.
    std::vector<QPointF> FlattenedOutline() const;
    // Area (squared spacing units) and perimeter of the flattened outline.
    void ComputeAreaAndPerimeter(const std::vector<QPointF>& outline, double* area,
                                 double* perimeter) const;
    // Mean and population deviation of the values of the covered pixels; false (both 0)
    // without an image or when no pixel is covered.
    bool ComputeDensity(const std::vector<DIVScanSpan>& spans, double* mean,
                        double* deviation) const;
    // The values of the covered pixels, row by row. Each span is clamped so that it ends at
    // the last row or column at most, which therefore never counts.
    std::vector<float> CollectPixelValues(const std::vector<DIVScanSpan>& spans) const;

    const CString& GetAreaUnit() const { return m_strAreaUnit; }
    double GetAreaFactor() const { return m_dAreaFactor; }
    QPointF GetLabelOffset() const { return m_labelOffset; }

protected:
    void DrawSelected(QPainter& painter) override;
    void DrawNormal(QPainter& painter) override;

    CString m_strAreaUnit;
    double m_dAreaFactor = 1.0;
};

class CAnnShapeEllipse : public CAnnShapePolygon {
public:
    // Sixteen points at the view position, drawing, active point 17 (the corner opposite the
    // click follows the mouse).
    CAnnShapeEllipse(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                     const CString& layerName, int viewX, int viewY);

    // Active point below 17 drags that side handle, 17 or more the box corner; then measures.
    void TrackPoint(int x, int y) override;
    const QPainterPath& BuildPaths() override;
    // The centre of the covered pixels of the unflattened curves.
    void ComputeCenter() override;
    QPainterPath BuildImagePath() const override;

    // The ellipse inside the box from point 12 to (x, y), image coordinates.
    void DragCorner(float x, float y);
    // Moves the active side handle to (x, y) and the other points in proportion; the opposite
    // side stays. Nothing for an active point outside 0 to 11.
    void DragSide(float x, float y);

protected:
    void DrawSelected(QPainter& painter) override;
    void DrawNormal(QPainter& painter) override;

private:
    // The closed chain of the four quarter arcs through the given 12 or more points.
    static QPainterPath CurvePath(const std::vector<QPointF>& points);
};
