// The image view window driven headless through IDicomImageView: preparing and filling a
// stack, the loading gauge, the first image's window, the completion event, the load-time log
// line, interrupting a load, and the operations of an empty view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>

#include "StackFixtures.h"
#include "ViewFixture.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MessageBox.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/DIVSyncEvent.h"
#include "view/IDicomImageView.h"
#include "view/stack/DIVLoaderThreads.h"
#include "view/stack/DIVStack.h"
#include "view/stack/DIVStackItem.h"
#include "view/stack/DIVStackItemLoader.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"

namespace {

// Fixture over ViewFixture that gives short access to the window's current stack item, and a
// single-file load through LoadOne.
class ImageView : public ViewFixture {
protected:
    std::shared_ptr<DIVStackItem> Current() { return Window().Stack().GetCurrentItem(); }
    void Load(const std::string& path) { LoadOne(path); }
};

TEST_F(ImageView, AnEmptyViewAnswersWithItsDefaults) {
    // An empty view reports -1 for the expected image count and the frame count, but 0 for both
    // image counts. Every index asked below, including -1 for the current image, yields no data.
    EXPECT_EQ(view->GetExpectedImageCount(), -1);
    EXPECT_EQ(view->GetStackImageCount(), 0);
    EXPECT_EQ(view->GetImageCount(), 0);
    EXPECT_EQ(view->GetFrameCount(), -1);
    EXPECT_EQ(view->GetImageData(-1), nullptr);
    EXPECT_EQ(view->GetImageData(0), nullptr);
    EXPECT_EQ(view->GetImageData(7), nullptr);
    EXPECT_EQ(view->GetItem(), nullptr);
    EXPECT_EQ(view->IsColorImage(), FALSE);
    EXPECT_EQ(view->IsEmpty(), TRUE);
    EXPECT_EQ(view->IsLoading(), FALSE);
    EXPECT_EQ(static_cast<int>(view->GetMouseMode()), 40);
    EXPECT_EQ(view->GetContainer(), &container);
    EXPECT_EQ(view->GetViewSettings()->zoom, 1.0);
    // None of these queries may call back into the container.
    EXPECT_TRUE(container.Calls().empty());
}

TEST_F(ImageView, IsOrientationChangedByAFlipOrARotation) {
    const struct {
        int flip, rotation;
        BOOL changed;
    } cases[] = {{0, 0, FALSE}, {1, 0, TRUE}, {0, 2, TRUE}, {0, 1, TRUE}, {1, 3, TRUE}};
    for (const auto& c : cases) {
        DIVViewSettings settings;
        settings.flip = c.flip;
        settings.rotation = c.rotation;
        // SetViewSettings is expected to return the view's own settings, the same pointer
        // GetViewSettings gives.
        EXPECT_EQ(view->SetViewSettings(&settings), view->GetViewSettings());
        EXPECT_EQ(view->IsOrientationChanged(), c.changed) << c.flip << " " << c.rotation;
    }
}

TEST_F(ImageView, LoadImageShowsTheImageAndTellsTheContainer) {
    const std::string path = testenv::PydicomFile("MR_small.dcm");
    Load(path);
    // A single LoadImage leaves 0 expected images, unlike the -1 of an empty view.
    EXPECT_EQ(view->GetExpectedImageCount(), 0);
    EXPECT_EQ(view->IsEmpty(), FALSE);
    EXPECT_EQ(view->GetFrameCount(), 1);
    EXPECT_EQ(view->GetImageCount(), 1);
    ASSERT_NE(view->GetImageData(-1), nullptr);
    EXPECT_EQ(view->GetImageData(-1)->m_strFilePath, CString(path));
    // Index -1 names the current image, which here is image 0; index 1 is past the end.
    EXPECT_EQ(view->GetImageData(0), view->GetImageData(-1));
    EXPECT_EQ(view->GetImageData(1), nullptr);
    ASSERT_NE(view->GetItem(), nullptr);
    EXPECT_EQ(view->GetItem()->m_strSeriesInstanceUID, "1.2.3.4");
    // One image gets no scroll bar.
    EXPECT_FALSE(frame->GetScrollBarCtrl()->isVisibleTo(frame));
    EXPECT_TRUE(Window().State().message.IsEmpty());
    // The container sees exactly these four calls in this order. The first and the third carry the
    // view itself.
    EXPECT_EQ(container.Operations(),
              (std::vector<std::string>{"ReservedA", "LogText", "OnActiveViewChanged",
                                        "SynchronizeViews"}));
    EXPECT_EQ(container.Calls()[0].view, view.get());
    EXPECT_EQ(container.Calls()[2].view, view.get());
}

TEST_F(ImageView, AViewWithoutAContainerStillLoadsAndShows) {
    // With no container the load must still complete, and the fixture's recording container must
    // receive nothing.
    view->SetContainer(nullptr);
    Load(testenv::PydicomFile("CT_small.dcm"));
    EXPECT_EQ(view->IsEmpty(), FALSE);
    EXPECT_EQ(view->GetContainer(), nullptr);
    EXPECT_TRUE(container.Calls().empty());
}

TEST_F(ImageView, TheLoadingGaugeShrinksAsFirstFramesArrive) {
    std::vector<int> pages;
    // Records the scroll page at each first-frame notice. With k of 5 slices loaded the gauge has
    // max k - 1 and page 5 - k + 1, so the pages go 5 down to 1 and the final bar is 0..4.
    Window().SetStackMessageObserver([&](UINT message, const DIVStackNotice&) {
        if (message == DIVMessages().stackFirstFrameCompleted) {
            pages.push_back(frame->GetScrollInfo().page);
        }
    });
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    PrepareAndAdd(slices);
    EXPECT_EQ(view->IsLoading(), TRUE);
    ASSERT_TRUE(WaitLoaded(5));
    EXPECT_EQ(pages, (std::vector<int>{5, 4, 3, 2, 1}));
    const DIVFrame::ScrollInfo scroll = frame->GetScrollInfo();
    EXPECT_EQ(scroll.min, 0);
    EXPECT_EQ(scroll.max, 4);
    EXPECT_TRUE(frame->GetScrollBarCtrl()->isVisibleTo(frame));
    EXPECT_EQ(view->GetImageCount(), 5);
    EXPECT_EQ(view->GetImageData(0)->m_strFilePath, CString(slices[0]));
    EXPECT_EQ(view->GetImageData(4)->m_strFilePath, CString(slices[4]));
    // The per-load container calls come once for the whole stack, not once per slice.
    EXPECT_EQ(container.CallsOf("ReservedA").size(), 1u);
    EXPECT_EQ(container.CallsOf("LogText").size(), 1u);
    EXPECT_EQ(container.CallsOf("OnActiveViewChanged").size(), 1u);
}

TEST_F(ImageView, ImagesAddedFromAHostThreadLoadInTheirOrder) {
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
    view->PrepareStack(&item, 3, 0, "");
    // AddImage is called from a thread other than the one that runs the view, as a host loader
    // would. The images must still land at indexes 0..2 in call order.
    std::thread hostLoader([&] {
        for (int i = 0; i < 3; ++i) {
            const IImageData image(slices[static_cast<std::size_t>(i)].c_str(), "", "");
            view->AddImage(&image);
        }
    });
    hostLoader.join();
    ASSERT_TRUE(WaitLoaded(3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view->GetImageData(i)->m_strFilePath,
                  CString(slices[static_cast<std::size_t>(i)]));
    }
    // ReservedA is waited for rather than checked at once, since loading may finish before the
    // call is recorded.
    ASSERT_TRUE(stackfix::WaitUntil([&] { return !container.CallsOf("ReservedA").empty(); }));
    EXPECT_EQ(container.CallsOf("ReservedA").size(), 1u);
}

TEST_F(ImageView, TheFirstFramesWindowComesFromImageHeaderHistogramOrDepth) {
    const std::string folder = testenv::MakeTempDir("window");
    const std::string picture = folder + "/grey.png";
    // A grey palette of a few levels makes a monochrome picture (a full palette is colour).
    QImage grey(8, 8, QImage::Format_Indexed8);
    QVector<QRgb> levels;
    for (int i = 0; i < 8; ++i) {
        levels.push_back(qRgb(i * 30, i * 30, i * 30));
    }
    grey.setColorTable(levels);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Each column takes palette index x, so the picture holds eight grey levels.
            grey.setPixel(x, y, static_cast<uint>(x));
        }
    }
    ASSERT_TRUE(grey.save(QString::fromStdString(picture)));

    stackfix::ImageRecipe header;
    header.edit = [](DcmDataset& d) {
        d.putAndInsertString(DCM_WindowCenter, "40");
        d.putAndInsertString(DCM_WindowWidth, "400");
    };
    stackfix::WriteImage(folder + "/header.dcm", header);
    // The default recipe writes no window attributes, so the window has to come from the
    // histogram.
    stackfix::WriteImage(folder + "/histogram.dcm", stackfix::ImageRecipe{});
    stackfix::ImageRecipe flat;
    flat.pixels.assign(16, 1000); // one value: no histogram window
    stackfix::WriteImage(folder + "/flat.dcm", flat);

    // Where the first frame's window comes from: the picture's own pixels, the header's window
    // attributes, a histogram of the pixels, or, for a single flat value, a width of 4096 centred
    // at 2048.
    enum class Source { Image, Header, Histogram, Depth };
    const struct {
        std::string path;
        Source source;
    } cases[] = {{picture, Source::Image},
                 {folder + "/header.dcm", Source::Header},
                 {folder + "/histogram.dcm", Source::Histogram},
                 {folder + "/flat.dcm", Source::Depth}};
    for (const auto& c : cases) {
        Load(c.path);
        const std::shared_ptr<DIVStackItem> item = Current();
        ASSERT_TRUE(item) << c.path;
        DicomImage* image = item->GetFirstImage();
        ASSERT_NE(image, nullptr) << c.path;
        double center = 0, width = 0;
        ASSERT_TRUE(image->getWindow(center, width)) << c.path;
        const DIVViewSettings& settings = *view->GetViewSettings();
        switch (c.source) {
        case Source::Image:
            // For a picture, the window computed for the image is copied into the header facts.
            EXPECT_DOUBLE_EQ(item->m_dhi.WindowCenter, center);
            EXPECT_DOUBLE_EQ(item->m_dhi.WindowWidth, width);
            break;
        case Source::Header:
            EXPECT_DOUBLE_EQ(center, 40);
            EXPECT_DOUBLE_EQ(width, 400);
            EXPECT_DOUBLE_EQ(item->m_dhi.WindowCenter, 40);
            break;
        case Source::Histogram:
            EXPECT_DOUBLE_EQ(item->m_dhi.WindowCenter, -9999.0) << "the header stays unset";
            EXPECT_GT(width, 1.0);
            break;
        case Source::Depth:
            // The depth window is also written back into the item's header facts, unlike the
            // histogram window.
            EXPECT_DOUBLE_EQ(width, 4096);
            EXPECT_DOUBLE_EQ(center, 2048);
            EXPECT_DOUBLE_EQ(item->m_dhi.WindowWidth, 4096);
            EXPECT_DOUBLE_EQ(item->m_dhi.WindowCenter, 2048);
            break;
        }
        // In every case the view settings take the window the first image ended up with.
        EXPECT_DOUBLE_EQ(settings.windowCenter, center) << c.path;
        EXPECT_DOUBLE_EQ(settings.windowWidth, width) << c.path;
    }
}

