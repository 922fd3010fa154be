// Commands of the container with recording views: paging inside stacks, series paging,
// thumbnails dropped on views, direct records, shown files and the per-viewer settings.
#include <QFile>
#include <QSettings>

#include "support/UserSettings.h"
#include "tests/common/TestEnvironment.h"
#include "tests/viewers/ContainerFixture.h"

namespace {

// In stack mode, paging commands go to the active view's own stack as NextImage, PreviousImage and
// GoToImage(0), in the order they are called. With two views and none active, ShowNextImageSet
// reaches no view. The document loader never starts, because paging stays inside the view.
TEST_F(ContainerTest, PagingInAStackedStudyMovesInsideTheActiveStack) {
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2", {MakeSeries("A", "CT", "", MakeDocuments("A", 3))}));
    m_container->m_bStackMode = true;
    MakeViews(2, 1);
    const IContainerData item("P1", "1.2", "A", 0);
    // Puts the series item straight into view 1, so no loader runs before the paging commands.
    m_views[1]->SetItem(&item, TRUE, "");
    // No active view in a two-view layout: nothing moves.
    m_container->ShowNextImageSet();
    EXPECT_EQ(m_views[1]->Count("NextImage"), 0);
    m_container->SetActiveView(m_views[1]);
    // Clears what activation recorded, so the exact call list below holds only the three paging
    // commands.
    m_views[1]->ClearCalls();
    EXPECT_TRUE(m_container->HasNextImageSet());
    EXPECT_TRUE(m_container->HasPreviousImageSet());
    m_container->ShowNextImageSet();
    m_container->ShowPreviousImageSet();
    m_container->ShowFirstImageSet();
    EXPECT_EQ(m_views[1]->Calls(),
              (std::vector<std::string>{"NextImage", "PreviousImage", "GoToImage(0)"}));
    EXPECT_FALSE(m_container->IsDocumentLoaderRunning());
}

// With one view and stack mode off, ShowNextSeries loads series B and then C, and each load ends
// with its own loader-finished message. At the last series there is no next one, and asking for it
// starts no load. ShowPreviousSeries goes back to B.
TEST_F(ContainerTest, SeriesPagingWalksTheStudysSeries) {
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2",
                       {MakeSeries("A", "CR", "", MakeDocuments("A", 2)),
                        MakeSeries("B", "CR", "", MakeDocuments("B", 2)),
                        MakeSeries("C", "CR", "", MakeDocuments("C", 2))}));
    MakeViews(1, 0);
    // The open must answer 1, and its load must finish, before the series flags are read.
    ASSERT_EQ(m_container->OpenItemInView("ST1", "", false), 1);
    ASSERT_TRUE(WaitForPage(1));
    EXPECT_FALSE(m_container->HasPreviousSeries());
    EXPECT_TRUE(m_container->HasNextSeries());
    const char* expected[] = {"B", "C"};
    // Counts the loader-finished messages seen so far, starting with 1 for the opening load. Each
    // series step waits for one more.
    int pages = 1;
    for (const char* series : expected) {
        m_container->ShowNextSeries();
        ASSERT_TRUE(WaitForPage(++pages));
        EXPECT_EQ(m_views[0]->Item()->m_strSeriesInstanceUID.str(), series);
    }
    EXPECT_FALSE(m_container->HasNextSeries());
    m_container->ShowNextSeries(); // the last series: nothing
    EXPECT_FALSE(m_container->IsDocumentLoaderRunning());
    m_container->ShowPreviousSeries();
    ASSERT_TRUE(WaitForPage(++pages));
    EXPECT_EQ(m_views[0]->Item()->m_strSeriesInstanceUID.str(), "B");
    // Outside stack mode, the single view holds only the series' first document. B.2 stays out of
    // its stack.
    EXPECT_EQ(StackUids(0), std::vector<std::string>{"B.1"});
}

// The same drop behaves differently by mode. In stack mode it fills the target view's stack with
// all of B and makes that view active, announced by one stack-loaded message. With stack mode off,
// it pages B over both views, two documents per page. Dropping B again once it is shown starts no
// loader.
TEST_F(ContainerTest, DroppedSeriesIsStackedOrPagedByMode) {
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2",
                       {MakeSeries("A", "CT", "", MakeDocuments("A", 2)),
                        MakeSeries("B", "CT", "", MakeDocuments("B", 3))}));
    MakeViews(2, 1);
    const IContainerData item("P1", "1.2", "B", 0);

    m_container->m_bStackMode = true;
    m_container->DropItemOnView(&item, m_views[1], false);
    ASSERT_TRUE(WaitFor([&] { return m_frame.Count(WM_VIEWCONTAINER_STACK_LOADED) == 1; }));
    EXPECT_TRUE(m_views[1]->IsActive());
    EXPECT_EQ(StackUids(1), (std::vector<std::string>{"B.1", "B.2", "B.3"}));
    EXPECT_TRUE(StackUids(0).empty());

    m_container->m_bStackMode = false;
    m_container->ResetDocumentList();
    m_container->DropItemOnView(&item, m_views[1], false);
    ASSERT_TRUE(WaitForPage(1));
    EXPECT_EQ(ShownUids(), (std::vector<std::string>{"B.1", "B.2"}));
    // Already shown: a second drop starts nothing.
    m_container->DropItemOnView(&item, m_views[0], false);
    EXPECT_FALSE(m_container->IsDocumentLoaderRunning());
}

