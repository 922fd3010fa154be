// The image stack, its loaders and the item cache: message order, reuse of cached items,
// failures and their texts, eviction without freeing what is listed, stopping with and
// without a time-out, the wavelet path and pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <QImage>
#include <QtGlobal>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <dcmtk/dcmimgle/diutils.h>

#include "StackFixtures.h"
#include "WaveletFixtures.h"
#include "platform/Event.h"
#include "platform/MessageBox.h"
#include "sim/wdec/WdecFormat.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/IImageData.h"
#include "view/decode/DIVDecoders.h"
#include "view/decode/DIVWavelet.h"
#include "view/stack/DIVLoaderQueue.h"
#include "view/stack/DIVLoaderThreads.h"
#include "view/stack/DIVStack.h"
#include "view/stack/DIVStackItem.h"
#include "view/stack/DIVStackItemLoader.h"
#include "view/stack/DIVStackSession.h"

using stackfix::MessageRecorder;

namespace {

// This is the exact text of the box shown when stopping the loaders times out. It is compared in
// the time-out test.
constexpr char kThreadCleaningProblem[] =
    "Thread cleaning problem.  You may ignore it but better to restart the application";

class StackLoading : public stackfix::StackTest {
protected:
    // The cache is keyed by CString(path), so a path must be spelled as it was added. Null means
    // no entry.
    static std::shared_ptr<DIVStackItem> Cached(const std::string& path) {
        std::lock_guard lock(g_StackLock);
        const auto it = DIVGetStackItemCache().find(CString(path));
        return it == DIVGetStackItemCache().end() ? nullptr : it->second;
    }
};

TEST_F(StackLoading, EachItemReportsStartedFirstFrameAndCompletedInTheAddedOrder) {
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    ASSERT_EQ(slices.size(), 5u);
    for (const std::string& slice : slices) {
        Add(slice);
    }
    // Five completions across all items. Afterwards IdsFor checks each file's own three messages
    // in order.
    ASSERT_TRUE(WaitForCompleted(5));
    const DIVMessageIds& ids = DIVMessages();
    for (const std::string& slice : slices) {
        EXPECT_EQ(recorder.IdsFor(slice),
                  (std::vector<UINT>{ids.stackItemStarted, ids.stackFirstFrameCompleted,
                                     ids.stackItemCompleted}))
            << slice;
    }
    ASSERT_EQ(stack.GetItemCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(stack.GetItem(i)->GetFilePath(), CString(slices[static_cast<std::size_t>(i)]));
        EXPECT_TRUE(stack.GetItem(i)->IsReusable());
    }
    // Every recorded notice carries the stack's current generation.
    for (const auto& entry : recorder.Entries()) {
        EXPECT_EQ(entry.notice.generation, stack.Generation());
    }
}

TEST_F(StackLoading, ACachedPathIsListedTwiceWithOneLoader) {
    const std::string path = testenv::PydicomFile("CT_small.dcm");
    const int loadersBefore = DIVStackLoadersStarted();
    const std::shared_ptr<DIVStackItem> first = LoadOne(path);
    ASSERT_TRUE(first && first->IsReusable());
    EXPECT_NE(first->m_loadStartMs.load(), 0);

    // Both later Adds hit the cache. They reuse the first item without a new loader or a Started
    // message, though each still reports completion, which is why three completions are awaited.
    Add(path);
    Add(path);
    ASSERT_TRUE(WaitForCompleted(3));
    EXPECT_EQ(DIVStackLoadersStarted() - loadersBefore, 1);
    ASSERT_EQ(stack.GetItemCount(), 3);
    EXPECT_EQ(stack.GetItem(1), first);
    EXPECT_EQ(stack.GetItem(2), first);
    EXPECT_EQ(recorder.Count(DIVMessages().stackItemStarted), 1);
    // Reuse resets the load start time to 0.
    EXPECT_EQ(first->m_loadStartMs.load(), 0) << "a reused item has no load time";
}

TEST_F(StackLoading, AReusedItemWaitsForTheImagesAddedBeforeIt) {
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    const std::shared_ptr<DIVStackItem> cached = LoadOne(slices[0]);
    // Stopping, waiting and clearing empties the list, but the cache keeps the item and the
    // recorder keeps the messages of the first load.
    stack.SetStopping();
    stack.WaitForLoaderThreads();
    stack.Clear();

    {
        // Both added before the first loader can run.
        DIVStackLockGuard lock;
        stack.AddImageData(IImageData(slices[1].c_str(), "", ""));
        stack.AddImageData(IImageData(slices[0].c_str(), "", "")); // cached, but added second
    }
    stack.StartLoaders();
    // Three completions: one from the first load, one from slices[1] and one from the reuse of
    // slices[0].
    ASSERT_TRUE(WaitForCompleted(3));
    ASSERT_EQ(stack.GetItemCount(), 2);
    EXPECT_EQ(stack.GetItem(0)->GetFilePath(), CString(slices[1]));
    EXPECT_EQ(stack.GetItem(1), cached);
    const DIVMessageIds& ids = DIVMessages();
    // The first three ids come from the original load. The reuse adds only FirstFrameCompleted and
    // Completed, after slices[1]'s load, which was added before it.
    EXPECT_EQ(recorder.IdsFor(slices[0]),
              (std::vector<UINT>{ids.stackItemStarted, ids.stackFirstFrameCompleted,
                                 ids.stackItemCompleted, ids.stackFirstFrameCompleted,
                                 ids.stackItemCompleted}));
}

// Each failure still completes. Its text names only the file, not its folder, and the item has no
// image and is not reusable.
TEST_F(StackLoading, FailuresBecomeTheItemsErrorText) {
    const std::string folder = testenv::MakeTempDir("fail");
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {folder + "/nothere.dcm", "File nothere.dcm not found"},
        {testenv::PydicomFile("MR_truncated.dcm"), "*** Error loading file MR_truncated.dcm"},
        {testenv::PydicomFile("reportsi.dcm"), "Missing bits attribute \nFile reportsi.dcm"},
    };
    int completed = 0;
    for (const auto& c : cases) {
        Add(c.path);
        // completed is cumulative because the recorder keeps every earlier completion.
        ASSERT_TRUE(WaitForCompleted(++completed)) << c.path;
        const std::shared_ptr<DIVStackItem> item = stack.GetItem(stack.GetItemCount() - 1);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetErrorText(), c.error);
        EXPECT_EQ(item->GetFirstImage(), nullptr);
        EXPECT_FALSE(item->IsReusable());
    }
    const DIVMessageIds& ids = DIVMessages();
    // A failed decode still sends the full Started, FirstFrameCompleted, Completed sequence.
    EXPECT_EQ(recorder.IdsFor(cases[2].path),
              (std::vector<UINT>{ids.stackItemStarted, ids.stackFirstFrameCompleted,
                                 ids.stackItemCompleted}));
}