TEST_F(ImageView, ACompletedCtOrMrStackReportsItsOrientation) {
    const std::string folder = testenv::MakeTempDir("event");
    stackfix::ImageRecipe flat;
    flat.orientation = false;
    stackfix::WriteImage(folder + "/flat-ct.dcm", flat);
    stackfix::ImageRecipe mr;
    mr.modality = "MR";
    stackfix::WriteImage(folder + "/mr.dcm", mr);
    const struct {
        std::string path;
        // A CT or MR slice with orientation is expected to send a stack-link event. A CT slice
        // without orientation sends only a focus event. The CR file sends none.
        int kind; // -1: no event
    } cases[] = {
        {stackfix::Ct5nSlices()[0], DIVSyncEvent::kStackLink},
        {folder + "/mr.dcm", DIVSyncEvent::kStackLink},
        {folder + "/flat-ct.dcm", DIVSyncEvent::kFocus},
        {testenv::PydicomFile("dicomdirtests/77654033/CR1/6154"), -1},
    };
    for (const auto& c : cases) {
        // Reset so that only the calls of this load are counted.
        container.Reset();
        Load(c.path);
        const auto events = container.CallsOf("SynchronizeViews");
        if (c.kind < 0) {
            EXPECT_TRUE(events.empty()) << c.path;
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << c.path;
        ASSERT_TRUE(events[0].event);
        EXPECT_EQ(events[0].force, TRUE);
        EXPECT_EQ(events[0].event->kind, c.kind) << c.path;
        EXPECT_EQ(events[0].event->sender, view.get());
        // Only the stack-link event carries the window's stack.
        EXPECT_EQ(events[0].event->linkedStack,
                  c.kind == DIVSyncEvent::kStackLink ? &Window().Stack() : nullptr);
    }
}

TEST_F(ImageView, TheLoadTimeIsLoggedOnceWithTheClocksDifference) {
    platform::ManualClock clock;
    clock.AdvanceTickNs(5'000'000'000);
    // For the scope of the test, the view's timing reads this manual clock, already moved 5 s past
    // zero.
    const platform::ScopedClockOverride useClock(clock);
    const std::string path = testenv::PydicomFile("CT_small.dcm");
    const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
    const IImageData image(path.c_str(), "", "");
    view->LoadImage(&item, &image, FALSE, "");
    // Advanced by 1234 after LoadImage returns but before the load is awaited. The log reports
    // that difference as 1.234 sec, so Advance counts milliseconds.
    clock.Advance(1234);
    ASSERT_TRUE(WaitLoaded(1));
    const auto logged = container.CallsOf("LogText");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].text, CString("Load time = 1.234 sec [File " + path + "]"));
}

