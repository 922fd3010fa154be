// The second viewer as the user sees it, with the module's own views: the views tile the image
// area on the first show, after resizes and in every layout; an image opened into it, also
// while it is hidden, is fitted to the view it is shown in; a long caption is cut, not let
// widen the window; the status panes show their markup on a face their colours read on, a
// command's prompt shows in the text pane with the other panes in place, and the Navigation
// menu shows its keys beside its items; a text being typed or a shape being drawn in one of its
// views keeps Enter and Escape, which otherwise hide the window, and a shape being drawn ends
// when the window hides.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegion>
#include <QStatusBar>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "model/CPatientList.h"
#include "sources/cache/CFilesHandler.h"
#include "support/controls/ElidedLabel.h"
#include "tests/common/StatusBarReads.h"
#include "tests/common/StatusPrompts.h"
#include "tests/common/TestEnvironment.h"
#include "tests/viewers/RecordingFrame.h"
#include "tests/viewers/StudyBuilders.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"
#include "viewers/CAppSettings.h"
#include "viewers/PaneMarkup.h"
#include "viewers/ProgramNames.h"
#include "viewers/second/CDlgAddViewer.h"
#include "viewers/thumbs/CDicomThumbnailsWnd.h"

namespace {

QRect ToQRect(const RECT& r) {
    return QRect(int(r.left), int(r.top), int(r.Width()), int(r.Height()));
}

// What the menu's style is given to draw action with: its text, a key hint after a tab, and the
// width kept for the hints.
QStyleOptionMenuItem MenuItemOption(const QMenu& menu, const QAction* action) {
    struct Open : QMenu {
        using QMenu::initStyleOption;
    };
    void (QMenu::*init)(QStyleOptionMenuItem*, const QAction*) const = &Open::initStyleOption;
    QStyleOptionMenuItem option;
    (menu.*init)(&option, action);
    return option;
}

class SecondViewerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // One study of one series holding pydicom's CT_small.dcm (128 x 128).
        std::vector<CQNDocument> documents{
            MakeDocument("CT.1.1", "CT.1", testenv::PydicomFile("CT_small.dcm"))};
        std::vector<CQNSeries> series;
        series.push_back(MakeSeries("CT.1", "CT", "CT", std::move(documents)));
        AddStudy(m_list, "P1", MakeStudy("CT", "1.2.CT", std::move(series)));
    }
    void TearDown() override {
        m_viewer.reset();
        QApplication::processEvents();
    }

    // Made and placed as the main frame does: hidden, given its rectangle and its layout.
    void MakeViewer(int layout, const QRect& geometry) {
        m_viewer = std::make_unique<CDlgAddViewer>(&m_main, &m_list, &m_settings, &m_index);
        m_viewer->setGeometry(geometry);
        m_viewer->m_nLayout = layout;
        m_viewer->ApplyLayout();
        m_viewer->RecalcLayout();
    }
    void Show() {
        m_viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_viewer.get()));
        QApplication::processEvents();
    }
    // The image area in screen coordinates.
    QRect AreaOnScreen() const {
        const QWidget* area = m_viewer->ImageAreaWidget();
        return QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
    }
    // The rectangle of view i's image window on screen.
    QRect ViewOnScreen(int i) const {
        RECT rect{};
        EXPECT_TRUE(m_viewer->GetView(i)->GetWindowRect(&rect));
        return ToQRect(rect);
    }

    // The first count views are shown, inside the area and apart from each other, and leave
    // of it only the dividing lines (at most two pixels wide) between them; the others are
    // hidden.
    void ExpectViewsTileTheArea(int count) {
        SCOPED_TRACE(::testing::Message()
                     << count << " views in " << m_viewer->width() << " x " << m_viewer->height());
        const QRect area = AreaOnScreen();
        ASSERT_GE(m_viewer->GetViewCount(), count);
        // The area lies between the thumbnail strip and the status bar, across the window.
        const QWidget* strip = m_viewer->Thumbnails();
        EXPECT_GE(area.top(), strip->mapToGlobal(QPoint(0, strip->height())).y());
        EXPECT_LE(area.bottom(), m_viewer->statusBar()->mapToGlobal(QPoint(0, 0)).y());
        EXPECT_EQ(area.width(), m_viewer->centralWidget()->width());
        EXPECT_GT(area.height(), m_viewer->height() / 3);

        QRegion covered;
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(m_viewer->GetView(i)->IsWindowVisible());
            const QRect view = ViewOnScreen(i);
            EXPECT_TRUE(area.contains(view));
            EXPECT_FALSE(covered.intersects(view));
            covered += view;
        }
        EXPECT_EQ(covered.boundingRect(), area);
        for (const QRect& left : (QRegion(area) - covered)) {
            EXPECT_LE(std::min(left.width(), left.height()), 2);
        }
        for (int i = count; i < m_viewer->GetViewCount(); ++i) {
            EXPECT_FALSE(m_viewer->GetView(i)->IsWindowVisible()) << i;
        }
    }

    // Opens the study and waits until the first view has placed its image.
    void OpenStudy() {
        ASSERT_EQ(m_viewer->OpenItemInView("CT", "", false), 1);
        IDicomImageView* view = m_viewer->GetView(0);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !view->IsEmpty() && view->GetViewSettings()->width > 0; }, 60000));
    }

    CPatientList m_list;
    CAppSettings m_settings;
    CFilesHandler m_index;
    RecordingFrame m_main;
    std::unique_ptr<CDlgAddViewer> m_viewer;
};

