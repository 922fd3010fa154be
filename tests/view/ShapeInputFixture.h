// A shown view with one image, driven by Qt mouse and key events, for the tests of drawing and
// editing shapes with the mouse and of the tools' processors.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include "StackFixtures.h"
#include "ViewFixture.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/DIVSyncEvent.h"
#include "view/shapes/CAnnShape.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/DIVPopupMenu.h"

class ShapeInputFixture : public ViewFixture {
protected:
    // Loads the file as the view's one image.
    void Load(const std::string& path) {
        LoadOne(path);
        ASSERT_NE(Window().ShownImage(), nullptr);
        Window().Activate();
    }
    // A 64 x 64 CT image with rescale slope 2 and intercept -5.
    void LoadSmallCt() {
        const std::string path = testenv::MakeTempDir("shapeinput") + "/ct64.dcm";
        stackfix::ImageRecipe recipe;
        recipe.rows = recipe.columns = 64;
        recipe.edit = [](DcmDataset& d) {
            d.putAndInsertString(DCM_RescaleSlope, "2");
            d.putAndInsertString(DCM_RescaleIntercept, "-5");
        };
        stackfix::WriteImage(path, recipe);
        Load(path);
    }

    // Selects a tool as its command does: it is also the tool a finished shape returns to.
    void SelectTool(int mode) {
        Window().Input().SetLastNavigationMode(static_cast<DIVMouseMode>(mode));
        Window().SetMouseMode(static_cast<DIVMouseMode>(mode), FALSE);
    }
    static std::vector<std::pair<float, float>> PointsOf(const CAnnShape& shape) {
        std::vector<std::pair<float, float>> points;
        for (const DIVPointF& p : shape.GetPoints()) {
            points.emplace_back(p.x, p.y);
        }
        return points;
    }

    std::shared_ptr<DIVStackItem> Item() { return Window().Stack().GetCurrentItem(); }
    // An unsaved line of two image points on the shown image, with the hit-test paths of a
    // drawing.
    std::shared_ptr<CAnnShapePolyline> PlaceLine(const std::vector<float>& coords) {
        const auto line = CAnnShapePolyline::ConstructFromPoints(2, coords, Item(), "");
        line->SetModified(1);
        Window().AppendShape(Item(), line);
        Window().repaint();
        return line;
    }
    DIVAnnShapeList Shapes() {
        std::lock_guard lock(g_FrameLock);
        return Item()->m_annShapes;
    }
    void ClearShapes() {
        std::lock_guard lock(g_FrameLock);
        Item()->m_annShapes.clear();
    }
    // The window point of an image pixel.
    QPoint At(float x, float y) {
        const DIVPointF p = Window().ImageToView(nullptr, x, y);
        return {static_cast<int>(p.x), static_cast<int>(p.y)};
    }
    QPoint Middle() {
        const DIVViewSettings& s = Window().State().settings;
        return {s.left + s.width / 2, s.top + s.height / 2};
    }

    void Send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint p) {
        QMouseEvent event(type, QPointF(p), QPointF(Window().mapToGlobal(p)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&Window(), &event);
    }
    void Press(QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        Send(QEvent::MouseButtonPress, button, button, p);
    }
    void Release(QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        Send(QEvent::MouseButtonRelease, button, Qt::NoButton, p);
    }
    void Move(QPoint p, Qt::MouseButtons held = Qt::NoButton) {
        Send(QEvent::MouseMove, Qt::NoButton, held, p);
    }
    void Click(QPoint p) {
        Press(p);
        Release(p);
    }
    // A click after the pointer came there (a move drops the hover of the last shape placed).
    void MoveClick(QPoint p) {
        Move(p);
        Click(p);
    }
    // The second press of a double click arrives as the double-click event.
    void DoubleClick(QPoint p) {
        Send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, p);
        Release(p);
    }
    // A right click at p that chooses the item of command id from the view's menu; false when
    // the menu did not open or had no such item.
    bool ChooseFromMenu(QPoint p, UINT id) {
        bool chosen = false;
        const DIVScopedPopupMenuHandler menus([id, &chosen](QMenu& menu, QPoint) {
            QAction* action = MenuAction(menu, id);
            chosen = action != nullptr;
            return action;
        });
        Press(p, Qt::RightButton);
        Release(p, Qt::RightButton);
        return chosen;
    }
    static QAction* MenuAction(const QMenu& menu, UINT id) {
        for (QAction* action : menu.actions()) {
            if (const QMenu* sub = action->menu()) {
                if (QAction* found = MenuAction(*sub, id)) {
                    return found;
                }
            } else if (!action->isSeparator() && action->data().toUInt() == id) {
                return action;
            }
        }
        return nullptr;
    }
    void Key(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&Window(), &event);
    }
    // The modes of the kind-2 reports since the container was reset.
    std::vector<int> ReportedModes() const {
        std::vector<int> modes;
        for (const auto& call : container.CallsOf("SynchronizeViews")) {
            if (call.event->kind == DIVSyncEvent::kMouseMode) {
                modes.push_back(call.event->mode);
            }
        }
        return modes;
    }
};