TEST_F(StackLoading, AFailedItemIsDecodedAgain) {
    const std::string path = testenv::PydicomFile("MR_truncated.dcm");
    const std::shared_ptr<DIVStackItem> failed = LoadOne(path);
    ASSERT_FALSE(failed->GetErrorText().IsEmpty());
    // A failed item does go into the cache, but it is not reused from there.
    EXPECT_EQ(Cached(path), failed);

    const int loadersBefore = DIVStackLoadersStarted();
    const std::shared_ptr<DIVStackItem> again = LoadOne(path);
    // The second load starts its own loader and replaces the cache entry with the new item. The
    // old item stays listed with its own error text.
    EXPECT_EQ(DIVStackLoadersStarted() - loadersBefore, 1);
    EXPECT_NE(again, failed);
    EXPECT_EQ(again->GetErrorText(), failed->GetErrorText());
    EXPECT_EQ(Cached(path), again);
    // The stack still lists the old item, whole.
    EXPECT_EQ(stack.GetItem(0), failed);
    EXPECT_EQ(failed->GetErrorText(), "*** Error loading file MR_truncated.dcm");
}

TEST_F(StackLoading, AMultiFrameImageKeepsItsFrameCountAndDecodesOneFrame) {
    const std::shared_ptr<DIVStackItem> item = LoadOne(testenv::PydicomFile("rtdose.dcm"));
    ASSERT_TRUE(item->IsReusable());
    // The file declares 15 frames, but only one is decoded at load. FrameIncrements has one entry
    // more than the frame count: 16.
    EXPECT_EQ(item->m_nFrameCount, 15);
    EXPECT_EQ(item->GetDecodedFrameCount(), 1);
    EXPECT_EQ(item->m_dhi.FrameIncrements.size(), 16u);
    EXPECT_FLOAT_EQ(item->m_dhi.FrameIncrements[15], 62.5f);
    EXPECT_TRUE(item->m_pSourceFile != nullptr);
}

