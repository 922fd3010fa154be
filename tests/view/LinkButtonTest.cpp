// The view's stack-link button: its frame colours, when the view shows it, and what a click
// on it does to the view's link state.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QImage>
#include <QTest>

#include "MultiViewFixture.h"
#include "tests/common/TestEnvironment.h"
#include "view/window/DIVCheckButton.h"

namespace {

TEST(LinkButtonFrame, EachCheckAndHoverStateHasItsColourAndOnlyTheIdleOneNone) {
    const struct {
        bool checked;
        bool hovered;
        std::optional<QColor> frame;
    } cases[] = {
        {true, true, QColor(80, 230, 230)},
        {true, false, QColor(40, 190, 190)},
        {false, true, QColor(190, 190, 190)},
        {false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "checked " << c.checked << " hovered " << c.hovered);
        EXPECT_EQ(DIVCheckButtonFrameColor(c.checked, c.hovered), c.frame);
    }
}

QColor Corner(DIVCheckButton& button) {
    return button.grab().toImage().pixelColor(0, 0);
}

TEST(LinkButtonWidget, TakesItsPicturesSizeAndDrawsTheFrameOfItsState) {
    QWidget host;
    DIVCheckButton button(DIVCheckButton::kLinkButtonId, &host);
    host.show();
    EXPECT_EQ(button.size(), QSize(20, 20)); // the picture's size
    EXPECT_EQ(button.toolTip(), QStringLiteral("Link with the other stack images"));
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button.property("controlId").toInt(), 60701);
    const QColor idle = Corner(button); // the picture's own ground, no frame
    EXPECT_NE(idle, QColor(190, 190, 190));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.IsHovered());
    EXPECT_EQ(Corner(button), QColor(190, 190, 190));
    button.setChecked(true);
    EXPECT_EQ(Corner(button), QColor(80, 230, 230));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.IsHovered());
    EXPECT_EQ(Corner(button), QColor(40, 190, 190));
    // The checked picture differs from the normal one inside the frame.
    const QImage checked = button.grab().toImage();
    button.setChecked(false);
    EXPECT_NE(button.grab().toImage().copy(1, 1, 18, 18), checked.copy(1, 1, 18, 18));
}

using LinkButtonView = MultiViewFixture;

// Starts loading paths as a stack (also a stack of one) without waiting for it.
void StartStack(IDicomImageView& view, const std::vector<std::string>& paths) {
    const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
    view.PrepareStack(&item, static_cast<int>(paths.size()), 0, "");
    for (const std::string& path : paths) {
        const IImageData image(path.c_str(), "", "");
        view.AddImage(&image);
    }
}

bool WaitForStack(IDicomImageView& view, int count) {
    return stackfix::WaitUntil(
        [&] { return !view.IsLoading() && view.GetStackImageCount() == count && !view.IsEmpty(); });
}

TEST_F(LinkButtonView, AStackOfSlicesShowsItUncheckedAndAClickLinksAndUnlinks) {
    IDicomImageView& view = AddView();
    DIVCheckButton* button = Window(view).LinkButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible()); // nothing loaded yet
    ASSERT_TRUE(Show(view, stackfix::Ct5nSlices()));
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->geometry().topLeft(), QPoint(4, 4));
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(Window(view).IsLinked(), FALSE);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Window(view).IsLinked(), TRUE);
    EXPECT_TRUE(button->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Window(view).IsLinked(), FALSE);
    EXPECT_FALSE(button->isChecked());

    // The command without a click (another route to it) keeps the button in step too.
    Window(view).OnLinkButton();
    EXPECT_TRUE(button->isChecked());

    Window(view).StopAndReset();
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(button->isChecked());
}

TEST_F(LinkButtonView, AStackLinkedWhileItLoadsShowsItCheckedOnceComplete) {
    IDicomImageView& view = AddView();
    DIVCheckButton* button = Window(view).LinkButton();
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    StartStack(view, slices);
    // Completions arrive through the event loop, so none has been handled yet.
    Window(view).OnLinkButton();
    ASSERT_EQ(Window(view).IsLinked(), TRUE);
    button->setChecked(false); // the completion must take the state from the view
    ASSERT_TRUE(stackfix::WaitUntil(
        [&] { return !view.IsLoading() && view.GetStackImageCount() == 5 && !view.IsEmpty(); }));
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isChecked());
}

TEST_F(LinkButtonView, OneImageOrAClearedViewHidesIt) {
    IDicomImageView& view = AddView();
    DIVCheckButton* button = Window(view).LinkButton();
    ASSERT_TRUE(Show(view, stackfix::Ct5nSlices()));
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(Show(view, {testenv::PydicomFile("CT_small.dcm")}));
    EXPECT_FALSE(button->isVisible());

    // A stack of one item placed in space: its completion hides the button (shown by hand
    // here, as the new load has reset it already).
    StartStack(view, {stackfix::Ct5nSlices().front()});
    button->show();
    ASSERT_TRUE(WaitForStack(view, 1));
    EXPECT_FALSE(button->isVisible());

    ASSERT_TRUE(Show(view, stackfix::Ct5nSlices()));
    ASSERT_TRUE(button->isVisible());
    Window(view).Clear();
    EXPECT_FALSE(button->isVisible());
}

} // namespace