TEST_F(ImageView, ACachedPathIsListedTwiceWithOneLoaderAndNoLoadTime) {
    const std::string path = testenv::PydicomFile("CT_small.dcm");
    Load(path);
    const std::shared_ptr<DIVStackItem> loaded = Current();
    // DIVStackLoadersStarted counts loader threads started so far. An unchanged count shows the
    // cached path reused the item instead of loading again.
    const int loadersBefore = DIVStackLoadersStarted();
    container.Reset();
    PrepareAndAdd({path, path});
    ASSERT_TRUE(WaitLoaded(2));
    EXPECT_EQ(DIVStackLoadersStarted(), loadersBefore);
    // Both positions share the one item already loaded.
    EXPECT_EQ(Window().Stack().GetItem(0), loaded);
    EXPECT_EQ(Window().Stack().GetItem(1), loaded);
    const auto logged = container.CallsOf("LogText");
    ASSERT_EQ(logged.size(), 1u);
    // The container was reset after the first load, so this single line belongs to the cached
    // load, whose time is zero.
    EXPECT_EQ(logged[0].text, CString("Load time = 0.000 sec [File " + path + "]"));
}

// Counts the paint events of a widget, and those that came after the view stopped loading.
class PaintCounter : public QObject {
public:
    // Installs itself as an event filter on the widget, so every event the widget receives passes
    // through eventFilter first.
    PaintCounter(QWidget& widget, IDicomImageView& view) : m_view(view) {
        widget.installEventFilter(this);
    }
    int paints = 0;
    int paintsAfterLoading = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            // A paint counts as after loading when the view reports not loading at the moment the
            // paint event arrives.
            paintsAfterLoading += m_view.IsLoading() == FALSE;
        }
        // Returning false lets the widget paint as usual; the filter only observes.
        return false;
    }