TEST_F(StackLoading, FrameCountsBeyondThePixelDataAreClamped) {
    const std::string folder = testenv::MakeTempDir("frames");
    const struct {
        const char* value;
        int frames;
    } cases[] = {{"0", 1}, {"-3", 1}, {"abc", 1}, {"1000000000", 3}};
    int completed = 0;
    for (const auto& c : cases) {
        // The suffix is the completion count before it is incremented, so the files are named
        // frames0 to frames3.
        const std::string path = folder + "/frames" + std::to_string(completed) + ".dcm";
        stackfix::ImageRecipe recipe;
        recipe.frames = 3;
        const std::string value = c.value;
        recipe.edit = [value](DcmDataset& d) {
            d.putAndInsertString(DCM_NumberOfFrames, value.c_str());
        };
        stackfix::WriteImage(path, recipe);
        Add(path);
        ASSERT_TRUE(WaitForCompleted(++completed));
        const std::shared_ptr<DIVStackItem> item = stack.GetItem(stack.GetItemCount() - 1);
        EXPECT_TRUE(item->GetErrorText().IsEmpty())
            << c.value << ": " << item->GetErrorText().GetString();
        EXPECT_EQ(item->m_nFrameCount, c.frames) << c.value;
        // FrameStartTimes always holds one entry more than the frame count, for example 4 for 3
        // frames.
        EXPECT_EQ(item->m_dhi.FrameStartTimes.size(), static_cast<std::size_t>(c.frames) + 1);
    }
}

TEST_F(StackLoading, EvictionDropsOneEntryAndFreesNothingStillListed) {
    // The cache limit is 2 for this test only and returns to its previous value when the scope
    // ends.
    const DIVScopedStackItemCacheLimit limit(2);
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    std::shared_ptr<DIVStackItem> a = LoadOne(slices[0]);
    std::shared_ptr<DIVStackItem> b = LoadOne(slices[1]);
    ASSERT_TRUE(Cached(slices[0]) && Cached(slices[1]));
    std::weak_ptr<DIVStackItem> weakA = a;
    std::weak_ptr<DIVStackItem> weakB = b;

    // A path already cached evicts nothing.
    Add(slices[0]);
    // Three completions: two loads plus the cache hit. The hit evicts nothing, so the size stays
    // 2.
    ASSERT_TRUE(WaitForCompleted(3));
    {
        std::lock_guard lock(g_StackLock);
        EXPECT_EQ(DIVGetStackItemCache().size(), 2u);
    }

    // Another stack completes a third file: exactly one entry goes.
    MessageRecorder otherRecorder;
    DIVStack other(otherRecorder.TargetRef());
    {
        DIVStackLockGuard lock;
        other.AddImageData(IImageData(slices[2].c_str(), "", ""));
    }
    other.StartLoaders();
    ASSERT_TRUE(stackfix::WaitUntil(
        [&] { return otherRecorder.Count(DIVMessages().stackItemCompleted) == 1; }));
    {
        std::lock_guard lock(g_StackLock);
        EXPECT_EQ(DIVGetStackItemCache().size(), 2u);
    }
    EXPECT_TRUE(Cached(slices[2]));
    // Comparing the two booleans for inequality is an exclusive or: exactly one of the first two
    // entries survives, though which one is not fixed.
    EXPECT_NE(Cached(slices[0]) != nullptr, Cached(slices[1]) != nullptr);

    // The listed items are whole, evicted or not.
    for (int i = 0; i < stack.GetItemCount(); ++i) {
        DicomImage* image = stack.GetItem(i)->GetFirstImage();
        ASSERT_NE(image, nullptr);
        // Eviction only drops the cache's share. The stack's own references keep each listed image
        // decoded.
        EXPECT_EQ(image->getStatus(), EIS_Normal);
        EXPECT_NE(image->getOutputData(8), nullptr);
    }
    // Once no stack lists it, the evicted item is freed.
    const std::weak_ptr<DIVStackItem> evicted = Cached(slices[0]) ? weakB : weakA;
    stack.SetStopping();
    stack.WaitForLoaderThreads();
    stack.Clear();
    a.reset();
    b.reset();
    // With the stack cleared and the local pointers reset, nothing else owns the evicted item, so
    // its weak pointer has expired.
    EXPECT_TRUE(evicted.expired());
}

TEST_F(StackLoading, TheSamePathTwiceBeforeItCompletesLoadsTwiceAndCachesTheFirst) {
    const std::string path = testenv::PydicomFile("MR_small.dcm");
    const int loadersBefore = DIVStackLoadersStarted();
    {
        // Both requests are in before the first loader can run: loaders need g_StackLock.
        DIVStackLockGuard lock;
        stack.AddImageData(IImageData(path.c_str(), "1.2.3", CString()));
        stack.AddImageData(IImageData(path.c_str(), "1.2.3", CString()));
    }
    stack.StartLoaders();
    ASSERT_TRUE(WaitForCompleted(2));
    // Neither request finds a completed item in the cache, so each gets its own loader and its own
    // item. The cache ends up holding the item listed first.
    EXPECT_EQ(DIVStackLoadersStarted() - loadersBefore, 2);
    ASSERT_EQ(stack.GetItemCount(), 2);
    EXPECT_NE(stack.GetItem(0), stack.GetItem(1));
    EXPECT_EQ(Cached(path), stack.GetItem(0));
}

