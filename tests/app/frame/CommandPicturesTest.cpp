// The pictures of the main window's and the second viewer's commands: on every toolbar button,
// beside the menu commands that have one, readable at 16 and 24 pixels, and the whole toolbar
// on the bar at the window's default size.
#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <set>

#include "app/frame/FrameCommands.h"
#include "tests/app/frame/FrameFixture.h"
#include "viewers/main/CChildView.h"
#include "viewers/second/CDlgAddViewer.h"

namespace {

// The commands whose menu items show a command image (main window, then second viewer).
constexpr UINT kMainImages[] = {32799, 32800, 32801, 32802, 32803, 32772,
                                32831, 32830, 32775, 32818, 32805};
constexpr UINT kSecondImages[] = {32853, 32854, 32855, 32856, 32857, 32860, 32863, 32867};

// The share of a picture's pixels that are drawn (not transparent).
double DrawnShare(const QIcon& icon, int size) {
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.size() != QSize(size, size)) {
        return 0.0;
    }
    int drawn = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            drawn += qAlpha(image.pixel(x, y)) > 0;
        }
    }
    return double(drawn) / (size * size);
}

void ExpectPicture(const QAction* action, UINT id) {
    SCOPED_TRACE(id);
    ASSERT_NE(action, nullptr);
    const QIcon icon = action->icon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(24, 24)));
    for (int size : {16, 24}) {
        EXPECT_GT(DrawnShare(icon, size), 0.1) << size;
    }
}

// Every command action of the menus of a menu bar, by id.
void CollectMenuCommands(const QList<QAction*>& actions, std::map<UINT, QAction*>& out) {
    for (QAction* action : actions) {
        if (QMenu* menu = action->menu()) {
            CollectMenuCommands(menu->actions(), out);
        } else if (!action->isSeparator()) {
            out[action->data().toUInt()] = action;
        }
    }
}

// Checks each button of bar: a picture, no text beside it, and on the bar (not in its
// overflow). The ids of the buttons in order.
std::vector<UINT> CheckToolbar(QToolBar* bar) {
    std::vector<UINT> ids;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        const UINT id = action->data().toUInt();
        ids.push_back(id);
        ExpectPicture(action, id);
        const auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        EXPECT_NE(button, nullptr) << id;
        if (button) {
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << id;
            EXPECT_TRUE(button->isVisible()) << id;
            EXPECT_TRUE(bar->rect().contains(button->geometry())) << id;
        }
    }
    const auto* overflow = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
    EXPECT_TRUE(overflow == nullptr || !overflow->isVisible());
    return ids;
}

// No two of the commands show the same picture.
void ExpectDistinctPictures(const std::vector<QAction*>& actions) {
    std::set<QByteArray> seen;
    for (const QAction* action : actions) {
        const QImage image = action->icon().pixmap(16, 16).toImage();
        const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()),
                               image.sizeInBytes());
        EXPECT_TRUE(seen.insert(bytes).second) << action->data().toUInt();
    }
}

TEST_F(FrameTest, EveryToolbarButtonAndImagedMenuCommandShowsItsPicture) {
    MakeFrame();
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    ASSERT_EQ(ShownFrame(*m_frame).width(), 1280); // the monitor's width, frame included

    const std::vector<UINT> shown = CheckToolbar(m_frame->ToolBar());
    std::vector<UINT> registry;
    for (UINT id : MainToolbarIds()) {
        if (id != 0) {
            registry.push_back(id);
        }
    }
    EXPECT_EQ(shown, registry);
    EXPECT_EQ(m_frame->ToolBar()->iconSize(), QSize(16, 16));

    std::map<UINT, QAction*> menu;
    CollectMenuCommands(m_frame->menuBar()->actions(), menu);
    for (UINT id : registry) {
        if (menu.contains(id)) {
            ExpectPicture(menu[id], id);
        }
    }
    for (UINT id : kMainImages) {
        ASSERT_TRUE(menu.contains(id)) << id;
        ExpectPicture(menu[id], id);
    }
    std::vector<QAction*> distinct;
    for (UINT id : registry) {
        distinct.push_back(m_frame->Action(id));
    }
    for (UINT id : kMainImages) {
        distinct.push_back(m_frame->Action(id));
    }
    ExpectDistinctPictures(distinct);
}

TEST_F(FrameTest, SecondViewerButtonsAndImagedMenuCommandsShowTheirPictures) {
    MakeFrame();
    CDlgAddViewer* viewer = m_frame->SecondViewer();
    ASSERT_NE(viewer, nullptr);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));

    auto* bar = viewer->findChild<QToolBar*>("Standard 2");
    ASSERT_NE(bar, nullptr);
    const std::vector<UINT> shown = CheckToolbar(bar);
    EXPECT_EQ(shown.size(), 15u);
    EXPECT_EQ(bar->iconSize(), QSize(16, 16));

    std::map<UINT, QAction*> menu;
    CollectMenuCommands(viewer->menuBar()->actions(), menu);
    for (UINT id : kSecondImages) {
        ASSERT_TRUE(menu.contains(id)) << id;
        ExpectPicture(menu[id], id);
    }
    // The same command shows the same picture in both windows.
    const std::pair<UINT, UINT> twins[] = {{32841, 32795}, {32845, 32798}, {32853, 32799},
                                           {32860, 32831}, {32862, 32774}, {32867, 32805}};
    for (const auto& [second, main] : twins) {
        EXPECT_EQ(viewer->Action(second)->icon().pixmap(16, 16).toImage(),
                  m_frame->Action(main)->icon().pixmap(16, 16).toImage())
            << second;
    }
}

TEST_F(FrameTest, BothWindowsShowTheProgramIcon) {
    MakeFrame();
    for (const QWidget* window :
         {static_cast<QWidget*>(m_frame.get()), static_cast<QWidget*>(m_frame->SecondViewer())}) {
        const QIcon icon = window->windowIcon();
        ASSERT_FALSE(icon.isNull());
        for (int size : {16, 32, 48}) {
            EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
            EXPECT_GT(DrawnShare(icon, size), 0.3) << size;
        }
    }
}

} // namespace