private:
    IDicomImageView& m_view;
};

// Writes count default-recipe slices, named slice0 onward, into a new temporary folder, and
// returns their paths in order.
std::vector<std::string> WriteSlices(const std::string& hint, int count) {
    const std::string folder = testenv::MakeTempDir(hint);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(folder + "/slice" + std::to_string(i) + ".dcm");
        stackfix::WriteImage(paths.back(), stackfix::ImageRecipe{});
    }
    return paths;
}

TEST_F(ImageView, RepaintsWhileAStackLoadsAreGatheredAndTheLoadedStackIsPainted) {
    const std::vector<std::string> paths = WriteSlices("gathered", 50);
    // The repaints go by this clock: standing still, it gathers all of the load's.
    platform::ManualClock clock;
    const platform::ScopedClockOverride useClock(clock);
    int completed = 0;
    Window().SetStackMessageObserver([&](UINT message, const DIVStackNotice&) {
        // Counts completed items; the loop below uses this count to pace its AddImage calls.
        completed += message == DIVMessages().stackItemCompleted;
    });
    QScrollBar* bar = frame->GetScrollBarCtrl();
    // Paints of the view window and of its scroll bar are counted separately.
    PaintCounter viewPaints(Window(), *view);
    PaintCounter barPaints(*bar, *view);
    const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
    view->PrepareStack(&item, static_cast<int>(paths.size()), 0, "");
    // The images arrive one by one, each after the view has handled the one before it, as
    // from a host that reads a series slowly.
    for (const std::string& path : paths) {
        const IImageData image(path.c_str(), "", "");
        const int before = completed;
        view->AddImage(&image);
        ASSERT_TRUE(stackfix::WaitUntil([&] { return completed > before; }));
    }
    ASSERT_TRUE(WaitLoaded(50));
    // Waits until both widgets have painted at least once with loading over, so the final state
    // has reached the screen.
    ASSERT_TRUE(stackfix::WaitUntil(
        [&] { return viewPaints.paintsAfterLoading > 0 && barPaints.paintsAfterLoading > 0; }));
    // Delivers whatever is still posted, so the counts below are final.
    stackfix::DeliverPostedEvents();
    // Repainted for every message, the view and the scroll bar took about one paint per item.
    EXPECT_LE(viewPaints.paints, 6);
    EXPECT_LE(barPaints.paints, 4);
    // The loaded stack as it is painted: the whole gauge, the first image, no message.
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 49);
    EXPECT_EQ(bar->pageStep(), 1);
    EXPECT_EQ(view->IsEmpty(), FALSE);
    EXPECT_TRUE(Window().State().message.IsEmpty());
    EXPECT_EQ(Current(), Window().Stack().GetItem(0));
}