TEST_F(SecondViewerWindow, ViewsTileTheImageAreaOnShowAfterResizesAndInEveryLayout) {
    MakeViewer(1, QRect(100, 80, 700, 520));
    Show();
    ExpectViewsTileTheArea(2);
    for (const QSize size : {QSize(900, 700), QSize(640, 480), QSize(1100, 760)}) {
        m_viewer->resize(size);
        QApplication::processEvents();
        ExpectViewsTileTheArea(2);
    }
    const struct {
        UINT command;
        int views;
    } layouts[] = {{addvw_cmd::kLayout4x4, 16}, {addvw_cmd::kSingleView, 1},
                   {addvw_cmd::kLayout2x2, 4},  {addvw_cmd::kLayout3x2, 6},
                   {addvw_cmd::kDoubleView, 2}, {addvw_cmd::kLayout4x4, 16}};
    for (const auto& layout : layouts) {
        ASSERT_TRUE(m_viewer->OnCommand(layout.command));
        QApplication::processEvents();
        ExpectViewsTileTheArea(layout.views);
        m_viewer->resize(m_viewer->size() - QSize(37, 23));
        QApplication::processEvents();
        ExpectViewsTileTheArea(layout.views);
    }
    // Hidden, resized and shown again.
    m_viewer->HideViewerWindow();
    m_viewer->resize(820, 640);
    m_viewer->show();
    m_viewer->m_bHidden = false;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_viewer.get()));
    QApplication::processEvents();
    ExpectViewsTileTheArea(16);
}