TEST_F(StackLoading, AStoppedStackTakesNoImageAndItsLoadersAppendNothing) {
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    platform::Event reached(platform::Event::Mode::ManualReset);
    // The hook holds the first loader until its cancel event fires. WaitForEvents takes non-const
    // pointers, hence the const_cast.
    const DIVScopedLoaderPause pause([&](const CString&, const platform::Event& cancel) {
        reached.Set();
        platform::Event* events[] = {const_cast<platform::Event*>(&cancel)};
        platform::WaitForEvents(events, false, platform::kInfinite);
    });
    // Any box shown during the test is recorded instead of displayed.
    platform::ScriptedMessageBoxes boxes;
    {
        // All added before a loader runs: a held loader keeps g_StackLock, which Add needs.
        DIVStackLockGuard lock;
        for (const std::string& slice : slices) {
            Add(slice);
        }
    }
    // The 20-second bound only guards against a loader that never reaches the hook.
    ASSERT_TRUE(reached.Wait(20000));
    stack.SetStopping();
    Add(slices[0]); // refused while stopping
    EXPECT_TRUE(stack.WaitForLoaderThreads());
    EXPECT_EQ(stack.GetLoaderCount(), 0);
    // Messages already posted are delivered before counting, so a late notice would be seen here.
    stackfix::DeliverPostedEvents();
    EXPECT_EQ(recorder.Count(DIVMessages().stackFirstFrameCompleted), 0);
    EXPECT_EQ(stack.GetItemCount(), 0);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(Cached(slices[0]));
}

TEST_F(StackLoading, ATimedOutWaitShowsOneBoxAndTheLateLoaderAppendsNothing) {
    const std::string path = testenv::PydicomFile("CT_small.dcm");
    platform::Event reached(platform::Event::Mode::ManualReset);
    platform::Event release(platform::Event::Mode::ManualReset);
    // The loader hangs, deaf to its cancel token, until the user has seen the box.
    const DIVScopedLoaderPause pause([&](const CString&, const platform::Event&) {
        reached.Set();
        release.Wait(platform::kInfinite);
    });
    std::vector<CString> shown;
    const platform::ScopedMessageBoxHandler boxes([&](const platform::MessageBoxRequest& request) {
        shown.push_back(request.text);
        release.Set();
        return IDOK;
    });
    // A 50 ms wait gives up quickly while the loader is still held.
    const DIVScopedLoaderWaitTimeout timeout(50);

    {
        DIVStackLockGuard lock; // both added before the first loader hangs holding the lock
        Add(path);
        Add(testenv::PydicomFile("MR_small.dcm"));
    }
    ASSERT_TRUE(reached.Wait(20000));
    stack.SetStopping();
    // The wait times out and shows exactly one box. Its handler releases the loader.
    EXPECT_FALSE(stack.WaitForLoaderThreads());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], kThreadCleaningProblem);

    stack.Clear(); // takes g_StackLock, which the late loader holds until it gives up
    DIVJoinStrayLoaderThreads();
    stackfix::DeliverPostedEvents();
    EXPECT_EQ(stack.GetItemCount(), 0);
    EXPECT_EQ(recorder.Count(DIVMessages().stackFirstFrameCompleted), 0);
    EXPECT_EQ(recorder.Count(DIVMessages().stackItemCompleted), 0);
    EXPECT_FALSE(Cached(path));
    // No further box appears while the late loader ends and its thread is joined.
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(StackLoading, EveryLoadRunsOnOneLoaderThreadInTheAddedOrder) {
    const std::string folder = testenv::MakeTempDir("one-thread");
    std::vector<std::string> paths;
    for (int i = 0; i < 20; ++i) {
        paths.push_back(folder + "/slice" + std::to_string(i) + ".dcm");
        // Twenty small default-recipe files. Each path is recorded by the hook below from
        // whichever thread runs its load.
        stackfix::WriteImage(paths.back(), stackfix::ImageRecipe{});
    }
    std::mutex mutex;
    std::vector<std::string> order;
    std::set<std::thread::id> threads;
    const DIVScopedLoaderPause pause([&](const CString& path, const platform::Event&) {
        std::lock_guard lock(mutex);
        order.push_back(path.str());
        threads.insert(std::this_thread::get_id());
    });
    const int threadsBefore = DIVLoaderThreadsStarted();
    for (const std::string& path : paths) {
        Add(path);
    }
    ASSERT_TRUE(WaitForCompleted(20));
    // At most one thread is started, because a loader thread already running may take these loads
    // without a new start.
    EXPECT_LE(DIVLoaderThreadsStarted() - threadsBefore, 1);
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, paths);
    ASSERT_EQ(threads.size(), 1u);
    // The single thread that ran the loads is not the test thread.
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    // All 20 loaders stay counted until WaitForLoaderThreads collects them.
    EXPECT_EQ(stack.GetLoaderCount(), 20);
    EXPECT_TRUE(stack.WaitForLoaderThreads());
    EXPECT_EQ(stack.GetLoaderCount(), 0);
}