TEST_F(ImageView, AGatheredRepaintIsPaintedOnceItsTimeHasCome) {
    const std::vector<std::string> paths = WriteSlices("gathered-late", 3);
    platform::ManualClock clock;
    const platform::ScopedClockOverride useClock(clock);
    int completed = 0;
    Window().SetStackMessageObserver([&](UINT message, const DIVStackNotice&) {
        completed += message == DIVMessages().stackItemCompleted;
    });
    const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
    view->PrepareStack(&item, 10, 0, ""); // still loading after the three images
    for (const std::string& path : paths) {
        const IImageData image(path.c_str(), "", "");
        view->AddImage(&image);
    }
    // Three completions while ten are expected, so the view keeps loading.
    ASSERT_TRUE(stackfix::WaitUntil([&] { return completed == 3; }));
    stackfix::DeliverPostedEvents();
    QScrollBar* bar = frame->GetScrollBarCtrl();
    // The frame's scroll info already holds the new gauge, page 10 - 3 + 1 = 8, while the bar
    // still shows the gauge from the first image.
    EXPECT_EQ(frame->GetScrollInfo().page, 8);
    EXPECT_EQ(bar->pageStep(), 10) << "shown at the first image, then gathered";
    EXPECT_EQ(view->IsLoading(), TRUE);

    // Advancing the clock by the repaint delay lets the gathered repaint run. After it, the bar
    // shows page 8 over maximum 2.
    clock.Advance(kDIVLoadRepaintMs);
    ASSERT_TRUE(stackfix::WaitUntil([&] { return bar->pageStep() == 8; }));
    EXPECT_EQ(bar->maximum(), 2); // the thumb covers 8 of 10 positions
}

