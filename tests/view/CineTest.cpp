// Multi-frame images: the frame decode of a stack item on the loader thread, the cine bar that
// plays the frames on the program's clock, and the stack-animation settings dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>

#include "StackFixtures.h"
#include "ViewFixture.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/cine/CMultiframeCtrlBar.h"
#include "view/cine/StackAnimProps.h"
#include "view/stack/DIVLoaderQueue.h"
#include "view/stack/DIVLoaderThreads.h"
#include "view/stack/DIVStack.h"
#include "view/stack/DIVStackItem.h"

namespace {

using Scroll = CMultiframeCtrlBar::Scroll;

// A multi-frame file of `frames` 4 x 4 frames; frame f holds the value 100 * f + x in column x.
// edit sets the timing attributes.
std::string WriteFrames(const std::string& name, int frames,
                        std::function<void(DcmDataset&)> edit = nullptr) {
    // Each call writes one file under a directory from testenv::MakeTempDir("cine"); the recipe
    // carries the frame count and the optional timing edit to stackfix::WriteImage, which does the
    // writing.
    const std::string path = testenv::MakeTempDir("cine") + "/" + name;
    stackfix::ImageRecipe recipe;
    recipe.frames = frames;
    // A null edit is moved in as is, so the file gets only the timing attributes WriteImage itself
    // writes.
    recipe.edit = std::move(edit);
    stackfix::WriteImage(path, recipe);
    return path;
}

// The returned edit points the Frame Increment Pointer at Frame Time and stores one time in ms for
// every frame, such as "100". The lambda keeps the pointer and not a copy of the text, so the
// string must outlive the edit; every call here passes a literal.
std::function<void(DcmDataset&)> FrameTime(const char* ms) {
    return [ms](DcmDataset& data) {
        data.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTime);
        data.putAndInsertString(DCM_FrameTime, ms);
    };
}

// Same as FrameTime, but with a Frame Time Vector of backslash-separated values, one per frame. In
// "0\\50\\200" the first value belongs to frame 0, and the timing test reads each value as the gap
// before that frame.
std::function<void(DcmDataset&)> FrameTimeVector(const char* values) {
    return [values](DcmDataset& data) {
        data.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTimeVector);
        data.putAndInsertString(DCM_FrameTimeVector, values);
    };
}

// A 20-frame JPEG lossless file made with the toolkit's encoder.
std::string WriteJpeg() {
    // The source is the plain 20-frame file with a 100 ms frame time. It is re-encoded into its
    // own directory under the name damaged.dcm, which the log-line test later looks for.
    const std::string plain = WriteFrames("plain.dcm", 20, FrameTime("100"));
    const std::string path = testenv::MakeTempDir("jpeg") + "/damaged.dcm";
    // The encoders are registered only for this conversion. Cleanup runs whether or not the chain
    // below succeeded, because the chain stops at its first failing step but the code after it
    // still runs.
    DJEncoderRegistration::registerCodecs();
    DcmFileFormat file;
    // Load, convert the pixel data to JPEG Process 14 SV1 (lossless), then save in that transfer
    // syntax; any failing step leaves done false.
    const bool done =
        file.loadFile(plain.c_str()).good() &&
        file.getDataset()->chooseRepresentation(EXS_JPEGProcess14SV1, nullptr).good() &&
        file.saveFile(path.c_str(), EXS_JPEGProcess14SV1).good();
    DJEncoderRegistration::cleanup();
    // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions that
    // return void. On failure the path is still returned, and the caller's load is what fails
    // after that.
    EXPECT_TRUE(done);
    return path;
}

// Damages the frames of the JPEG file from the eighth on (their fragments overwritten); the
// file is replaced whole, as a copy over it would.
void DamageFromEighthFrame(const std::string& path) {
    DcmFileFormat file;
    DcmElement* element = nullptr;
    DcmPixelSequence* sequence = nullptr;
    // The chain reaches the encapsulated pixel sequence. card() == 21 means item 0 is the offset
    // table and items 1 to 20 hold frames 0 to 19, so item k holds frame k - 1.
    bool done = file.loadFile(path.c_str()).good() &&
                file.getDataset()->findAndGetElement(DCM_PixelData, element).good() &&
                static_cast<DcmPixelData*>(element)
                    ->getEncapsulatedRepresentation(EXS_JPEGProcess14SV1, nullptr, sequence)
                    .good() &&
                sequence && sequence->card() == 21; // the offset table, a fragment per frame
    // Items 8 to 20 are frames 7 to 19. Frames 0 to 6 stay intact, which is why the tests expect
    // seven decoded frames. The loop also stops at the first item it cannot read, since done is
    // part of its condition.
    for (unsigned long item = 8; done && item < sequence->card(); ++item) {
        DcmPixelItem* fragment = nullptr;
        Uint8* bytes = nullptr;
        done = sequence->getItem(fragment, item).good() && fragment->getUint8Array(bytes).good() &&
               bytes;
        if (done) {
            // Each fragment is overwritten in place and keeps its length, so the file still loads
            // and only the frame data from that item on is spoiled.
            std::fill(bytes, bytes + fragment->getLength(), Uint8{0x5A});
        }
    }
    // The save goes to a side file that is then renamed over the path, so the path names a new
    // file instead of the old one rewritten. ASSERT_TRUE comes before the rename, so a failed save
    // returns early and leaves the original as it was.
    const std::string damaged = path + ".new";
    done = done && file.saveFile(damaged.c_str(), EXS_JPEGProcess14SV1).good();
    ASSERT_TRUE(done);
    std::filesystem::rename(damaged, path);
}