TEST_F(StackLoading, AStoppedStacksQueuedLoadsEndWithoutWaitingForAnotherViewsDecode) {
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    platform::Event reached(platform::Event::Mode::ManualReset);
    platform::Event release(platform::Event::Mode::ManualReset);
    // The other view's decode goes on, deaf to any cancel, until the test lets it go.
    const DIVScopedLoaderPause pause([&](const CString& path, const platform::Event&) {
        if (path.str() == slices[0]) {
            reached.Set();
            release.Wait(platform::kInfinite);
        }
    });
    platform::ScriptedMessageBoxes boxes;
    // A 5-second bound. The other stack's wait must end well within it, without a box, even though
    // the held decode never ends during the wait.
    const DIVScopedLoaderWaitTimeout timeout(5000);
    MessageRecorder otherRecorder;
    DIVStack other(otherRecorder.TargetRef());
    {
        DIVStackLockGuard lock; // queued behind the held decode before it takes the lock
        Add(slices[0]);
        for (std::size_t i = 1; i < slices.size(); ++i) {
            {
                // The inner guard nests within the outer one, on the same thread.
                DIVStackLockGuard inner;
                other.AddImageData(IImageData(slices[i].c_str(), "1.2.3", ""));
            }
            other.StartLoaders();
        }
    }
    ASSERT_TRUE(reached.Wait(20000));
    other.SetStopping();
    // Stopping the other stack ends its queued loads, which have not yet run, without waiting for
    // the held decode of the first stack.
    EXPECT_TRUE(other.WaitForLoaderThreads()) << "the queued loads waited for the decode";
    EXPECT_TRUE(boxes.Shown().empty());
    release.Set();
    // Released, the first stack's decode completes normally.
    ASSERT_TRUE(WaitForCompleted(1));
    stackfix::DeliverPostedEvents();
    EXPECT_TRUE(otherRecorder.Entries().empty());
    EXPECT_EQ(other.GetItemCount(), 0);
    for (std::size_t i = 1; i < slices.size(); ++i) {
        // The other stack's files were never decoded, so none of them reached the cache.
        EXPECT_FALSE(Cached(slices[i])) << slices[i];
    }
}

TEST_F(StackLoading, ALoaderThatCannotStartListsItsItemAsFailedAndLaterLoadsGoOn) {
    const std::string failing = testenv::PydicomFile("CT_small.dcm");
    const std::string later = testenv::PydicomFile("MR_small.dcm");
    // The loader threads are ended first, so the load below must start a new thread, which the
    // scoped failure refuses.
    ASSERT_EQ(DIVEndLoaders(DIVLoaderWaitTimeoutMs()), 0); // the next load needs a new thread
    {
        const DIVScopedLoaderThreadFailure noThread;
        Add(failing);
    }
    // No loader was counted, yet the item is still listed as failed with FirstFrameCompleted and
    // Completed, and no Started.
    EXPECT_EQ(stack.GetLoaderCount(), 0);
    ASSERT_TRUE(WaitForCompleted(1));
    const DIVMessageIds& ids = DIVMessages();
    EXPECT_EQ(recorder.IdsFor(failing),
              (std::vector<UINT>{ids.stackFirstFrameCompleted, ids.stackItemCompleted}));
    ASSERT_EQ(stack.GetItemCount(), 1);
    EXPECT_EQ(stack.GetItem(0)->GetErrorText(),
              "The loader thread could not be started \nFile CT_small.dcm");
    EXPECT_EQ(stack.GetItem(0)->GetFirstImage(), nullptr);

    // Nothing of the failed start stays in the queue: the next load runs at once.
    Add(later);
    // The earlier failed item is not reused. This load decodes the file anew, and its item
    // replaces the failed one in the cache.
    Add(failing); // a failed item is decoded again
    ASSERT_TRUE(WaitForCompleted(3));
    ASSERT_EQ(stack.GetItemCount(), 3);
    EXPECT_TRUE(stack.GetItem(1)->IsReusable());
    EXPECT_TRUE(stack.GetItem(2)->IsReusable());
    EXPECT_EQ(Cached(failing), stack.GetItem(2));
}

using stackfix::LogCapture;