TEST_F(SecondViewerWindow, AnOpenedImageFitsTheViewItIsShownIn) {
    const struct {
        const char* name;
        int layout;
        bool openWhileHidden;
    } cases[] = {
        // The main frame fills the hidden viewer; Second Monitor shows it later.
        {"double view, opened while hidden", 1, true},
        {"4x4, opened while hidden", 4, true},
        {"4x4, opened when shown", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeViewer(c.layout, QRect(60, 40, 640, 480));
        if (!c.openWhileHidden) {
            Show();
        }
        OpenStudy();
        Show();
        const QRect view = ViewOnScreen(0);
        // Fitted inside a margin of six pixels, never enlarged above its own size.
        const double fit = std::min(1.0, (std::min(view.width(), view.height()) - 2 * 6) / 128.0);
        EXPECT_NEAR(m_viewer->GetView(0)->GetViewSettings()->zoom, fit, 1.0 / 128);
        m_viewer.reset();
    }
}

TEST_F(SecondViewerWindow, ALongCaptionIsCutNotLetWidenTheWindow) {
    MakeViewer(1, QRect(489, 100, 620, 440));
    Show();
    const QRect before = m_viewer->geometry();
    std::string patient = "DOE^JOHN^LONG PATIENT NAME";
    for (int i = 0; i < 12; ++i) {
        patient += " | 1955-01-01 M  Study Description Of A Long Examination";
    }
    m_viewer->SetCaptionText(CString(patient));
    QApplication::processEvents();
    m_viewer->ApplyLayout();
    QApplication::processEvents();
    EXPECT_EQ(m_viewer->geometry(), before);
    EXPECT_LE(m_viewer->minimumSizeHint().width(), before.width());
    ElidedLabel* caption = m_viewer->CaptionLabel();
    EXPECT_EQ(caption->text().toStdString(), patient);
    EXPECT_LE(caption->mapTo(m_viewer.get(), QPoint(caption->width(), 0)).x(), m_viewer->width());
    const QString shown = caption->ShownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(QString::fromStdString(patient).startsWith(shown.chopped(1)));
    EXPECT_LE(caption->fontMetrics().horizontalAdvance(shown), caption->contentsRect().width());
    // A short one is shown whole.
    m_viewer->SetCaptionText("DOE^JOHN");
    EXPECT_EQ(caption->ShownText().toStdString(), "DOE^JOHN");
}

TEST_F(SecondViewerWindow, StatusPanesShowTheirMarkupInColoursThatRead) {
    MakeViewer(0, QRect(100, 80, 900, 600));
    Show();
    m_viewer->SetExtraInfoText("Loaded");
    m_viewer->SetImageInfoText("CT 1/1 <b>x</b>");
    // The maker's name and " Software" apart by a blank and five tabs.
    EXPECT_EQ(
        m_viewer->PaneMarkup(0).str(),
        std::string("<TextBlock VerticalAlignment='Center'><Bold><Run Foreground='#3399ff'>") +
            g_strMakerName +
            " </Run> \t\t\t\t\t<Run Foreground='#6699ff'> Software</Run></Bold></TextBlock>");
    EXPECT_EQ(m_viewer->PaneLabel(0)->textFormat(), Qt::RichText);
    // The texts are shown as they are, never read as markup.
    QTextDocument shown;
    shown.setHtml(m_viewer->PaneLabel(2)->text());
    EXPECT_EQ(shown.toPlainText().toStdString(), "CT 1/1 <b>x</b>");
    testenv::ExpectStatusTextsRead(
        m_viewer->statusBar(), {{m_viewer->PaneLabel(0), {QColor("#3399ff"), QColor("#6699ff")}},
                                {m_viewer->PaneLabel(1), {QColor("#99ffff")}},
                                {m_viewer->PaneLabel(2), {QColor("#ffff33")}}});
    EXPECT_EQ(m_viewer->windowTitle().toStdString(),
              std::string(g_strMakerName) + " " + g_strProductName + " #2");
}

TEST_F(SecondViewerWindow, APromptShowsInTheTextPaneAndTheOtherPanesStay) {
    MakeViewer(0, QRect(100, 80, 900, 600));
    Show();
    m_viewer->SetExtraInfoText("Loaded");
    m_viewer->SetImageInfoText("CT 1/1");
    testenv::ExpectPromptsInTextPane(m_viewer.get(), m_viewer->PaneLabel(1),
                                     {m_viewer->PaneLabel(0), m_viewer->PaneLabel(2)});
    EXPECT_EQ(testenv::PaneShownText(m_viewer->PaneLabel(1)).toStdString(), "Loaded");
    EXPECT_EQ(testenv::PaneShownText(m_viewer->PaneLabel(2)).toStdString(), "CT 1/1");
}

TEST_F(SecondViewerWindow, TheNavigationMenuShowsTheKeysBesideItsItems) {
    MakeViewer(0, QRect(100, 80, 900, 600));
    Show();
    QMenuBar* bar = m_viewer->menuBar();
    QAction* navigation = nullptr;
    for (QAction* top : bar->actions()) {
        if (top->text() == "&Navigation") {
            navigation = top;
        }
    }
    ASSERT_NE(navigation, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(navigation).center());
    QMenu* menu = navigation->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const std::pair<QString, QString> items[] = {{"Previous Series", "Arrow Up"},
                                                 {"Previous Image", "Left Arrow"},
                                                 {"Next Image", "Right Arrow"},
                                                 {"Next Series", "Arrow Down"}};
    ASSERT_EQ(menu->actions().size(), 4);
    const QFontMetrics metrics = menu->fontMetrics();
    for (int i = 0; i < 4; ++i) {
        const auto& [name, key] = items[i];
        SCOPED_TRACE(name.toStdString());
        QAction* action = menu->actions().at(i);
        const QStyleOptionMenuItem option = MenuItemOption(*menu, action);
        EXPECT_EQ(option.text.toStdString(), (name + '\t' + key).toStdString());
        EXPECT_GE(option.reservedShortcutWidth, metrics.horizontalAdvance(key));
        EXPECT_GE(menu->actionGeometry(action).width(),
                  metrics.horizontalAdvance(name) + metrics.horizontalAdvance(key));
    }
    menu->close();
    // The toolbar's buttons are named without the keys.
    auto* toolbar = m_viewer->findChild<QToolBar*>("Standard 2");
    ASSERT_NE(toolbar, nullptr);
    for (const auto& [id, name] : {std::pair(addvw_cmd::kPreviousImage, "Previous Image"),
                                   std::pair(addvw_cmd::kNextImage, "Next Image")}) {
        auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(m_viewer->Action(id)));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text().toStdString(), name);
    }
}