// The value of column 1 of frame f in the files above, as decoded.
double FirstRowSample(DicomImage& image) {
    // getInterData can return null, for example for an image that failed to decode; -1.0 then
    // stands for "no pixel data". Index 1 is column 1 of the first row.
    const DiPixel* pixels = image.getInterData();
    return pixels ? stackfix::SampleAt(*pixels, 1) : -1.0;
}

// Holds the frame decode after its first batch until the decode is cancelled or released.
class FirstBatchHold {
public:
    // Waits for the decode to reach the hold; false after the time-out.
    bool Reached() { return m_reached.Wait(20000); }
    // Both events are manual-reset, so once set they stay set. Reached still returns true if it is
    // called after the hook has fired, and Release also lets through any wait that starts later.
    void Release() { m_release.Set(); }
    // The frames decoded at each batch end; read once the decode has ended.
    const std::vector<int>& Batches() const { return m_batches; }

private:
    platform::Event m_reached{platform::Event::Mode::ManualReset};
    platform::Event m_release{platform::Event::Mode::ManualReset};
    // Filled on the decode thread, one entry per batch end, holding the count of frames decoded so
    // far.
    std::vector<int> m_batches;
    // The scoped hook is installed for as long as the hold lives and runs at every batch end with
    // the decoded count and the decode's cancel event. Only the first call blocks: it signals
    // m_reached, then waits up to 20 s for the cancel or for Release; later calls only record
    // their count. Because it is declared last, it is built after the members it uses and
    // destroyed before them, so it is removed before they go.
    DIVScopedFrameBatchHook m_hook{[this](int decoded, platform::Event& cancel) {
        m_batches.push_back(decoded);
        if (m_batches.size() == 1) {
            m_reached.Set();
            platform::WaitForEvents({&cancel, &m_release}, false, 20000);
        }
    }};
};

// --- The frame decode, with a recorder standing in for the cine bar ---

class FrameDecode : public stackfix::StackTest {
protected:
    // The frames of the "_WM_DIV_ONPRELOAD_FRAMES_" notices received, in order.
    std::vector<int> NoticedFrames(std::uint64_t generation) const {
        // Only preload-frames notices are kept. Each must carry the generation given to
        // StartFrameThread, so a notice left over from an earlier start fails the test.
        std::vector<int> frames;
        for (const auto& entry : recorder.Entries()) {
            if (entry.id == DIVMessages().onPreloadFrames) {
                EXPECT_EQ(entry.notice.generation, generation);
                frames.push_back(entry.notice.frame);
            }
        }
        return frames;
    }
    // A decode has ended when the last recorded entry is a preload-frames notice for frame -1, the
    // end marker. The stop tests show that a stopped decode sends this marker too.
    bool WaitForEnd() {
        return stackfix::WaitUntil([&] {
            const auto& entries = recorder.Entries();
            return !entries.empty() && entries.back().id == DIVMessages().onPreloadFrames &&
                   entries.back().notice.frame == -1;
        });
    }
};

TEST_F(FrameDecode, DecodesEveryFrameOfRtdoseWithANoticePerFrameAndOneAtTheEnd) {
    const std::shared_ptr<DIVStackItem> item = LoadOne(testenv::PydicomFile("rtdose.dcm"));
    ASSERT_TRUE(item);
    // rtdose.dcm has 15 frames; after the load only the first is decoded, and the frame thread
    // decodes the rest.
    ASSERT_EQ(item->m_nFrameCount, 15);
    ASSERT_EQ(item->GetDecodedFrameCount(), 1);
    DicomImage* first = item->GetFirstImage();

    ASSERT_TRUE(DIVStackItem::StartFrameThread(item, recorder.TargetRef(), 7));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(item->GetDecodedFrameCount(), 15);
    EXPECT_EQ(item->GetFirstImage(), first) << "the first image is kept";
    std::vector<int> expected;
    for (int frame = 0; frame < 15; ++frame) {
        expected.push_back(frame);
    }
    expected.push_back(-1);
    // One notice for each of frames 0 to 14, the first frame included, then the -1 end marker, all
    // carrying generation 7.
    EXPECT_EQ(NoticedFrames(7), expected);
    EXPECT_FALSE(item->IsFrameThreadRunning());
    EXPECT_FALSE(item->FrameDecodeFailed());

    // Each frame is the toolkit's own decode of that frame.
    DicomImage whole(testenv::PydicomFile("rtdose.dcm").c_str(), 0UL, 0UL, 15UL);
    ASSERT_EQ(whole.getStatus(), EIS_Normal);
    for (unsigned long frame : {1UL, 6UL, 7UL, 14UL}) {
        std::unique_ptr<DicomImage> reference(whole.createDicomImage(frame, 1UL));
        // The test reads m_frames under g_FrameLock, the lock the decode thread shares.
        std::lock_guard frameLock(g_FrameLock);
        const DiPixel* got = item->m_frames[frame]->getInterData();
        const DiPixel* want = reference->getInterData();
        ASSERT_TRUE(got && want);
        ASSERT_EQ(got->getCount(), want->getCount());
        for (unsigned long i = 0; i < want->getCount(); i += 97) {
            ASSERT_EQ(stackfix::SampleAt(*got, i), stackfix::SampleAt(*want, i)) << frame;
        }
    }
    // Stopping a decode that has already ended reports success.
    EXPECT_TRUE(item->StopFrameThread());
}

