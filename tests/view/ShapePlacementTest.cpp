// Where shapes stand on the image in turned and mirrored views: a stored point is drawn on its
// pixel, a click is stored on the pixel under the mouse and keeps it when the view turns back,
// and the tools that read pixels read the one under the mouse. The oracle of where a pixel is
// shown is DIVImageToView, which the rendering tests hold against DCMTK's own pixel operations.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ShapeFixtures.h"
#include "view/DIVViewSettings.h"
#include "view/render/DIVDisplayGeometry.h"
#include "view/shapes/CAnnMeasureValue.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/stack/DIVStackItem.h"

namespace {

constexpr int kColumns = 7;
constexpr int kRows = 5;

std::vector<DIVDisplayOrientation> ViewOrientations() {
    std::vector<DIVDisplayOrientation> all;
    for (int flip = 0; flip < 2; ++flip) {
        for (int rotation = 0; rotation < 4; ++rotation) {
            all.push_back({0, 0, flip, rotation});
        }
    }
    return all;
}

// Every state turn and flip with every view flip and turn: 64 orientations.
std::vector<DIVDisplayOrientation> StateAndViewOrientations() {
    std::vector<DIVDisplayOrientation> all;
    for (int stateRotation = 0; stateRotation < 4; ++stateRotation) {
        for (int stateFlip = 0; stateFlip < 2; ++stateFlip) {
            for (DIVDisplayOrientation o : ViewOrientations()) {
                o.stateRotation = stateRotation;
                o.stateFlip = stateFlip;
                all.push_back(o);
            }
        }
    }
    return all;
}

// The view settings that show the image with orientation o at zoom, its top-left at (13, 9).
DIVViewSettings ViewOf(const DIVDisplayOrientation& o, double zoom) {
    return shapefix::ViewOf(o, kColumns, kRows, zoom, 13, 9);
}

// The window square that shows pixel (i, j): its top-left corner.
DIVPointF ShownAt(const DIVDisplayOrientation& o, double zoom, int i, int j) {
    const DIVImageMapping mapping{kColumns, kRows, o, zoom, 13.0, 9.0};
    return DIVImageToView(mapping, static_cast<float>(i), static_cast<float>(j));
}

std::shared_ptr<DIVStackItem> ImageItem(int (*value)(int x, int y)) {
    shapefix::ImageSpec spec = shapefix::Sized(kColumns, kRows);
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            spec.values.push_back(value(x, y));
        }
    }
    return shapefix::MakeItem(spec);
}