TEST_F(StackLoading, ShutDownWaitsForAStuckLoaderWithABoundAndFreesNothingItUses) {
    const std::string kept = testenv::PydicomFile("MR_small.dcm");
    // This item is cached before the stuck load, to check later that shut-down leaves it in place.
    const std::shared_ptr<DIVStackItem> cachedItem = LoadOne(kept);
    ASSERT_TRUE(Cached(kept));
    const std::string path = testenv::PydicomFile("CT_small.dcm");
    platform::Event reached(platform::Event::Mode::ManualReset);
    platform::Event release(platform::Event::Mode::ManualReset);
    const DIVScopedLoaderPause pause([&](const CString&, const platform::Event&) {
        reached.Set();
        release.Wait(platform::kInfinite); // stuck, as in a decoder that never returns
    });
    platform::ScriptedMessageBoxes boxes;
    // Kept in a unique_ptr so the short bound can be ended partway through the test, before stray
    // threads are joined.
    auto timeout = std::make_unique<DIVScopedLoaderWaitTimeout>(50);
    Add(path);
    ASSERT_TRUE(reached.Wait(20000));
    stack.SetStopping();
    EXPECT_FALSE(stack.WaitForLoaderThreads());

    // The capture covers just DIVTerminate, so only its lines are counted.
    LogCapture log;
    DIVTerminate(); // returns although the loader holds g_StackLock
    const std::vector<std::string> lines = log.Take();
    EXPECT_FALSE(g_DIVInitialized);
    // Exactly one line reports the single loader still running.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("1 stack loader(s) still running at "
                                                 "shut-down") != std::string::npos;
                            }),
              1);
    // What the loader may still use stays: the decoders, the cache, the temporary folder.
    EXPECT_TRUE(DIVDecodersRegistered());
    EXPECT_TRUE(std::filesystem::is_directory(DIVTempFolder()));
    release.Set();
    timeout.reset(); // the next stop waits as long as it usually does
    // Joining waits for the released loader. The stopped load leaves nothing in the cache, but the
    // earlier item stays.
    DIVJoinStrayLoaderThreads();
    EXPECT_EQ(Cached(kept), cachedItem);
    EXPECT_FALSE(Cached(path));

    // Started again, the module's next stop, with nothing running, frees everything.
    DIVInitialize();
    // This second shut-down finds no loader running and frees the decoders and the cache.
    DIVTerminate();
    EXPECT_FALSE(DIVDecodersRegistered());
    EXPECT_FALSE(Cached(kept));
    DIVInitialize();
    EXPECT_TRUE(DIVDecodersRegistered());
    // The items listed before the restart are dropped, so the final load starts from an empty
    // stack.
    stack.DeleteItems();
    EXPECT_TRUE(LoadOne(path)->IsReusable());
}

TEST(LoaderThreadGroups, AreWaitedForInGroupsOf64UntilOneTimesOut) {
    std::vector<std::unique_ptr<platform::Event>> owned;
    std::vector<platform::Event*> events;
    // One hundred events, created set by their true argument, so waits on them end at once.
    for (int i = 0; i < 100; ++i) {
        owned.push_back(
            std::make_unique<platform::Event>(platform::Event::Mode::ManualReset, true));
        events.push_back(owned.back().get());
    }
    DIVGroupWaitResult all = DIVWaitInGroups(events, 10);
    // One hundred events need two groups, 64 and 36.
    EXPECT_EQ(all.groupsWaited, 2);
    EXPECT_TRUE(all.allEnded);

    // Index 70 is at or past 64, so it lies in the second group. Both groups are waited for, but
    // not all ended.
    owned[70]->Reset(); // in the second group
    DIVGroupWaitResult second = DIVWaitInGroups(events, 10);
    EXPECT_EQ(second.groupsWaited, 2);
    EXPECT_FALSE(second.allEnded);

    owned[10]->Reset(); // the first group times out: the second is not waited for
    // The first group's time-out stops the walk, so only one group is counted.
    DIVGroupWaitResult first = DIVWaitInGroups(events, 10);
    EXPECT_EQ(first.groupsWaited, 1);
    EXPECT_FALSE(first.allEnded);
}

TEST_F(StackLoading, PresentationStatesAreReadBeforeTheDecodeAndAnnotationsAfterIt) {
    std::vector<std::string> calls;
    std::mutex mutex;
    // The first reader runs for each presentation state before the decode, and the second collects
    // annotation shapes after it. Both record whether the item already had an image when called.
    const DIVScopedPresentationStateReaders readers(
        [&](const CString& path, DIVStackItem& item) {
            std::lock_guard lock(mutex);
            calls.push_back("state " + path.str() + (item.GetFirstImage() ? " decoded" : ""));
        },
        [&](const CString& path, DIVStackItem& item, DIVAnnShapeList& shapes) {
            std::lock_guard lock(mutex);
            calls.push_back("shapes " + path.str() + (item.GetFirstImage() ? " decoded" : ""));
            // Each shapes call adds one null entry, so two presentation states give the item two
            // shapes.
            shapes.push_back(nullptr);
        });
    // This presentation-state string yields the two paths /a.pr and /b.pr, read in that order.
    Add(testenv::PydicomFile("CT_small.dcm"), "/a.pr||||/b.pr");
    ASSERT_TRUE(WaitForCompleted(1));
    const std::shared_ptr<DIVStackItem> item = stack.GetItem(0);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(calls,
                  (std::vector<std::string>{"state /a.pr", "state /b.pr", "shapes /a.pr decoded",
                                            "shapes /b.pr decoded"}));
        calls.clear();
    }
    EXPECT_EQ(item->m_annShapes.size(), 2u);

    // reportsi.dcm fails to decode, so its presentation state is read but no shapes are collected.
    Add(testenv::PydicomFile("reportsi.dcm"), "/c.pr");
    ASSERT_TRUE(WaitForCompleted(2));
    std::lock_guard lock(mutex);
    EXPECT_EQ(calls, (std::vector<std::string>{"state /c.pr"}))
        << "a failed decode reads no shapes";
}