// A text box drawn with the text tool in a view of the window and typed into: Enter, also that
// of the numeric pad, starts a new line of the text, and Escape does what the text's editor
// does with it; the window stays shown.
TEST_F(SecondViewerWindow, ATextBeingTypedKeepsEnterAndEscape) {
    MakeViewer(0, QRect(100, 80, 700, 560));
    Show();
    m_viewer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_viewer.get(), 60000));
    OpenStudy();
    CDicomImageView& view = dynamic_cast<DIVFrame*>(m_viewer->GetView(0))->ImageView();
    view.SetMouseMode(static_cast<DIVMouseMode>(25), FALSE); // the text tool
    const DIVViewSettings& s = view.State().settings;
    const QPoint to(s.left + 90, s.top + 40);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(s.left + 10, s.top + 10));
    QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
    auto* editor = dynamic_cast<CTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "no text is being typed";
    ASSERT_TRUE(m_viewer->IsTextEditing());
    QTest::keyClicks(editor, "AB");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "C");
    QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(editor, "D");
    {
        std::lock_guard lock(g_FrameLock);
        const auto& shapes = view.Stack().GetCurrentItem()->m_annShapes;
        ASSERT_EQ(shapes.size(), 1u);
        auto* text = dynamic_cast<CAnnShapeText*>(shapes[0].get());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetText().str(), "AB\nC\nD");
    }
    EXPECT_TRUE(m_viewer->isVisible());
    EXPECT_FALSE(m_viewer->m_bHidden);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(m_viewer->isVisible());
    EXPECT_FALSE(m_viewer->m_bHidden);
}