// Lets the first two of five slices load and holds the third until the load is cancelled.
class InterruptedLoad : public ImageView {
protected:
    // The pause callback runs in each loader with its path and cancel event. Only the third
    // slice's loader signals reached and then blocks until cancel is set. Slices 0 and 1 therefore
    // load while the stack stays loading.
    void StartHeldLoad() {
        slices = stackfix::Ct5nSlices();
        const std::string held = slices[2];
        pause = std::make_unique<DIVScopedLoaderPause>(
            [this, held](const CString& path, const platform::Event& cancel) {
                if (path.str() != held) {
                    return;
                }
                reached.Set();
                // The cast only adapts cancel to the pointer array WaitForEvents takes; the wait
                // has no timeout.
                platform::Event* events[] = {const_cast<platform::Event*>(&cancel)};
                platform::WaitForEvents(events, false, platform::kInfinite);
            });
        {
            // All added before a loader runs: the held loader keeps g_StackLock, which
            // AddImage needs.
            DIVStackLockGuard lock;
            PrepareAndAdd(slices);
        }
        // Fails the test if the held loader never reaches its pause within the limit.
        ASSERT_TRUE(reached.Wait(20000));
    }
    // The view is released while the pause hook is still installed. Only then are the hook and the
    // base fixture torn down.
    void TearDown() override {
        view.reset();
        pause.reset();
        ViewFixture::TearDown();
    }

    std::vector<std::string> slices;
    platform::Event reached{platform::Event::Mode::ManualReset};
    std::unique_ptr<DIVScopedLoaderPause> pause;
    // Collects the message boxes the view would show. Each test checks Shown() stays empty.
    platform::ScriptedMessageBoxes boxes;
    DIVScopedLoaderWaitTimeout timeout{3000};
};

TEST_F(InterruptedLoad, SetItemLeavesNoOldItemAndNoEarlyCallback) {
    StartHeldLoad();
    container.Reset();
    const IContainerData next("next", "9.8", "9.8.7", 0);
    // Switching item while the third slice is held must cancel the old load. Once its queued
    // messages arrive, nothing of the old stack remains, and no container call or box has
    // occurred.
    view->SetItem(&next, TRUE, "Next series");
    stackfix::DeliverPostedEvents(); // the old stack's queued messages arrive now
    EXPECT_EQ(view->GetStackImageCount(), 0);
    // The new item expects one image, unlike the -1 of an empty view.
    EXPECT_EQ(view->GetExpectedImageCount(), 1);
    EXPECT_EQ(view->IsEmpty(), TRUE);
    EXPECT_EQ(view->IsLoading(), FALSE);
    ASSERT_NE(view->GetItem(), nullptr);
    EXPECT_EQ(view->GetItem()->m_strSeriesInstanceUID, "9.8.7");
    EXPECT_EQ(Window().State().message, "Next series");
    EXPECT_TRUE(container.Calls().empty());
    EXPECT_TRUE(boxes.Shown().empty());

    // The new item's image arrives as usual.
    const IImageData image(testenv::PydicomFile("MR_small.dcm").c_str(), "", "");
    view->AddImage(&image);
    ASSERT_TRUE(WaitLoaded(1));
    EXPECT_EQ(view->GetImageData(0)->m_strFilePath, image.m_strFilePath);
}

TEST_F(InterruptedLoad, ShowImageReplacesTheLoadWithoutTheBox) {
    StartHeldLoad();
    const std::string path = testenv::PydicomFile("MR_small.dcm");
    const IImageData image(path.c_str(), "", "");
    // Showing a single image during the held load replaces the stack without a message box. The
    // result is waited for, since the replacement completes later.
    view->ShowImage(&image, 0, "unused");
    EXPECT_TRUE(boxes.Shown().empty());
    ASSERT_TRUE(stackfix::WaitUntil([&] {
        return view->GetStackImageCount() == 1 && view->IsEmpty() == FALSE && !view->IsLoading();
    }));
    EXPECT_EQ(view->GetImageData(0)->m_strFilePath, CString(path));
    EXPECT_EQ(Current()->GetFilePath(), CString(path));
}

TEST_F(InterruptedLoad, ShowMessageWithClearEmptiesTheViewWithoutTheBox) {
    StartHeldLoad();
    // Waits for a first slice to be shown, so the clear has something to empty.
    ASSERT_TRUE(stackfix::WaitUntil([&] { return view->IsEmpty() == FALSE; }));
    // TRUE clears the view as well as showing the text. Afterwards the expected count is back to
    // -1.
    view->ShowMessage("Study closed", TRUE);
    stackfix::DeliverPostedEvents();
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(view->IsEmpty(), TRUE);
    EXPECT_EQ(view->GetStackImageCount(), 0);
    EXPECT_EQ(view->GetExpectedImageCount(), -1);
    EXPECT_EQ(Window().State().message, "Study closed");
}