// Each case drops series N onto view 1 and checks one of three outcomes. A CT series with stack
// mode off is paged over both views. A series with no modality and stack mode on is stacked in the
// target view. The other cases show N.1 in the target alone, start no loader and make the target
// active.
TEST_F(ContainerTest, DroppedSeriesShowsItsFirstDocumentUnlessItIsStackedOrPaged) {
    enum class Shown { FirstDocumentInTarget, Paged, Stacked };
    struct Case {
        const char* name;
        const char* modality;
        bool stackMode;
        Shown shown;
    } cases[] = {
        {"no modality, stack mode off", "", false, Shown::FirstDocumentInTarget},
        {"CR, stack mode off", "CR", false, Shown::FirstDocumentInTarget},
        {"CT, stack mode off", "CT", false, Shown::Paged},
        {"no modality, stack mode on", "", true, Shown::Stacked},
        {"CR, stack mode on", "CR", true, Shown::FirstDocumentInTarget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh container and list for each case; the frame's counts go on.
        TearDown();
        m_views.clear();
        m_list.Clear();
        SetUp();
        // Takes baselines, because the frame survives the rebuild and its counts go on from
        // earlier cases.
        const int pages = m_frame.Count(WM_VIEWCONTAINER_LOADER_FINISHED);
        const int stacks = m_frame.Count(WM_VIEWCONTAINER_STACK_LOADED);
        AddStudy(m_list, "P1",
                 MakeStudy("ST1", "1.2",
                           {MakeSeries("A", "CT", "", MakeDocuments("A", 2)),
                            MakeSeries("N", c.modality, "", MakeDocuments("N", 3))}));
        MakeViews(2, 1);
        m_container->m_bStackMode = c.stackMode;
        const IContainerData item("P1", "1.2", "N", 0);
        m_container->DropItemOnView(&item, m_views[1], false);
        switch (c.shown) {
        case Shown::FirstDocumentInTarget:
            EXPECT_FALSE(m_container->IsDocumentLoaderRunning());
            // View 0's entry is empty because only the target view received a document.
            EXPECT_EQ(ShownUids(), (std::vector<std::string>{"", "N.1"}));
            EXPECT_EQ(m_container->GetActiveView(), m_views[1]);
            break;
        case Shown::Paged:
            ASSERT_TRUE(WaitForPage(pages + 1));
            EXPECT_EQ(ShownUids(), (std::vector<std::string>{"N.1", "N.2"}));
            break;
        case Shown::Stacked:
            ASSERT_TRUE(WaitFor(
                [&] { return m_frame.Count(WM_VIEWCONTAINER_STACK_LOADED) == stacks + 1; }));
            EXPECT_EQ(StackUids(1), (std::vector<std::string>{"N.1", "N.2", "N.3"}));
            EXPECT_TRUE(StackUids(0).empty());
            break;
        }
    }
}

// A second container with its own frame shares the patient list. Its factory exposes its single
// view as `target`. Dropping with the last argument true onto that foreign view loads the series
// in the other container: its frame gets one loader-finished message and shows thumbnails once.
// The fixture's container starts nothing, and its own view records no calls.
TEST_F(ContainerTest, DropOnTheOtherViewerOpensTheSeriesThere) {
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2",
                       {MakeSeries("A", "CR", "", MakeDocuments("A", 1)),
                        MakeSeries("B", "CR", "", MakeDocuments("B", 1))}));
    MakeViews(1, 0);
    RecordingFrame otherFrame;
    TestContainer other;
    other.m_pFrame = &otherFrame;
    other.m_pPatientList = &m_list;
    // Links the second frame back to its container, as SetUp does for the fixture's frame.
    otherFrame.container = &other;
    RecordingView* target = nullptr;
    other.SetViewFactory([&](const RECT&, QWidget*) {
        auto view = std::make_unique<RecordingView>();
        target = view.get();
        return view;
    });
    const RECT rect{0, 0, 100, 100};
    other.SetLayout(1, &rect);
    // SetLayout must have called the factory, or there is no view to drop on.
    ASSERT_NE(target, nullptr);

    const IContainerData item("P1", "1.2", "B", 0);
    m_container->DropItemOnView(&item, target, true);
    ASSERT_TRUE(WaitFor([&] { return otherFrame.Count(WM_VIEWCONTAINER_LOADER_FINISHED) == 1; }));
    EXPECT_EQ(target->Item()->m_strSeriesInstanceUID.str(), "B");
    EXPECT_EQ(otherFrame.thumbnailsShown, 1);
    EXPECT_FALSE(m_container->IsDocumentLoaderRunning());
    EXPECT_TRUE(m_views[0]->Calls().empty());
}