TEST_F(FrameDecode, AStopIsSeenBetweenBatchesAndDoesNotCarryOver) {
    const std::shared_ptr<DIVStackItem> item = LoadOne(testenv::PydicomFile("rtdose.dcm"));
    ASSERT_TRUE(item);
    {
        FirstBatchHold hold;
        ASSERT_TRUE(DIVStackItem::StartFrameThread(item, recorder.TargetRef(), 1));
        // The decode is now held after its first batch, with 7 frames: the first image plus a
        // batch of six.
        ASSERT_TRUE(hold.Reached());
        // The stop sets the cancel event that the hold is waiting on. The decode then sees the
        // cancel at the end of that batch and decodes no more.
        EXPECT_TRUE(item->StopFrameThread());
        EXPECT_EQ(hold.Batches(), std::vector<int>{7}) << "one batch of six after the first image";
    }
    EXPECT_EQ(item->GetDecodedFrameCount(), 7);
    EXPECT_FALSE(item->IsFrameThreadRunning());
    EXPECT_FALSE(item->FrameDecodeFailed()) << "a stop is no failure";
    // A stopped decode still sends its -1 end marker.
    ASSERT_TRUE(WaitForEnd());

    // The next start empties the array down to the first image and decodes everything.
    ASSERT_TRUE(DIVStackItem::StartFrameThread(item, recorder.TargetRef(), 2));
    ASSERT_TRUE(stackfix::WaitUntil([&] { return !item->IsFrameThreadRunning(); }));
    EXPECT_EQ(item->GetDecodedFrameCount(), 15);
    EXPECT_TRUE(item->StopFrameThread());
}

TEST_F(FrameDecode, ADecodeThatDoesNotStopInTimeIsKeptAndWaitedForLater) {
    const std::shared_ptr<DIVStackItem> item = LoadOne(testenv::PydicomFile("rtdose.dcm"));
    ASSERT_TRUE(item);
    platform::Event reached(platform::Event::Mode::ManualReset);
    platform::Event release(platform::Event::Mode::ManualReset);
    // Unlike FirstBatchHold, this hook blocks at every batch end and waits only for release, so
    // StopFrameThread cannot end the thread within its wait.
    const DIVScopedFrameBatchHook hook([&](int, platform::Event&) {
        reached.Set();
        release.Wait(20000); // deaf to the cancel token, as a slow decode is
    });
    std::vector<std::string> boxes;
    const platform::ScopedMessageBoxHandler answer([&](const platform::MessageBoxRequest& box) {
        boxes.push_back(box.text.str());
        return IDOK;
    });
    ASSERT_TRUE(DIVStackItem::StartFrameThread(item, recorder.TargetRef(), 1));
    ASSERT_TRUE(reached.Wait(20000));
    {
        // The loader's wait is shortened to 20 for this scope only, so the stop gives up quickly
        // and returns false.
        const DIVScopedLoaderWaitTimeout shortWait(20);
        // A failed stop shows the thread-cleaning box once, answered IDOK by the handler above,
        // and keeps the thread as a stray instead of dropping it.
        EXPECT_FALSE(item->StopFrameThread());
    }
    EXPECT_EQ(boxes, std::vector<std::string>{"Thread cleaning problem.  You may ignore it but "
                                              "better to restart the application"});
    EXPECT_EQ(DIVReapStrayLoaderThreads(), 1) << "kept, not abandoned";
    EXPECT_FALSE(item->IsFrameThreadRunning());
    release.Set();
    // Once released, the stray thread ends and the join waits for it; after that, no strays are
    // left to reap.
    DIVJoinStrayLoaderThreads();
    EXPECT_EQ(DIVReapStrayLoaderThreads(), 0);
    EXPECT_EQ(item->GetDecodedFrameCount(), 7) << "the cancel was seen at the batch's end";
    {
        DIVStackLockGuard lock; // a stop under the stack lock waits for nothing
        // The decode is started while the stack lock is held, so it cannot have run before the
        // stop.
        ASSERT_TRUE(DIVStackItem::StartFrameThread(item, recorder.TargetRef(), 2));
        // Under the lock the stop returns false without waiting and without a box, which is why
        // boxes still has one entry below.
        EXPECT_FALSE(item->StopFrameThread());
    }
    DIVJoinStrayLoaderThreads();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(item->GetDecodedFrameCount(), 7) << "a decode cancelled before it ran keeps them";
    EXPECT_FALSE(item->FrameDecodeFailed());
}

TEST_F(FrameDecode, DamagedFramesEndTheDecodeWithTheFramesBeforeThemAndALogLine) {
    // The loader decodes every frame to show the first: the file is damaged after that.
    const std::string path = WriteJpeg();
    // The item is loaded from the intact file; the damage is done only after the load.
    const std::shared_ptr<DIVStackItem> item = LoadOne(path);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->m_nFrameCount, 20);
    DamageFromEighthFrame(path);
    stackfix::LogCapture log;
    ASSERT_TRUE(DIVStackItem::StartFrameThread(item, recorder.TargetRef(), 3));
    ASSERT_TRUE(WaitForEnd());
    // The decode keeps the seven frames before the damage and ends with FrameDecodeFailed set.
    EXPECT_EQ(item->GetDecodedFrameCount(), 7);
    EXPECT_TRUE(item->FrameDecodeFailed());
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    // Exactly one log line names the file and how far the decode got: 7 of 20.
    EXPECT_NE(lines[0].find("damaged.dcm stopped decoding after 7 of 20"), std::string::npos)
        << lines[0];
    // The frames before the damage are the encoded ones.
    std::lock_guard frameLock(g_FrameLock);
    // Under g_FrameLock, column 1 of each kept frame is compared with that of frame 0.
    for (int frame = 0; frame < 7; ++frame) {
        EXPECT_EQ(FirstRowSample(*item->m_frames[static_cast<std::size_t>(frame)]),
                  FirstRowSample(*item->m_frames[0]))
            << "every frame of the fixture holds the same ramp";
    }
}