TEST_F(StackLoading, AWaveletImageOfNonSquare12BitDataDecodesWithItsGeometry) {
    const std::string path = testenv::MakeTempDir("wavelet") + "/wavelet.dcm";
    constexpr std::uint16_t kRows = 3;
    constexpr std::uint16_t kColumns = 5;
    std::vector<std::uint8_t> bytes;
    // Three rows by five columns. The shape is not square, so swapped rows and columns would show.
    // Values are 100 * i + 7 stored as two little-endian bytes. The last, i = 14, is 1407, within
    // 12 bits.
    for (int i = 0; i < kRows * kColumns; ++i) {
        const std::uint16_t value = static_cast<std::uint16_t>(100 * i + 7);
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    wavelet::FileRecipe recipe;
    recipe.rows = kRows;
    recipe.columns = kColumns;
    recipe.bitsAllocated = 12;
    recipe.bitsStored = 12;
    recipe.pixelBytes = wdec::Compress(bytes.data(), bytes.size());
    ASSERT_TRUE(wavelet::WriteFile(path, recipe));

    const std::shared_ptr<DIVStackItem> item = LoadOne(path);
    ASSERT_TRUE(item->GetErrorText().IsEmpty()) << item->GetErrorText().GetString();
    DicomImage* image = item->GetFirstImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), kColumns);
    EXPECT_EQ(image->getHeight(), kRows);
    const DiPixel* pixels = image->getInterData();
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(pixels->getCount(), static_cast<unsigned long>(kRows * kColumns));
    for (int i = 0; i < kRows * kColumns; ++i) {
        // Each decoded sample must equal its source value in raster order.
        EXPECT_EQ(stackfix::SampleAt(*pixels, static_cast<unsigned long>(i)), 100 * i + 7) << i;
    }
}

TEST_F(StackLoading, AWaveletStreamTheDecoderRefusesGivesItsResponseCode) {
    const std::string path = testenv::MakeTempDir("wavelet") + "/refused.dcm";
    wavelet::FileRecipe recipe;
    recipe.rows = 2;
    recipe.columns = 2;
    // These bytes do not form a compressed stream, and the decoder's refusal code appears in the
    // error text.
    recipe.pixelBytes = {'N', 'O', 'P', 'E', 0, 0, 0, 0};
    ASSERT_TRUE(wavelet::WriteFile(path, recipe));
    const std::shared_ptr<DIVStackItem> item = LoadOne(path);
    CString expected;
    expected.Format("Wavelet decompression failed (response code = %d)\nFile refused.dcm",
                    static_cast<int>(wdec::kNotAStream));
    EXPECT_EQ(item->GetErrorText(), expected);
}

TEST_F(StackLoading, APictureBecomesAnItemWithItsOwnDataset) {
    const std::string path = testenv::MakeTempDir("picture") + "/photo.png";
    // A 6 x 4 colour picture.
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    const std::shared_ptr<DIVStackItem> item = LoadOne(path);
    ASSERT_TRUE(item->GetErrorText().IsEmpty()) << item->GetErrorText().GetString();
    EXPECT_EQ(item->m_nFrameCount, 1);
    EXPECT_EQ(item->m_dhi.Columns, 6);
    EXPECT_EQ(item->m_dhi.Rows, 4);
    EXPECT_EQ(item->m_dhi.ColorImage, 1);
    // The item is built from its own dataset, with no source DICOM file.
    EXPECT_EQ(item->m_bOwnDataset, 1);
    EXPECT_NE(item->m_pOwnDataset, nullptr);
    EXPECT_EQ(item->m_pSourceFile, nullptr);
}