// A shape still taking points in a view of the window: Enter and Escape go to that view, where
// Escape ends it, and the window stays shown. Whatever hides the window (its Close command, its
// close box, the main frame's toggle) first ends it as Escape there would: a Cobb angle goes, a
// polyline keeps the points clicked.
TEST_F(SecondViewerWindow, AShapeBeingDrawnHasEnterAndEscapeAndEndsWhenTheWindowHides) {
    MakeViewer(0, QRect(100, 80, 700, 560));
    Show();
    m_viewer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_viewer.get(), 60000));
    OpenStudy();
    CDicomImageView& view = dynamic_cast<DIVFrame*>(m_viewer->GetView(0))->ImageView();
    const auto shapes = [&] {
        std::lock_guard lock(g_FrameLock);
        return view.Stack().GetCurrentItem()->m_annShapes;
    };
    enum class Road { kEscape, kCloseCommand, kCloseBox, kToggle };
    struct Case {
        const char* name;
        int tool;
        int clicks;
        Road road;
        int keptCoords; // -1: removed
    };
    const Case cases[] = {
        {"a Cobb angle, Escape", 30, 2, Road::kEscape, -1},
        {"a polyline, Escape", 16, 3, Road::kEscape, 6},
        {"a Cobb angle, the Close command", 30, 2, Road::kCloseCommand, -1},
        {"a Cobb angle, the close box", 30, 2, Road::kCloseBox, -1},
        {"a polyline, the close box", 16, 3, Road::kCloseBox, 6},
        {"a Cobb angle, the main frame's toggle", 30, 2, Road::kToggle, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (m_viewer->m_bHidden) {
            m_viewer->show();
            m_viewer->m_bHidden = false;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(m_viewer.get()));
        }
        {
            std::lock_guard lock(g_FrameLock);
            view.Stack().GetCurrentItem()->m_annShapes.clear();
        }
        view.Input().SetLastNavigationMode(static_cast<DIVMouseMode>(c.tool));
        view.SetMouseMode(static_cast<DIVMouseMode>(c.tool), FALSE);
        const DIVViewSettings& s = view.State().settings;
        for (int k = 0; k < c.clicks; ++k) {
            const QPoint p(s.left + 20 + 40 * k, s.top + (k % 2 ? 80 : 20));
            QTest::mouseMove(&view, p);
            QTest::mouseClick(&view, Qt::LeftButton, {}, p);
        }
        QTest::mouseMove(&view, QPoint(s.left + 150, s.top + 120));
        ASSERT_EQ(shapes().size(), 1u);
        const std::shared_ptr<CAnnShape> drawn = shapes()[0];
        ASSERT_EQ(drawn->IsDrawing(), 1);
        ASSERT_FALSE(m_viewer->IsTextEditing());

        switch (c.road) {
        case Road::kEscape:
            QTest::keyClick(&view, Qt::Key_Return);
            EXPECT_TRUE(m_viewer->isVisible()) << "Enter hid the window";
            EXPECT_EQ(drawn->IsDrawing(), 1) << "Enter ended the drawing";
            QTest::keyClick(&view, Qt::Key_Escape);
            EXPECT_TRUE(m_viewer->isVisible()) << "Escape hid the window";
            EXPECT_FALSE(m_viewer->m_bHidden);
            break;
        case Road::kCloseCommand:
            m_viewer->Action(addvw_cmd::kClose)->trigger();
            break;
        case Road::kCloseBox:
            m_viewer->close();
            break;
        case Road::kToggle:
            m_viewer->hide();
            m_viewer->m_bHidden = true;
            break;
        }
        if (c.road != Road::kEscape) {
            EXPECT_FALSE(m_viewer->isVisible());
        }
        const DIVAnnShapeList left = shapes();
        if (c.keptCoords < 0) {
            EXPECT_TRUE(left.empty());
        } else {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(drawn->GetCoordCount(), c.keptCoords);
            EXPECT_EQ(drawn->GetState(), kAnnStateNormal);
            EXPECT_EQ(drawn->IsDrawing(), 0);
        }
        // With no shape being drawn Escape hides the window again.
        if (c.road == Road::kEscape) {
            QTest::keyClick(&view, Qt::Key_Escape);
            EXPECT_FALSE(m_viewer->isVisible());
        }
    }
}

} // namespace