// --- The cine bar in a view ---

class Cine : public ViewFixture {
protected:
    // Shows the one file; the bar is bound to its item when it has frames to play.
    std::shared_ptr<DIVStackItem> Show(const std::string& path) {
        // The image is shown at position 0 and the helper waits for one load; only after that does
        // a repaint bind the bar.
        const IImageData image(path.c_str(), "", "");
        view->ShowImage(&image, 0, "");
        EXPECT_TRUE(WaitLoaded(1));
        Window().repaint(); // a paint binds the bar to the current item
        return Window().Stack().GetCurrentItem();
    }
    // Shows the file with every frame decoded.
    std::shared_ptr<DIVStackItem> ShowDecoded(const std::string& path) {
        std::shared_ptr<DIVStackItem> item = Show(path);
        // Decoding is needed only for items with more than one frame. A false result from
        // EnsureFramesLoading means frames are still missing, so the helper waits until buffering
        // ends and then delivers the posted notices.
        if (item && item->m_nFrameCount > 1 && !Bar().EnsureFramesLoading()) {
            EXPECT_TRUE(stackfix::WaitUntil([&] { return !Bar().IsBuffering(); }));
            stackfix::DeliverPostedEvents();
        }
        // Every caller relies on this: the item is fully decoded before the test plays it.
        EXPECT_EQ(item->GetDecodedFrameCount(), item->m_nFrameCount);
        return item;
    }
    CMultiframeCtrlBar& Bar() { return *Window().CineBar(); }
    // The frames shown by `ticks` timer ticks (the view's "_WM_DIV_STACK_UPDATED_" notices).
    std::vector<int> Tick(int ticks) {
        std::vector<int> shown;
        // The observer collects the frame of each stack-updated notice the view sends.
        Window().SetStackMessageObserver([&](UINT id, const DIVStackNotice& notice) {
            if (id == DIVMessages().stackUpdated) {
                shown.push_back(notice.frame);
            }
        });
        for (int i = 0; i < ticks; ++i) {
            // Each tick calls the playback timer handler directly, without a real timer.
            // Delivering the posted events at once lets the observer see the update from that
            // tick.
            Bar().OnTimer(CMultiframeCtrlBar::kPlaybackTimerId);
            stackfix::DeliverPostedEvents();
            EXPECT_TRUE(Bar().IsPlaying()) << "each tick sets the timer again";
        }
        // The observer is cleared before returning because its lambda refers to the local vector
        // shown.
        Window().SetStackMessageObserver(nullptr);
        return shown;
    }

    // The manual clock replaces the program's clock for the fixture's lifetime, so time moves only
    // through Advance. The override is declared after the clock, so it is built after it and
    // removed before it.
    platform::ManualClock clock;
    platform::ScopedClockOverride clockOverride{clock};
};

TEST_F(Cine, IsBoundToAMultiFrameItemAndHiddenForASingleFrame) {
    const std::shared_ptr<DIVStackItem> item =
        Show(WriteFrames("twenty.dcm", 20, FrameTime("100")));
    ASSERT_TRUE(item);
    EXPECT_EQ(Bar().Item(), item);
    EXPECT_TRUE(Bar().isVisible());
    // The bar carries control id 60101 and is 250 x 40.
    EXPECT_EQ(Bar().property("controlId").toInt(), 60101);
    EXPECT_EQ(Bar().size(), QSize(250, 40));
    EXPECT_EQ(Bar().PlayButton()->text(), ">");
    EXPECT_EQ(Bar().PlayButton()->toolTip(), "Play/Stop");
    // The counter is 1-based: frame 0 shows as "1 of 20", at 0.0 sec.
    EXPECT_EQ(Bar().Counter()->text(), "1 of 20 (0.0 sec)");
    item->m_nCurrentFrame = 0;
    Bar().OnPlayStop();
    // "|||" means the bar is waiting for frames: the play started a decode of the other 19.
    EXPECT_EQ(Bar().PlayButton()->text(), "|||");
    // Showing a one-frame image hides the bar, and the hidden bar ends both the buffering and the
    // play.
    const std::shared_ptr<DIVStackItem> single = Show(testenv::PydicomFile("CT_small.dcm"));
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_FALSE(Bar().IsBuffering()) << "a hidden bar plays nothing";
    EXPECT_FALSE(Bar().IsPlaying());
    EXPECT_EQ(Bar().PlayButton()->text(), ">");
}

TEST_F(Cine, ADraggedBarStaysWhereItIsDroppedUntilTheViewIsResized) {
    ASSERT_TRUE(Show(WriteFrames("dragged.dcm", 20, FrameTime("100"))));
    CDicomImageView& w = Window();
    // The bar's home is centred across the view, its bottom 6 px above the view's bottom.
    const auto bottomCentre = [&] { return QPoint((w.width() - 250) / 2, w.height() - 40 - 6); };
    ASSERT_EQ(Bar().pos(), bottomCentre());
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                          QPoint local) {
        QMouseEvent event(type, QPointF(local), QPointF(Bar().mapToGlobal(local)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&Bar(), &event);
    };
    // A drag of (10, -60) in two moves, each given where the pointer is on the bar as it is then.
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(5, 5));
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(10, -25));
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(10, -25));
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(5, 5));
    // The global positions come from mapToGlobal at the time of each send, so they follow the bar
    // as it moves.
    const QPoint dropped = bottomCentre() + QPoint(10, -60);
    EXPECT_EQ(Bar().pos(), dropped);
    // Painting leaves it there.
    w.repaint();
    w.repaint();
    EXPECT_EQ(Bar().pos(), dropped);
    // A new size places it again.
    w.resize(w.width() + 40, w.height() + 20);
    EXPECT_EQ(Bar().pos(), bottomCentre());
}