// Three views get a real CT file, a 100-byte file and a path that does not exist. Only the CT file
// counts as a shown DICOM file. Once view 2, which holds the missing path, is hidden, the
// shown-files text lists the first two paths, each followed by one space, including the short file
// that is no DICOM file.
TEST_F(ContainerTest, ShownDicomFilesLeaveOutWhatIsNoDicomFile) {
    MakeViews(3, 3);
    const std::string shortFile = testenv::MakeTempDir("short") + "/short.dcm";
    {
        QFile file(QString::fromStdString(shortFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 100 bytes is shorter than the 128-byte preamble plus the "DICM" marker that a DICOM Part
        // 10 file starts with.
        file.write(QByteArray(100, 'D'));
    }
    const std::string ct = testenv::PydicomFile("CT_small.dcm");
    ASSERT_TRUE(m_container->SetImages({IImageData(ct, "1", ""), IImageData(shortFile, "2", ""),
                                        IImageData("/no/file", "3", "")}));
    // The "stale" entry checks that GetShownDicomFiles replaces the vector's contents and does not
    // append to them.
    std::vector<CString> files{"stale"};
    m_container->GetShownDicomFiles(files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].str(), ct);
    m_views[2]->ShowWindow(kShowWindowHide);
    EXPECT_EQ(m_container->GetShownFilesText().str(), ct + " " + shortFile + " ");
}

// With no views, setOriginalImage answers -1. With views, it answers 0 and puts the one record
// into view 0 only. That record carries the presentation state that the frame's index holds for
// study UID "1.2", and the item takes the given series UID.
TEST_F(ContainerTest, OriginalImageGoesToTheFirstViewWithoutDownload) {
    EXPECT_EQ(m_container->setOriginalImage("/x.dcm", "S", "1.2"), -1);
    MakeViews(2, 1);
    const std::string file = testenv::PydicomFile("CT_small.dcm");
    m_frame.index.Add("1.2", "/states/a.pr");
    EXPECT_EQ(m_container->setOriginalImage(file, "S", "1.2"), 0);
    ASSERT_EQ(m_views[0]->Stack().size(), 1u);
    EXPECT_EQ(m_views[0]->Stack()[0].m_strFilePath.str(), file);
    EXPECT_EQ(m_views[0]->Stack()[0].m_strPresentationStates.str(), "/states/a.pr");
    EXPECT_EQ(m_views[0]->Item()->m_nType, 1);
    EXPECT_EQ(m_views[0]->Item()->m_strSeriesInstanceUID.str(), "S");
    EXPECT_TRUE(m_views[1]->Calls().empty());
}

// Settings are saved as XML text under "Settings/Frame_<viewer id>". Every load case starts from
// synchronise on and stack mode off, so an unchanged flag reads true and false respectively. A
// missing element keeps its flag. Empty text, non-XML text, a wrong section and any malformed
// document change nothing. LoadSettings still returns true in every case.
TEST_F(ContainerTest, PerViewerSettingsSurviveAndBadTextsChangeNothing) {
    m_container->m_nViewerId = 7;
    m_container->m_bSynchronizeViews = true;
    m_container->m_bStackMode = false;
    ASSERT_TRUE(m_container->SaveSettings());
    const QString stored = OpenUserSettings()->value("Settings/Frame_7").toString();
    EXPECT_EQ(stored.toStdString(), "<ROOT><SETTINGS><SynchronizeViews>1</SynchronizeViews>"
                                    "<StackMode>0</StackMode></SETTINGS></ROOT>");

    struct Case {
        const char* text;
        bool synchronize;
        bool stack;
    };
    const Case cases[] = {
        {"<ROOT><SETTINGS><SynchronizeViews>0</SynchronizeViews><StackMode>1</StackMode>"
         "</SETTINGS></ROOT>",
         false, true},
        {"<ROOT><SETTINGS><StackMode>1</StackMode></SETTINGS></ROOT>", true, true},
        {"", true, false},
        {"not xml at all", true, false},
        {"<ROOT><OTHER><StackMode>1</StackMode></OTHER></ROOT>", true, false},
        // A damaged text changes neither flag, even where its values read well.
        {"<ROOT><SETTINGS><SynchronizeViews>0</SynchronizeViews><StackMode>1</StackMode>"
         "</SETTINGS>",
         true, false},
        {"<ROOT><SETTINGS><SynchronizeViews>0</SynchronizeViews><StackMode>1</StackMode>"
         "</SETTINGS></ROOT><EXTRA/>",
         true, false},
        {"<ROOT><SETTINGS><StackMode>1</StackMode></SETTINGS><SETTINGS></ROOT>", true, false},
    };
    for (const Case& c : cases) {
        OpenUserSettings()->setValue("Settings/Frame_7", QString(c.text));
        m_container->m_bSynchronizeViews = true;
        m_container->m_bStackMode = false;
        EXPECT_TRUE(m_container->LoadSettings());
        EXPECT_EQ(m_container->m_bSynchronizeViews, c.synchronize) << c.text;
        EXPECT_EQ(m_container->m_bStackMode, c.stack) << c.text;
    }
    // Removes the key, because the user settings store persists after the test.
    OpenUserSettings()->remove("Settings/Frame_7");
}

} // namespace
