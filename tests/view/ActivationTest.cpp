// A view made active again by a click after another view was: it shows the image it showed, at
// the position it had, with the legend's image number of that position, and the next step goes
// on from there; no paint starts while another is in progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "MultiViewFixture.h"
#include "PaintWatch.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/stack/DIVStackItem.h"

namespace {

class Activation : public MultiViewFixture {
protected:
    void TearDown() override {
        g_LegendBottomRight.clear(); // process-wide: back to empty
        MultiViewFixture::TearDown();
    }
    // A left click in the middle of the view, as the user makes one.
    static void Click(IDicomImageView& view) {
        CDicomImageView& w = Window(view);
        const QPoint p(w.width() / 2, w.height() / 2);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held =
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent event(type, QPointF(p), QPointF(w.mapToGlobal(p)), Qt::LeftButton, held,
                              Qt::NoModifier);
            QApplication::sendEvent(&w, &event);
        }
    }
    // The bottom-right legend lines as the view paints them now.
    static std::vector<std::string> Legend(IDicomImageView& view) {
        CDicomImageView& w = Window(view);
        w.grab(); // a paint, as the screen gets it
        std::vector<std::string> lines;
        for (const CString& line : w.Layout().legendLines[3]) {
            lines.push_back(line.str());
        }
        return lines;
    }
    // Whether the view shows the pixels of image (same samples before windowing).
    static bool Shows(IDicomImageView& view, const DicomImage* image) {
        const DicomImage* shown = Window(view).ShownImage();
        if (!shown || !image || !shown->getInterData() || !image->getInterData()) {
            return false;
        }
        const DiPixel& a = *shown->getInterData();
        const DiPixel& b = *image->getInterData();
        if (a.getCount() != b.getCount()) {
            return false;
        }
        for (unsigned long i = 0; i < a.getCount(); ++i) {
            if (stackfix::SampleAt(a, i) != stackfix::SampleAt(b, i)) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(Activation, AViewActiveAgainKeepsItsPositionWithItsLegendAndImage) {
    g_LegendBottomRight = {{5, 0, 0, "Frame No ", 0}};
    struct Case {
        const char* name;
        std::vector<std::string> paths; // one path: the frames of a multi-frame image
        int target;                     // the image or frame gone to
        std::string legend;             // its number, as the legend shows it
    };
    const std::vector<Case> cases = {
        {"a stack of five images", stackfix::Ct5nSlices(), 2, "Frame No : 3/5"},
        {"a multi-frame image", {testenv::PydicomFile("rtdose.dcm")}, 3, "Frame No : 4/15"},
    };
    host.resize(300 * 2 * static_cast<int>(cases.size()), 300); // two views a case, side by side
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDicomImageView& left = AddView();
        IDicomImageView& right = AddView();
        ASSERT_TRUE(Show(left, c.paths));
        ASSERT_TRUE(Show(right, {testenv::PydicomFile("CT_small.dcm")}));
        const std::shared_ptr<DIVStackItem> item = Window(left).Stack().GetCurrentItem();
        ASSERT_TRUE(item);
        if (c.paths.size() == 1) {
            // The further frames, decoded as the cine bar has them decoded.
            stackfix::MessageRecorder frames;
            ASSERT_TRUE(DIVStackItem::StartFrameThread(item, frames.TargetRef(), 1));
            ASSERT_TRUE(stackfix::WaitUntil(
                [&] { return item->GetDecodedFrameCount() == item->m_nFrameCount; }));
            ASSERT_EQ(item->m_nFrameCount, 15);
        }
        const PaintWatch watch;
        Click(left);
        ASSERT_EQ(left.GoToImage(c.target), c.target);
        ASSERT_EQ(Legend(left).at(0), c.legend);

        Click(right);
        ASSERT_FALSE(left.IsActive());
        ASSERT_TRUE(right.IsActive());
        Click(left);
        ASSERT_TRUE(left.IsActive());
        EXPECT_EQ(left.GetPosition(), c.target);
        EXPECT_EQ(left.GetCurrentImage(), c.target);
        EXPECT_EQ(Legend(left).at(0), c.legend);
        const DicomImage* expected;
        {
            std::lock_guard lock(g_FrameLock);
            expected = c.paths.size() == 1
                           ? item->m_frames.at(static_cast<std::size_t>(c.target)).get()
                           : Window(left).Stack().GetItem(c.target)->GetFirstImage();
        }
        EXPECT_TRUE(Shows(left, expected));
        const QRect legend = Window(left).Layout().legendRects[3];
        EXPECT_TRUE(Window(left).rect().contains(legend)) << "the legend line fits the view";

        // The next step goes on from there.
        EXPECT_EQ(left.NextImage(), c.target + 1);
        EXPECT_EQ(left.GetPosition(), c.target + 1);
        EXPECT_EQ(watch.Messages(), std::vector<std::string>{});
    }
}

} // namespace