TEST_F(Cine, PlayWaitsForTheFramesThenPlaysFromTheFirst) {
    const std::shared_ptr<DIVStackItem> item =
        Show(WriteFrames("thirty.dcm", 30, FrameTime("100")));
    ASSERT_TRUE(item);
    // Playing from frame 5 still restarts at frame 0 once every frame is decoded.
    item->m_nCurrentFrame = 5;
    FirstBatchHold hold;
    Bar().OnPlayStop();
    EXPECT_EQ(Bar().PlayButton()->text(), "|||");
    ASSERT_TRUE(hold.Reached());
    stackfix::DeliverPostedEvents();
    // While the hold lasts the counter shows the 1-based current frame and how many frames are
    // decoded so far: 6 and 7.
    EXPECT_EQ(Bar().Counter()->text(), "6 of 30 (buffering 7)");
    hold.Release();
    ASSERT_TRUE(stackfix::WaitUntil([&] { return Bar().IsPlaying(); }));
    // "||" means playing, after the wait for frames.
    EXPECT_EQ(Bar().PlayButton()->text(), "||");
    EXPECT_EQ(item->GetDecodedFrameCount(), 30);
    EXPECT_EQ(item->m_nCurrentFrame, 0);
    // From frame 0, two ticks show frames 1 and 2.
    EXPECT_EQ(Tick(2), (std::vector<int>{1, 2}));
    Bar().OnPlayStop();
    EXPECT_FALSE(Bar().IsPlaying());
    EXPECT_EQ(Bar().PlayButton()->text(), ">");
}

TEST_F(Cine, APressWhileBufferingCancelsTheDecode) {
    const std::shared_ptr<DIVStackItem> item = Show(testenv::PydicomFile("rtdose.dcm"));
    ASSERT_TRUE(item);
    FirstBatchHold hold;
    Bar().OnPlayStop();
    ASSERT_TRUE(hold.Reached());
    EXPECT_TRUE(Bar().IsBuffering());
    // A second press while buffering stops the decode, and no play starts once it ends.
    Bar().OnPlayStop(); // cancels
    EXPECT_FALSE(Bar().IsBuffering());
    EXPECT_EQ(Bar().PlayButton()->text(), ">");
    stackfix::DeliverPostedEvents();
    EXPECT_FALSE(Bar().IsPlaying());
    EXPECT_EQ(item->GetDecodedFrameCount(), 7);
    // The counter now shows the seven decoded frames in place of a time.
    EXPECT_EQ(Bar().Counter()->text(), "1 of 15 (7)");
}

TEST_F(Cine, ADamagedFileEndsBufferingWithItsFramesAndIsNotDecodedAgain) {
    const std::string path = WriteJpeg();
    const std::shared_ptr<DIVStackItem> item = Show(path);
    ASSERT_TRUE(item);
    DamageFromEighthFrame(path);
    Bar().OnPlayStop();
    EXPECT_EQ(Bar().PlayButton()->text(), "|||");
    // A failed decode ends the wait; the button goes back to ">" without playing.
    ASSERT_TRUE(stackfix::WaitUntil([&] { return Bar().PlayButton()->text() == ">"; }));
    EXPECT_FALSE(Bar().IsPlaying()) << "the waiting play ended";
    EXPECT_TRUE(item->FrameDecodeFailed());
    EXPECT_EQ(item->GetDecodedFrameCount(), 7);

    // Play again: the seven frames play, and no decode is queued.
    Bar().OnPlayStop();
    EXPECT_EQ(DIVLoaderQueue::Instance().Pending(), 0);
    EXPECT_FALSE(Bar().IsBuffering());
    EXPECT_EQ(Bar().PlayButton()->text(), "||");
    // The lap covers only the decoded frames: 1 to 6, then back to 0.
    EXPECT_EQ(Tick(8), (std::vector<int>{1, 2, 3, 4, 5, 6, 0, 1}));
    EXPECT_EQ(item->GetDecodedFrameCount(), 7);
}

TEST_F(Cine, LoopAndSweepOrders) {
    const std::string four = WriteFrames("four.dcm", 4, FrameTime("100"));
    const std::string two = WriteFrames("two.dcm", 2, FrameTime("100"));
    const struct {
        const std::string* path;
        int sweep;
        std::vector<int> frames;
    } cases[] = {
        {&four, 0, {1, 2, 3, 0, 1, 2, 3, 0}},
        {&four, 1, {1, 2, 3, 2, 1, 0, 1, 2}},
        {&two, 0, {1, 0, 1, 0}},
        {&two, 1, {1, 0, 1, 0}},
    };
    std::shared_ptr<DIVStackItem> fourItem;
    for (const auto& c : cases) {
        const std::shared_ptr<DIVStackItem> item = ShowDecoded(*c.path);
        ASSERT_TRUE(item);
        if (c.path == &four) {
            fourItem = item;
        }
        Bar().SetSweep(c.sweep);
        // The direction is reset each case because a sweep can leave it reversed.
        Bar().SetDirection(1);
        item->m_nCurrentFrame = 0;
        Bar().Play();
        ASSERT_TRUE(Bar().IsPlaying());
        EXPECT_EQ(Tick(static_cast<int>(c.frames.size())), c.frames) << *c.path << c.sweep;
        EXPECT_EQ(Bar().SkippedInLap(), 0);
        Bar().StopPlayback();
    }
    // Binding another item ends playing.
    Bar().Play();
    ASSERT_TRUE(Bar().IsPlaying());
    ASSERT_TRUE(fourItem);
    // Binding another item, even one shown before, ends the play and resets the button.
    Bar().SetItem(fourItem);
    EXPECT_FALSE(Bar().IsPlaying());
    EXPECT_EQ(Bar().PlayButton()->text(), ">");
}