TEST_F(ImageView, ShowImageWithoutAFileShowsTheMessageAndReleasesTheImage) {
    Load(testenv::PydicomFile("MR_small.dcm"));
    // A default IImageData names no file.
    IImageData none;
    view->ShowImage(&none, 0, "No image");
    EXPECT_EQ(view->IsEmpty(), TRUE);
    EXPECT_EQ(view->GetStackImageCount(), 0);
    // With no image the mouse mode drops to 0.
    EXPECT_EQ(static_cast<int>(view->GetMouseMode()), 0);
    EXPECT_EQ(Window().State().message, "No image");
}

TEST_F(ImageView, MessagesOfAnOlderStackAreDropped) {
    int handled = 0;
    Window().SetStackMessageObserver([&](UINT, const DIVStackNotice&) { ++handled; });
    Load(testenv::PydicomFile("MR_small.dcm"));
    // Generation identifies the stack, and loading another file gives it a new one.
    const std::uint64_t old = Window().Stack().Generation();
    const std::shared_ptr<DIVStackItem> oldItem = Current();
    Load(testenv::PydicomFile("CT_small.dcm"));
    ASSERT_NE(Window().Stack().Generation(), old);
    handled = 0;
    const platform::MessageTargetRef target = Window().TargetRef();
    // Notices stamped with the old generation, and a message whose payload is not a
    // DIVStackNotice, must all be dropped before the observer sees them.
    target.Post(DIVMessages().stackFirstFrameCompleted, 0, 0, DIVStackNotice{old, oldItem, -1});
    target.Post(DIVMessages().stackItemCompleted, 0, 0, DIVStackNotice{old, oldItem, -1});
    target.Post(DIVMessages().stackItemCompleted, 0, 0, std::string("no notice"));
    stackfix::DeliverPostedEvents();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(Current()->GetFilePath(), CString(testenv::PydicomFile("CT_small.dcm")));
}

TEST_F(ImageView, AFailedImageShowsItsErrorText) {
    Load(testenv::PydicomFile("reportsi.dcm"));
    EXPECT_EQ(view->IsEmpty(), TRUE);
    EXPECT_EQ(view->GetFrameCount(), -1);
    Window().repaint();
    // The same text the header extraction gives for a missing bits attribute, followed by the file
    // name.
    EXPECT_EQ(Window().State().error, "Missing bits attribute \nFile reportsi.dcm");
}

TEST_F(ImageView, PaintsTheShownImageOnTheBackground) {
    view->SetBackgroundColor(RGB(0, 0, 90));
    Load(testenv::PydicomFile("CT_small.dcm"));
    const DIVViewSettings settings = *view->GetViewSettings();
    ASSERT_EQ(settings.width, 128); // fits unscaled into 300 x 200
    const QImage shot = Window().grab().toImage();
    // A corner pixel shows the background colour set above.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(0, 0, 90));
    int distinct = 0;
    QColor previous;
    // Samples every fourth pixel along the image's middle row. Each must be grey, and the number
    // of changes between samples shows real content.
    for (int x = settings.left; x < settings.left + settings.width; x += 4) {
        const QColor c = shot.pixelColor(x, settings.top + settings.height / 2);
        EXPECT_EQ(c.red(), c.green());
        EXPECT_EQ(c.green(), c.blue());
        distinct += c != previous;
        previous = c;
    }
    EXPECT_GT(distinct, 5) << "the slice's grey values, not a flat fill";
}