TEST_F(StackLoading, AMultiFrameJpeg2000ImageKeepsEveryFrameAndReportsProgress) {
    const std::string path = testenv::MakeTempDir("j2k") + "/frames13.dcm";
    stackfix::WriteJpeg2000Frames(path, 13);
    const std::shared_ptr<DIVStackItem> item = LoadOne(path);
    ASSERT_TRUE(item->GetErrorText().IsEmpty()) << item->GetErrorText().GetString();
    EXPECT_EQ(item->m_nFrameCount, 13);
    ASSERT_EQ(item->GetDecodedFrameCount(), 13);
    std::vector<std::pair<WPARAM, LPARAM>> progress;
    for (const auto& entry : recorder.Entries()) {
        if (entry.id == DIVMessages().stackMultiframeProgress) {
            progress.emplace_back(entry.wParam, entry.lParam);
        }
    }
    // The pairs are the frames done and the total: progress is reported after frames 6 and 12 and
    // at the last frame.
    EXPECT_EQ(progress, (std::vector<std::pair<WPARAM, LPARAM>>{{6, 13}, {12, 13}, {13, 13}}));
    for (int frame = 0; frame < 13; ++frame) {
        // Frames are read under g_FrameLock.
        std::lock_guard frameLock(g_FrameLock);
        const DiPixel* pixels = item->m_frames[static_cast<std::size_t>(frame)]->getInterData();
        ASSERT_NE(pixels, nullptr);
        // Sample 3 is row 0, column 3, which was written as 100 * frame + 3: 1203 for frame 12.
        EXPECT_EQ(stackfix::SampleAt(*pixels, 3), 100 * frame + 3) << frame;
    }
    std::lock_guard lock(g_StackLock);
    // The progress target is cleared when the load ends.
    EXPECT_FALSE(g_LoadProgressWindow) << "nobody hears progress after the load";
}

TEST_F(StackLoading, AFileWithoutPhotometricInterpretationLoadsAsMonochrome) {
    const std::string path = testenv::MakeTempDir("repair") + "/nopi.dcm";
    stackfix::ImageRecipe recipe;
    // DcmItem::remove hands back the removed element, which the caller must delete.
    recipe.edit = [](DcmDataset& d) { delete d.remove(DCM_PhotometricInterpretation); };
    stackfix::WriteImage(path, recipe);
    const std::shared_ptr<DIVStackItem> item = LoadOne(path);
    ASSERT_TRUE(item->GetErrorText().IsEmpty()) << item->GetErrorText().GetString();
    ASSERT_NE(item->GetFirstImage(), nullptr);
    EXPECT_TRUE(item->GetFirstImage()->isMonochrome());
    // The image is shown as monochrome, though the recorded attribute stays empty.
    EXPECT_TRUE(item->m_dhi.PhotometricInterpretation.IsEmpty());
    EXPECT_EQ(item->m_dhi.ColorImage, 0);
}

TEST_F(StackLoading, AWaveletImageWithoutTheDecoderLibrarySaysSo) {
    const std::string path = testenv::MakeTempDir("wavelet") + "/nolib.dcm";
    wavelet::FileRecipe recipe;
    recipe.rows = 2;
    recipe.columns = 2;
    const std::vector<std::uint8_t> bytes(8, 1);
    recipe.pixelBytes = wdec::Compress(bytes.data(), bytes.size());
    ASSERT_TRUE(wavelet::WriteFile(path, recipe));
    {
        // No library at the configured path for this load; the stand-in comes back after.
        DIVUnloadWaveletDecoder();
        DIVSetWaveletDecoderPath((testenv::MakeTempDir("nolib") + "/WDec.so").c_str());
        // The destructor runs however the scope is left, so the configured decoder is loaded again
        // for the load after this block and for later tests.
        struct Restore {
            ~Restore() {
                DIVUnloadWaveletDecoder();
                DIVSetWaveletDecoderPath(ZR_WDEC_LIBRARY);
                CString text;
                int code = 0;
                DIVLoadWaveletDecoder(text, code);
            }
        } restore;
        // The path set above has no library, so this load fails with the not-found text.
        const std::shared_ptr<DIVStackItem> item = LoadOne(path);
        EXPECT_EQ(item->GetErrorText(),
                  "Wavelet decompression dlls or their dependencies not found \nFile nolib.dcm");
    }
    const std::shared_ptr<DIVStackItem> again = LoadOne(path);
    // The failed item is not reused from the cache. With the library back, the same file decodes.
    EXPECT_TRUE(again->GetErrorText().IsEmpty()) << "a failed item is decoded again";
}

TEST_F(StackLoading, AFileTheToolkitCannotDecodeFailsWithItsStatusText) {
    const std::shared_ptr<DIVStackItem> item = LoadOne(testenv::PydicomFile("MR_small_RLE.dcm"));
    const CString error = item->GetErrorText();
    // The toolkit's status text follows the "*** " prefix, and the file name follows on its own
    // line.
    EXPECT_EQ(error.Left(4), "*** ");
    EXPECT_NE(error.Find("\nFile MR_small_RLE.dcm"), -1) << error.GetString();
    EXPECT_EQ(item->GetFirstImage(), nullptr);
}

} // namespace