TEST_F(Cine, EachFrameIsHeldForItsOwnTimeLapAfterLap) {
    const struct {
        const char* name; // also the file's
        std::function<void(DcmDataset&)> timing;
        int frames;
        int sweep;
        std::vector<int> shown;  // the frames of the ticks, from frame 0
        std::vector<int> heldMs; // the timer period after Play, then after each tick
    } cases[] = {
        {"two-loop", FrameTime("100"), 2, 0, {1, 0, 1, 0}, {100, 100, 100, 100, 100}},
        {"two-sweep", FrameTime("100"), 2, 1, {1, 0, 1, 0}, {100, 100, 100, 100, 100}},
        // Gaps of 50 then 200 ms: frame 0 shows for 50, frames 1 and 2 (the last keeps the gap
        // before it) for 200.
        {"vector-loop",
         FrameTimeVector("0\\50\\200"),
         3,
         0,
         {1, 2, 0, 1, 2, 0},
         {50, 200, 200, 50, 200, 200, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<DIVStackItem> item =
            ShowDecoded(WriteFrames(std::string(c.name) + ".dcm", c.frames, c.timing));
        ASSERT_TRUE(item);
        Bar().SetSweep(c.sweep);
        Bar().SetDirection(1);
        item->m_nCurrentFrame = 0;
        Bar().Play();
        std::vector<int> shown;
        // The first period is read right after Play, before any tick.
        std::vector<int> held{Bar().TimerPeriodMs()};
        for (std::size_t k = 0; k < c.shown.size(); ++k) {
            // Advancing by exactly the current period makes each tick come due on time, so no
            // frame is skipped.
            clock.Advance(Bar().TimerPeriodMs()); // on time: nothing is skipped
            const std::vector<int> frames = Tick(1);
            shown.insert(shown.end(), frames.begin(), frames.end());
            held.push_back(Bar().TimerPeriodMs());
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(held, c.heldMs);
        EXPECT_EQ(Bar().SkippedInLap(), 0);
        Bar().StopPlayback();
    }
}

TEST_F(Cine, AnItemOfOneFrameNeverPlays) {
    const std::shared_ptr<DIVStackItem> one = Show(testenv::PydicomFile("CT_small.dcm"));
    // Even when bound directly, a one-frame item does not play in either order.
    Bar().SetItem(one);
    for (int sweep : {0, 1}) {
        Bar().SetSweep(sweep);
        Bar().Play();
        EXPECT_FALSE(Bar().IsPlaying());
        EXPECT_EQ(Bar().PlayButton()->text(), ">");
    }
}

TEST_F(Cine, ALateClockSkipsFramesAndTheLapEndsOnTime) {
    const std::shared_ptr<DIVStackItem> item =
        ShowDecoded(WriteFrames("twenty.dcm", 20, FrameTime("100")));
    ASSERT_TRUE(item);
    Bar().SetSweep(0);
    item->m_nCurrentFrame = 0;
    Bar().Play();
    EXPECT_EQ(Bar().TimerPeriodMs(), 100);
    // At 100 ms a frame, frame 3 is due at 300. Being 350 ms in, the tick shows frame 3 and counts
    // frames 1 and 2 as skipped.
    clock.Advance(350); // painting fell behind: frames 1 and 2 are late
    EXPECT_EQ(Tick(1), std::vector<int>{3});
    EXPECT_EQ(Bar().SkippedInLap(), 2);
    // 350 + 1650 = 2000 ms, the end of a 20-frame lap, so the tick shows frame 0 and the count of
    // skipped frames starts again at zero.
    clock.Advance(1650); // the end of the lap
    EXPECT_EQ(Tick(1), std::vector<int>{0}) << "the next lap starts on time";
    EXPECT_EQ(Bar().SkippedInLap(), 0);
    clock.Advance(100);
    EXPECT_EQ(Tick(1), std::vector<int>{1});
    // Far behind: one tick skips at most one lap and shows a frame.
    clock.Advance(1000000);
    EXPECT_EQ(Tick(1).size(), 1u);
    EXPECT_TRUE(Bar().IsPlaying());
}

TEST_F(Cine, ZeroFrameTimesPlayWithoutSpinning) {
    const std::shared_ptr<DIVStackItem> zeroTime =
        ShowDecoded(WriteFrames("zero-time.dcm", 4, FrameTime("0")));
    ASSERT_TRUE(zeroTime);
    Bar().SetSweep(0);
    zeroTime->m_nCurrentFrame = 0;
    Bar().Play();
    // A single frame time of 0 gives a period of 62.5 ms, read back as the whole number 62.
    EXPECT_EQ(Bar().TimerPeriodMs(), 62) << "62.5 ms";
    EXPECT_EQ(Tick(4), (std::vector<int>{1, 2, 3, 0}));
    Bar().StopPlayback();

    const std::shared_ptr<DIVStackItem> zeroVector =
        ShowDecoded(WriteFrames("zero-vector.dcm", 4, FrameTimeVector("0\\0\\0\\0")));
    ASSERT_TRUE(zeroVector);
    const struct {
        int sweep;
        std::vector<int> frames;
    } cases[] = {{0, {1, 2, 3, 0, 1, 2}}, {1, {1, 2, 3, 2, 1, 0}}};
    for (const auto& c : cases) {
        Bar().SetSweep(c.sweep);
        Bar().SetDirection(1);
        zeroVector->m_nCurrentFrame = 0;
        Bar().Play();
        // A vector of zero gaps gives a period of 1 ms instead of 0.
        EXPECT_EQ(Bar().TimerPeriodMs(), 1);
        EXPECT_EQ(Tick(static_cast<int>(c.frames.size())), c.frames) << c.sweep;
        // Three 1 ms frames late, the tick still shows one frame.
        clock.Advance(3); // a late clock on 1 ms frames still advances one lap at most
        EXPECT_EQ(Tick(1).size(), 1u);
        Bar().StopPlayback();
    }
}

TEST_F(Cine, TheCounterShowsTheFrameAndItsTime) {
    const std::shared_ptr<DIVStackItem> item =
        ShowDecoded(WriteFrames("twenty.dcm", 20, FrameTime("100")));
    ASSERT_TRUE(item);
    item->m_nCurrentFrame = 4;
    Bar().UpdateCounter();
    // Frame 4 is shown as 5 of 20, at 4 x 100 ms = 0.4 sec.
    EXPECT_EQ(Bar().Counter()->text(), "5 of 20 (0.4 sec)");
    // The slider runs from frame 0 to count - 1, here 19, and follows the current frame.
    EXPECT_EQ(Bar().Slider()->maximum(), 19);
    EXPECT_EQ(Bar().Slider()->value(), 4);
    // With no current frame (-1), the counter shows "---".
    item->m_nCurrentFrame = -1; // no frame
    Bar().UpdateCounter();
    EXPECT_EQ(Bar().Counter()->text(), "---");
}

TEST_F(Cine, TheSliderMovesThroughDecodedFramesAndWaitsForMissingOnes) {
    const std::shared_ptr<DIVStackItem> item =
        Show(WriteFrames("thirty.dcm", 30, FrameTime("100")));
    ASSERT_TRUE(item);
    // Dragging the thumb over frames not yet decoded is ignored and does not start a decode.
    Bar().OnHScroll(Scroll::kThumbTrack, 9); // ignored while frames are missing
    EXPECT_FALSE(Bar().IsBuffering());
    // A step, unlike a drag, starts the decode and lands on frame 1 once the frames are there.
    Bar().OnHScroll(Scroll::kLineRight, 0); // waits for the frames, then lands on frame 1
    EXPECT_EQ(Bar().PlayButton()->text(), "|||");
    std::vector<int> shown;
    Window().SetStackMessageObserver([&](UINT id, const DIVStackNotice& notice) {
        if (id == DIVMessages().stackUpdated) {
            shown.push_back(notice.frame);
        }
    });
    ASSERT_TRUE(stackfix::WaitUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, std::vector<int>{1});
    EXPECT_EQ(view->GetCurrentFrame(), 1);
    const struct {
        Scroll code;
        int thumb, frame;
    } cases[] = {{Scroll::kRight, 0, 29},        {Scroll::kLineRight, 0, 29},
                 {Scroll::kPageLeft, 0, 28},     {Scroll::kThumbTrack, 12, 12},
                 {Scroll::kThumbPosition, 3, 3}, {Scroll::kLeft, 0, 0},
                 {Scroll::kLineLeft, 0, 0},      {Scroll::kEndScroll, 7, 0}};
    for (const auto& c : cases) {
        Bar().OnHScroll(c.code, c.thumb);
        stackfix::DeliverPostedEvents();
        EXPECT_EQ(item->m_nCurrentFrame, c.frame) << static_cast<int>(c.code);
        EXPECT_EQ(Bar().Slider()->value(), c.frame);
    }
    // The control's own actions take the same road.
    Bar().Slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    stackfix::DeliverPostedEvents();
    EXPECT_EQ(item->m_nCurrentFrame, 1);
    Bar().Slider()->triggerAction(QAbstractSlider::SliderToMaximum);
    stackfix::DeliverPostedEvents();
    EXPECT_EQ(view->GetCurrentFrame(), 29);
    EXPECT_EQ(Bar().Slider()->value(), 29);
    Window().SetStackMessageObserver(nullptr);
}

TEST_F(Cine, TheStackAnimationHandsAnItemOverForOnePassAndGetsItBack) {
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    const std::string four = WriteFrames("four.dcm", 4, FrameTime("100"));
    // The four-frame file sits between two single slices, at position 1.
    LoadStack({slices[0], four, slices[1]});
    frame->OnStartStop();
    frame->OnTimer(DIVFrame::kAnimationTimerId); // image 0
    // At the multi-frame item the stack animation stops its own timer (id 0) and hands the item to
    // the bar for one pass, which first waits for the frames.
    frame->OnTimer(DIVFrame::kAnimationTimerId); // the four frames: handed over
    EXPECT_EQ(view->GetPosition(), 1);
    EXPECT_EQ(frame->AnimationTimerId(), 0u);
    EXPECT_TRUE(Bar().IsSinglePass());
    EXPECT_EQ(Bar().PlayButton()->text(), "|||");
    ASSERT_TRUE(stackfix::WaitUntil([&] { return Bar().IsPlaying(); }));
    EXPECT_EQ(Tick(3), (std::vector<int>{1, 2, 3}));
    // The pass ends: the bar stops and the stack animation runs on.
    Bar().OnTimer(CMultiframeCtrlBar::kPlaybackTimerId);
    EXPECT_FALSE(Bar().IsPlaying());
    EXPECT_FALSE(Bar().IsSinglePass());
    EXPECT_EQ(frame->AnimationTimerId(), DIVFrame::kAnimationTimerId);
    EXPECT_EQ(frame->StartStopButton()->text(), "||");

    // The user's own play of that item later never resumes the animation.
    frame->OnStartStop();
    ASSERT_EQ(frame->StartStopButton()->text(), ">");
    // The animation is stopped first. The bar is then bound to the item by hand and played from
    // frame 2, so this is a play without a single pass: it wraps from 3 to 0 and leaves the
    // animation timer at 0.
    Bar().SetItem(Window().Stack().GetItem(1));
    Window().Stack().GetItem(1)->m_nCurrentFrame = 2;
    Bar().OnPlayStop();
    EXPECT_EQ(Tick(2), (std::vector<int>{3, 0}));
    EXPECT_EQ(frame->AnimationTimerId(), 0u);
}

// --- The settings dialog ---

class AnimationSettings : public ::testing::Test {
protected:
    // The three globals are saved here and restored in the destructor, so the cases below do not
    // change them for other tests.
    AnimationSettings()
        : m_rate(g_StackAnimFrameRate), m_sweep(g_StackAnimSweep), m_lap(g_StackAnimSingleLap) {}
    ~AnimationSettings() override {
        g_StackAnimFrameRate = m_rate;
        g_StackAnimSweep = m_sweep;
        g_StackAnimSingleLap = m_lap;
    }

    // Opens the dialog, types text, checks sweeping and single lap, presses OK; returns the
    // dialog's result and what the dialog showed when it opened.
    int Run(const QString& text, QString* shown = nullptr) {
        // The handler stands in for the user in the modal dialog. The reference dynamic_cast
        // throws std::bad_cast if the dialog is not a StackAnimProps.
        const ScopedModalDialogHandler user([&](QDialog& dialog) {
            auto& props = dynamic_cast<StackAnimProps&>(dialog);
            if (shown) {
                *shown = props.RateEdit()->text();
            }
            props.RateEdit()->setText(text);
            props.SweepingButton()->setChecked(true);
            props.SingleLapBox()->setChecked(true);
            // accept is called every time; a refused rate shows a box and the call below returns
            // Rejected.
            props.accept();
        });
        return DIVShowStackAnimProps(nullptr);
    }

private:
    double m_rate;
    int m_sweep;
    int m_lap;
};

TEST_F(AnimationSettings, RefusesAMissingOrOutOfRangeRateAndKeepsAnAcceptedOne) {
    const struct {
        const char* text;
        bool accepted;
        const char* box;
        double rate;
    } cases[] = {
        {"", false, "Please set frame rate value.", 3.0},
        {"0.5", false, "Please set frame rate value between 1.0 and 45.0.", 3.0},
        {"46", false, "Please set frame rate value between 1.0 and 45.0.", 3.0},
        {"1", true, nullptr, 1.0},
        {"45", true, nullptr, 45.0},
        {"12.5", true, nullptr, 12.5},
    };
    for (const auto& c : cases) {
        g_StackAnimFrameRate = 3.0;
        g_StackAnimSweep = 0;
        g_StackAnimSingleLap = 0;
        std::vector<std::string> boxes;
        const platform::ScopedMessageBoxHandler answer([&](const platform::MessageBoxRequest& r) {
            boxes.push_back(r.text.str());
            return IDOK;
        });
        EXPECT_EQ(Run(c.text), c.accepted ? QDialog::Accepted : QDialog::Rejected) << c.text;
        EXPECT_EQ(g_StackAnimFrameRate, c.rate) << c.text;
        EXPECT_EQ(g_StackAnimSweep, c.accepted ? 1 : 0);
        EXPECT_EQ(g_StackAnimSingleLap, c.accepted ? 1 : 0);
        EXPECT_EQ(boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{})
            << c.text;
    }
    QString shown;
    // The previous case left the rate at 12.5, which the dialog shows as the whole number 13.
    Run("7", &shown);
    EXPECT_EQ(shown, "13") << "12.5 is shown rounded";
}

TEST_F(AnimationSettings, DefaultsApplyAtOnceAndStayAfterCancel) {
    g_StackAnimFrameRate = 20.0;
    g_StackAnimSweep = 1;
    g_StackAnimSingleLap = 1;
    const ScopedModalDialogHandler user([&](QDialog& dialog) {
        auto& props = dynamic_cast<StackAnimProps&>(dialog);
        EXPECT_TRUE(props.SweepingButton()->isChecked());
        EXPECT_TRUE(props.SingleLapBox()->isChecked());
        EXPECT_EQ(props.RateEdit()->text(), "20");
        props.RateUp()->click();
        EXPECT_EQ(props.RateEdit()->text(), "21");
        // Defaults set rate 1, looping and no single lap, and store them in the globals at once.
        props.DefaultsButton()->click();
        EXPECT_TRUE(props.LoopingButton()->isChecked());
        EXPECT_FALSE(props.SingleLapBox()->isChecked());
        EXPECT_EQ(props.RateEdit()->text(), "1");
        // At 1, the bottom of the up-down's range, stepping down stays at 1.
        props.RateDown()->click();
        EXPECT_EQ(props.RateEdit()->text(), "1") << "the up-down stays in its range";
        props.reject();
    });
    // Cancelling keeps the defaults, which were already stored when the button was clicked.
    EXPECT_EQ(DIVShowStackAnimProps(nullptr), QDialog::Rejected);
    EXPECT_EQ(g_StackAnimFrameRate, 1.0);
    EXPECT_EQ(g_StackAnimSweep, 0);
    EXPECT_EQ(g_StackAnimSingleLap, 0);
}

} // namespace