TEST(ShapePlacement, AStoredPointIsDrawnOnItsPixelInEveryOrientation) {
    const std::shared_ptr<DIVStackItem> item = shapefix::MakeItem(shapefix::Sized(7, 5));
    std::shared_ptr<CAnnShapePolyline> shape =
        CAnnShapePolyline::ConstructFromPoints(1, {0.5f, 0.5f}, item, "");
    int cases = 0;
    for (const DIVDisplayOrientation& o : StateAndViewOrientations()) {
        const double zoom = 4.0;
        const DIVViewSettings settings = ViewOf(o, zoom);
        shape->SetDisplayTransformValues(o.stateRotation, o.stateFlip != 0);
        shape->SetViewGeometry(&settings);
        for (int j = 0; j < kRows; ++j) {
            for (int i = 0; i < kColumns; ++i) {
                // The pixel's centre is drawn at the centre of the square showing it.
                const DIVPointF square = ShownAt(o, zoom, i, j);
                const QPointF drawn = shape->ImageToView(i + 0.5f, j + 0.5f);
                EXPECT_EQ(drawn, QPointF(square.x + 2.0, square.y + 2.0))
                    << shapefix::Describe(o) << " pixel " << i << "," << j;
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 64 * kColumns * kRows);
}

TEST(ShapePlacement, AClickIsStoredOnThePixelUnderTheMouseAndKeepsItWhenTheViewTurnsBack) {
    const std::shared_ptr<DIVStackItem> item = shapefix::MakeItem(shapefix::Sized(7, 5));
    const DIVDisplayOrientation upright;
    for (const DIVDisplayOrientation& o : ViewOrientations()) {
        for (const double zoom : {1.0, 4.0}) {
            const DIVViewSettings turned = ViewOf(o, zoom);
            const DIVViewSettings plain = ViewOf(upright, zoom);
            auto shape = std::make_shared<CAnnShapePolyline>(item, &turned, "", 0, 0);
            for (int j = 0; j < kRows; ++j) {
                for (int i = 0; i < kColumns; ++i) {
                    SCOPED_TRACE(testing::Message()
                                 << "view " << o.viewRotation << "/" << o.viewFlip << " zoom "
                                 << zoom << " pixel " << i << "," << j);
                    // Every window pixel of the square that shows (i, j).
                    const DIVPointF square = ShownAt(o, zoom, i, j);
                    const int side = static_cast<int>(zoom);
                    for (int dy = 0; dy < side; ++dy) {
                        for (int dx = 0; dx < side; ++dx) {
                            const int x = static_cast<int>(square.x) + dx;
                            const int y = static_cast<int>(square.y) + dy;
                            shape->SetViewGeometry(&turned);
                            const QPointF centre = shape->ViewPixelToImage(x, y);
                            EXPECT_EQ(std::floor(centre.x()), i);
                            EXPECT_EQ(std::floor(centre.y()), j);
                            // The mouse's own point is drawn where it was placed.
                            shape->AddPointAtView(x, y);
                            const QPointF stored = shape->GetPoint(shape->GetPointCount() - 1);
                            EXPECT_EQ(shape->ImageToView(static_cast<float>(stored.x()),
                                                         static_cast<float>(stored.y())),
                                      QPointF(x, y));
                            // Turned back, the pixel's centre is still inside the pixel's square.
                            shape->SetViewGeometry(&plain);
                            const DIVPointF back = ShownAt(upright, zoom, i, j);
                            const QPointF again = shape->ImageToView(
                                static_cast<float>(centre.x()), static_cast<float>(centre.y()));
                            EXPECT_GT(again.x(), back.x);
                            EXPECT_LT(again.x(), back.x + zoom);
                            EXPECT_GT(again.y(), back.y);
                            EXPECT_LT(again.y(), back.y + zoom);
                        }
                    }
                }
            }
        }
    }
}

TEST(ShapePlacement, TheValueToolAndTheWandReadThePixelUnderTheMouseInEveryOrientation) {
    // Every pixel distinct, a plane: the 3 x 3 mean around an inner pixel (the centre of the
    // wand's band) is the pixel's own value.
    const std::shared_ptr<DIVStackItem> graded =
        ImageItem([](int x, int y) { return 10 * y + x + 1; });
    for (const DIVDisplayOrientation& o : ViewOrientations()) {
        for (const double zoom : {1.0, 3.0}) {
            const DIVViewSettings settings = ViewOf(o, zoom);
            const int side = static_cast<int>(zoom);
            for (int j = 0; j < kRows; ++j) {
                for (int i = 0; i < kColumns; ++i) {
                    const DIVPointF square = ShownAt(o, zoom, i, j);
                    for (int d = 0; d < side; ++d) {
                        SCOPED_TRACE(testing::Message()
                                     << "view " << o.viewRotation << "/" << o.viewFlip << " zoom "
                                     << zoom << " pixel " << i << "," << j << " offset " << d);
                        const int x = static_cast<int>(square.x) + d;
                        const int y = static_cast<int>(square.y) + side - 1 - d;
                        CAnnMeasureValue value(graded, &settings, "", x, y);
                        CString expected;
                        expected.Format("HU = [%d]", 10 * j + i + 1);
                        EXPECT_EQ(value.GetLabelText(), expected);
                        if (i > 0 && j > 0 && i + 1 < kColumns && j + 1 < kRows) {
                            const CMagicWand wand(graded, &settings, "", x, y);
                            EXPECT_EQ((wand.GetBandLow() + wand.GetBandHigh()) / 2.0,
                                      10 * j + i + 1);
                        }
                    }
                }
            }
        }
    }
}

// Where a direction of the image (an image axis) shows on screen when the image is mirrored
// by flip and then turned clockwise by rotation quarters.
QPointF Turned(QPointF direction, int flip, int rotation) {
    QPointF d(flip ? -direction.x() : direction.x(), direction.y());
    for (int k = 0; k < rotation; ++k) {
        d = QPointF(-d.y(), d.x());
    }
    return d;
}

TEST(ShapePlacement, TheScreenOrientationOfStateAndViewAgreesWithThePointMapping) {
    const std::shared_ptr<DIVStackItem> item = shapefix::MakeItem(shapefix::Sized(7, 5));
    int cases = 0;
    for (const DIVDisplayOrientation& o : StateAndViewOrientations()) {
        item->SetShownStateTransform(o.stateRotation, o.stateFlip);
        const DIVViewSettings settings = ViewOf(o, 3.0);
        const std::shared_ptr<CAnnShapePolyline> shape =
            CAnnShapePolyline::ConstructFromPoints(1, {0.5f, 0.5f}, item, "");
        shape->SetViewGeometry(&settings);
        const DIVScreenOrientation screen = shape->ScreenOrientation();
        const DIVScreenOrientation combined = DIVCombineScreenOrientation(o);
        EXPECT_EQ(screen.flip, combined.flip) << shapefix::Describe(o);
        EXPECT_EQ(screen.rotation, combined.rotation) << shapefix::Describe(o);
        // Each image axis shows on screen where one mirror and one turn put it.
        const QPointF origin = shape->ImageToView(2.0f, 1.0f);
        const QPointF alongX = shape->ImageToView(3.0f, 1.0f) - origin;
        const QPointF alongY = shape->ImageToView(2.0f, 2.0f) - origin;
        EXPECT_EQ(alongX, Turned({3.0, 0.0}, screen.flip, screen.rotation))
            << shapefix::Describe(o);
        EXPECT_EQ(alongY, Turned({0.0, 3.0}, screen.flip, screen.rotation))
            << shapefix::Describe(o);
        ++cases;
    }
    EXPECT_EQ(cases, 64);
    for (const shapefix::StateAndView& pair : shapefix::kStateAndViewOrientations) {
        const DIVScreenOrientation screen = DIVCombineScreenOrientation(pair.display);
        EXPECT_EQ(screen.flip, pair.screenFlip) << shapefix::Describe(pair.display);
        EXPECT_EQ(screen.rotation, pair.screenRotation) << shapefix::Describe(pair.display);
    }
}

} // namespace
