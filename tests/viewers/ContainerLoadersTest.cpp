// The container's loaders against the stand-in cloud service: stops that cancel a download in
// progress and join, a view restarted with another series, the 64 loader slots, and failed
// downloads handed on.
#include <QCoreApplication>
#include <fstream>
#include <sstream>

#include "sim/rezed-service/RezedService.h"
#include "sources/cache/DocumentCache.h"
#include "support/CBXLog.h"
#include "support/PathUtils.h"
#include "tests/common/TestEnvironment.h"
#include "tests/viewers/ContainerFixture.h"

namespace {

// Both the slow and the fast path serve the same CT file; SetUp gives the slow one a 60-second
// stall in its body and answers the missing one, which has no document, with status 404.
constexpr const char* kSlowPath = "/docs/slow.dcm";
constexpr const char* kFastPath = "/docs/fast.dcm";
constexpr const char* kMissingPath = "/docs/missing.dcm";

// Writes the program's log into a folder of the test's while it lives.
class LogCapture {
public:
    // Keeps the threshold in force on entry so the destructor can restore it, then sends the log
    // into a fresh temporary folder at threshold 2.
    LogCapture() : m_threshold(g_Log().GetThreshold()) {
        g_Log().SetFolder(testenv::MakeTempDir("log"));
        g_Log().SetThreshold(2);
    }
    // Restores the earlier threshold and clears the folder, so the tests after this one log as
    // they did before.
    ~LogCapture() {
        g_Log().SetThreshold(m_threshold);
        g_Log().SetFolder("");
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // Reads the log file as it stands at the call, so call it after the code under test has
    // written its lines.
    std::string Text() {
        std::ifstream in(g_Log().GetFilePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    int m_threshold;
};

class LoaderTest : public ContainerTest {
protected:
    void SetUp() override {
        ContainerTest::SetUp();
        // An ASSERT in SetUp ends the test before its body runs, and the service's error text
        // explains why it could not start.
        ASSERT_TRUE(m_service.Start()) << m_service.ErrorText();
        const std::string ct = testenv::PydicomFile("CT_small.dcm");
        m_service.AddDocument(kSlowPath, ct);
        m_service.AddDocument(kFastPath, ct);
        rezed::Fault slow;
        slow.bodyPause = std::chrono::seconds(60); // one piece, then the answer stalls
        m_service.SetFault(kSlowPath, slow);
        rezed::Fault missing;
        missing.status = 404;
        m_service.SetFault(kMissingPath, missing);
    }
    void TearDown() override {
        m_container.reset(); // joins before the service goes
        // The container is already gone, so no loader can still be reading from the service when
        // it stops.
        m_service.Stop();
        ContainerTest::TearDown();
    }

    // A remote document with a key of its own, so that no other test has it cached.
    CQNDocument Remote(const CString& sop, const char* path) {
        // The document's URL is the service's base address plus the given path, so each test can
        // pick a fast, slow or missing answer per document.
        CQNDocument document = MakeDocument(sop, "", m_service.BaseAddress() + path);
        document.m_strKey = Unique(sop);
        return document;
    }
    // The counter is static, so it keeps counting across every test in the process; the key joins
    // the text, the test name and the count, and stays unique even when a test is repeated.
    static CString Unique(const CString& text) {
        static int counter = 0;
        return text + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               std::to_string(++counter);
    }
    // Polls the service's recorded requests until one has the path and returns what WaitFor
    // reports, false if it never appears.
    bool WaitForRequest(const std::string& path) {
        return WaitFor([&] {
            for (const rezed::RecordedRequest& recorded : m_service.Requests()) {
                if (recorded.request.path == path) {
                    return true;
                }
            }
            return false;
        });
    }
    // Looks once and does not wait: true only if a request for the path has already been answered
    // in full.
    bool AnyFinished(const std::string& path) const {
        for (const rezed::RecordedRequest& recorded : m_service.Requests()) {
            if (recorded.request.path == path && recorded.finished) {
                return true;
            }
        }
        return false;
    }
    // What the views and the frame received up to now, as counts.
    std::pair<std::size_t, std::size_t> Received() const {
        // Tests compare this pair before and after processEvents; equal pairs mean no queued
        // callback reached a view or the frame after a stop.
        return {TotalViewCalls(), m_frame.messages.size()};
    }

    rezed::RezedService m_service;
};

TEST_F(LoaderTest, ResetDocumentListCancelsAHeldDownloadAndJoins) {
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2", {MakeSeries("S", "CT", "", {Remote("S.1", kSlowPath)})}));
    MakeViews(1, 0);
    // The wait on the next line ensures the loader is in the middle of the stalled body when it is
    // reset.
    ASSERT_EQ(m_container->OpenItemInView("ST1", "", false), 1);
    ASSERT_TRUE(WaitForRequest(kSlowPath));
    const CString cached = GetDocumentLocalPath(*m_list.FindDocument("S.1"));

    // The checks that follow run at once, so ResetDocumentList itself must cancel the download and
    // wait for the loader thread.
    m_container->ResetDocumentList();
    EXPECT_FALSE(m_container->IsDocumentLoaderRunning());
    EXPECT_FALSE(AnyFinished(kSlowPath)); // the stand-in still holds the answer
    const auto received = Received();
    // Delivers any events the cancelled loader queued; the counts below must not change.
    QCoreApplication::processEvents();
    EXPECT_EQ(Received(), received);
    EXPECT_EQ(m_frame.Count(WM_VIEWCONTAINER_IMAGESET_LOADED), 0);
    EXPECT_FALSE(IsExistingFile(cached.GetString())); // no partial file
}

TEST_F(LoaderTest, StopImageSetLoadersCancelsHeldDownloadsAndJoins) {
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2",
                       {MakeSeries("A", "CT", "",
                                   {Remote("A.1", kFastPath), Remote("A.2", kSlowPath),
                                    Remote("A.3", kFastPath)})}));
    m_container->m_bStackMode = true;
    MakeViews(1, 0);
    ASSERT_EQ(m_container->OpenItemInView("ST1", "", false), 1);
    ASSERT_TRUE(WaitForRequest(kSlowPath));
    // In stack mode the one view is filled by a single image-set loader.
    EXPECT_EQ(m_container->CountImageSetLoaders(), 1);

    m_container->StopImageSetLoaders();
    EXPECT_EQ(m_container->CountImageSetLoaders(), 0);
    EXPECT_FALSE(AnyFinished(kSlowPath));
    // A.1 arrived before the stall at A.2; after the stop, neither A.2 nor the later A.3 may be
    // added.
    EXPECT_EQ(StackUids(0), std::vector<std::string>{"A.1"});
    const auto received = Received();
    QCoreApplication::processEvents();
    EXPECT_EQ(Received(), received);
    EXPECT_EQ(m_frame.Count(WM_VIEWCONTAINER_STACK_LOADED), 0);
}

TEST_F(LoaderTest, ARestartedViewKeepsOnlyTheSecondSeries) {
    AddStudy(
        m_list, "P1",
        MakeStudy("ST1", "1.2",
                  {MakeSeries("A", "CT", "", {Remote("A.1", kFastPath), Remote("A.2", kSlowPath)}),
                   MakeSeries("B", "CT", "", MakeDocuments("B", 2))}));
    m_container->m_bStackMode = true;
    MakeViews(1, 0);
    ASSERT_EQ(m_container->OpenItemInView("ST1", "", false), 1);
    ASSERT_TRUE(WaitForRequest(kSlowPath));

    const IContainerData item("P1", "1.2", "B", 0);
    // Loads series B into the same view while A's loader is still stalled at A.2.
    m_container->LoadSeriesIntoView(m_views[0], &item, m_list.FindSeries("B"), false);
    // Exactly one stack-loaded message means only B's load reported; A's stalled load never did.
    ASSERT_TRUE(WaitFor([&] { return m_frame.Count(WM_VIEWCONTAINER_STACK_LOADED) == 1; }));
    EXPECT_EQ(StackUids(0), (std::vector<std::string>{"B.1", "B.2"}));
    EXPECT_EQ(m_views[0]->Item()->m_strSeriesInstanceUID.str(), "B");
    // A count of zero shows that A's stalled loader was stopped and joined, not merely left behind
    // by B.
    EXPECT_EQ(m_container->CountImageSetLoaders(), 0);
}

TEST_F(LoaderTest, SixtyFourBlockedLoadersLeaveTheNextViewPreparedAndEmpty) {
    // One view more than there are loader slots, each with a single stalled document.
    constexpr int kViews = CDicomImageViewContainer::kImageSetLoaderSlots + 1;
    std::vector<CQNSeries> series;
    for (int i = 0; i < kViews; ++i) {
        const CString uid = "S" + std::to_string(i);
        series.push_back(MakeSeries(uid, "CT", "", {Remote(uid + ".1", kSlowPath)}));
    }
    AddStudy(m_list, "P1", MakeStudy("ST1", "1.2", std::move(series)));
    m_container->m_bStackMode = true;
    MakeViews(kViews, 0);
    for (int i = 0; i < kViews; ++i) {
        const CString uid = "S" + std::to_string(i);
        const IContainerData item("P1", "1.2", uid, 0);
        m_container->LoadSeriesIntoView(m_views[i], &item, m_list.FindSeries(uid), false);
    }
    // The count stops at the number of slots, so the last view's load never got a loader.
    EXPECT_EQ(m_container->CountImageSetLoaders(), CDicomImageViewContainer::kImageSetLoaderSlots);
    RecordingView& last = *m_views.back();
    // Without a loader, the last view is still prepared for its one image.
    EXPECT_EQ(last.Count("PrepareStack"), 1);
    EXPECT_EQ(last.GetExpectedImageCount(), 1);
    ASSERT_TRUE(WaitForRequest(kSlowPath));

    m_container->StopImageSetLoaders();
    EXPECT_EQ(m_container->CountImageSetLoaders(), 0);
    QCoreApplication::processEvents();
    // No view receives an image, including the first views whose downloads were cancelled.
    for (RecordingView* view : m_views) {
        EXPECT_EQ(view->Count("AddImage"), 0);
    }
    EXPECT_EQ(m_frame.Count(WM_VIEWCONTAINER_STACK_LOADED), 0);
}

TEST_F(LoaderTest, AFailedDownloadIsLoggedAndStillHandedOn) {
    LogCapture log;
    CQNDocument missing = Remote("S.1", kMissingPath);
    AddStudy(m_list, "P1", MakeStudy("ST1", "1.2", {MakeSeries("S", "CT", "", {missing})}));
    MakeViews(1, 0);
    ASSERT_EQ(m_container->OpenItemInView("ST1", "", false), 1);
    // The 404 answer ends the download, so the page completes instead of hanging.
    ASSERT_TRUE(WaitForPage());
    const CString cached = GetDocumentLocalPath(*m_list.FindDocument("S.1"));
    // The view still gets one record, and its path is the local cache path the document would have
    // had.
    ASSERT_EQ(m_views[0]->Stack().size(), 1u);
    EXPECT_EQ(m_views[0]->Stack()[0].m_strFilePath.str(), cached.str());
    // The log line names the document's remote path; the error text after it is not checked.
    EXPECT_NE(log.Text().find("Failed to download " + missing.m_strFilePath.str() + " - Error: "),
              std::string::npos);

    // The same through a stack.
    m_container->m_bStackMode = true;
    // Opening again in stack mode sends the failed document through the stack loader, which must
    // also hand it on.
    ASSERT_EQ(m_container->OpenItemInView("ST1", "", false), 1);
    ASSERT_TRUE(WaitFor([&] { return m_frame.Count(WM_VIEWCONTAINER_STACK_LOADED) == 1; }));
    EXPECT_EQ(StackUids(0), std::vector<std::string>{"S.1"});
}

TEST_F(LoaderTest, DestroyingTheContainerJoinsRunningLoaders) {
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2",
                       {MakeSeries("A", "CT", "", {Remote("A.1", kSlowPath)}),
                        MakeSeries("B", "CT", "", {Remote("B.1", kSlowPath)})}));
    m_container->m_bStackMode = true;
    // Two views, one per series, so two loaders stall on the slow path at once.
    MakeViews(2, 1);
    ASSERT_EQ(m_container->OpenItemInView("ST1", "", false), 2);
    ASSERT_TRUE(WaitForRequest(kSlowPath));
    // Detaches the frame from the container and drops the test's view pointers before the
    // container is destroyed.
    m_frame.container = nullptr;
    m_views.clear();
    // Destroying the container has to cancel and join both stalled loaders before it returns.
    m_container.reset();
    EXPECT_FALSE(AnyFinished(kSlowPath));
    QCoreApplication::processEvents();
    // No message reaches the frame, even from events queued before the container was destroyed.
    EXPECT_TRUE(m_frame.messages.empty());
}

} // namespace