// A redraw made at once is painted once more from the event loop when the redraws pause: the
// window system may drop a picture flushed at once. A series of them, as a drag makes, is
// painted once more at its end, not once more each.
TEST_F(ImageView, ARedrawMadeAtOnceIsPaintedAgainWhenTheRedrawsPause) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    CDicomImageView& w = Window();
    PaintCounter counter(w, *view);
    // The paints the load asked for are over once 300 ms pass without one.
    for (int tries = 0; tries < 60; ++tries) {
        const int before = counter.paints;
        QTest::qWait(300);
        if (counter.paints == before) {
            break;
        }
    }
    counter.paints = 0;
    // A reference, so the wait lambdas read the live count.
    const int& paints = counter.paints;
    w.RedrawNow();
    EXPECT_EQ(paints, 1) << "painted at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints == 2; }, 2000)) << "not painted again";
    // A further wait shows the extra paint happens only once.
    QTest::qWait(300);
    EXPECT_EQ(paints, 2) << "not painted again exactly once";

    // Twenty moves of a drag, each handled before the next; each paints at once.
    for (int move = 0; move < 20; ++move) {
        w.RedrawNow();
        QCoreApplication::processEvents();
    }
    // Paints during the drag, excluding the two of the single redraw. Twenty moves should give 20
    // to 24.
    const int duringTheDrag = paints - 2;
    EXPECT_GE(duringTheDrag, 20);
    EXPECT_LE(duringTheDrag, 24) << "painted twice a move";
    // One more paint is expected at the drag's end, not one per move.
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints == 2 + duringTheDrag + 1; }, 2000))
        << "not painted again after the drag";
    QTest::qWait(300);
    EXPECT_EQ(paints, 2 + duringTheDrag + 1);
}

TEST_F(ImageView, NavigatesTheStackWithAndWithoutWrapAround) {
    PrepareAndAdd(stackfix::Ct5nSlices());
    ASSERT_TRUE(WaitLoaded(5));
    container.Reset();
    const struct {
        BOOL wrap;
        int target, shown;
    } cases[] = {{FALSE, -1, 0}, {TRUE, -1, 4}, {FALSE, 9, 4}, {TRUE, 5, 0}, {FALSE, 2, 2}};
    for (const auto& c : cases) {
        view->SetWrapAround(c.wrap);
        EXPECT_EQ(view->GoToImage(c.target), c.shown) << c.target;
        EXPECT_EQ(view->GetPosition(), c.shown);
        EXPECT_EQ(frame->GetScrollInfo().pos, c.shown);
        EXPECT_EQ(Current(), Window().Stack().GetItem(c.shown));
    }
    view->SetWrapAround(FALSE);
    // From position 2 without wrap, next goes to 3 and previous back to 2.
    EXPECT_EQ(view->NextImage(), 3);
    EXPECT_EQ(view->PreviousImage(), 2);
    // Each of the seven navigation calls adds one, including the first, which stays at 0.
    EXPECT_EQ(container.CallsOf("OnActiveViewChanged").size(), 7u);
}

TEST_F(ImageView, AMultiFrameImageIsNavigatedByItsFrames) {
    const std::string path = testenv::MakeTempDir("frames") + "/frames3.dcm";
    // Three frames in one file; the frames count as images for navigation.
    stackfix::WriteJpeg2000Frames(path, 3);
    Load(path);
    EXPECT_EQ(view->GetFrameCount(), 3);
    EXPECT_EQ(view->GetImageCount(), 3);
    EXPECT_EQ(view->GoToImage(2), 2);
    EXPECT_EQ(view->GetCurrentFrame(), 2);
    EXPECT_EQ(Current()->m_nCurrentFrame, 2);
    EXPECT_EQ(view->IsEmpty(), FALSE);

    // The cine bar's frame message carries the frame by value.
    Window().TargetRef().Post(DIVMessages().stackUpdated, 0, 0,
                              DIVStackNotice{Window().Stack().Generation(), {}, 1});
    // An empty item and frame 1, stamped with the current generation: delivering it switches the
    // shown frame.
    stackfix::DeliverPostedEvents();
    EXPECT_EQ(view->GetCurrentFrame(), 1);
    ASSERT_NE(Window().ShownImage(), nullptr);
    const DiPixel* pixels = Window().ShownImage()->getInterData();
    ASSERT_NE(pixels, nullptr);
    // One sample of the shown image's pixels is checked, so the frame switch reached the displayed
    // data, not only the counter.
    EXPECT_EQ(stackfix::SampleAt(*pixels, 5), 105);
}

} // namespace
