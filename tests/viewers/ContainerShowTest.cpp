// Showing a study with recording views: series choice, pages of the document list, records
// built from documents, stacks, titles and what counts as shown.
#include <QDir>
#include <QFile>

#include "model/CQNCase.h"
#include "model/CQNPatient.h"
#include "sources/cache/DocumentCache.h"
#include "support/DesktopOpen.h"
#include "tests/common/TestEnvironment.h"
#include "tests/viewers/ContainerFixture.h"
#include "viewers/container/MultimediaOpen.h"
#include "viewers/container/StudyRules.h"

namespace {

// Builds an expected list for comparison with ShownUids, StackUids or SeriesOfItems; "" stands for
// a view that shows nothing or has no item.
std::vector<std::string> Uids(std::initializer_list<const char*> uids) {
    return std::vector<std::string>(uids.begin(), uids.end());
}

class ShowStudyTest : public ContainerTest {
protected:
    // Opens and waits for the first page.
    int OpenAndWait(const CString& key, const CString& series = CString()) {
        // The count taken before opening lets the wait target the next finished page, whatever
        // earlier pages have already counted.
        const int before = m_frame.Count(WM_VIEWCONTAINER_LOADER_FINISHED);
        const int count = m_container->OpenItemInView(key, series, true);
        // An EXPECT rather than an ASSERT, because the method returns a value; the count is
        // returned even if the page never comes.
        EXPECT_TRUE(WaitForPage(before + 1));
        return count;
    }
    // One entry per view, in view order, with an empty string for a view that has no item.
    std::vector<std::string> SeriesOfItems() const {
        std::vector<std::string> uids;
        for (RecordingView* view : m_views) {
            const auto item = view->Item();
            uids.push_back(item ? item->m_strSeriesInstanceUID.str() : std::string());
        }
        return uids;
    }
};

TEST_F(ShowStudyTest, PagesTenDocumentsInTwoByTwo) {
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2", {MakeSeries("S", "CT", "", MakeDocuments("S", 10))}));
    m_container->m_bStackMode = false;
    // Four views show four documents per page.
    MakeViews(4, 2);
    EXPECT_EQ(OpenAndWait("ST1"), 1);
    EXPECT_EQ(ShownUids(), Uids({"S.1", "S.2", "S.3", "S.4"}));

    // Each step makes one move, then checks whether a load started, the 1-based position, the four
    // shown UIDs and whether both moves are still enabled.
    enum class Move { Next, Previous, First, Last };
    struct Step {
        Move move;
        bool loads; // a disabled move starts no loader
        int position;
        std::vector<std::string> shown;
        bool hasNext;
        bool hasPrevious;
    };
    // Pages start at 1, 5 and 9; the page at 9 holds only S.9 and S.10. Last goes to 10 - 4 + 1 =
    // 7, so the last page is full rather than one aligned to four.
    const Step steps[] = {
        {Move::Next, true, 5, Uids({"S.5", "S.6", "S.7", "S.8"}), true, true},
        {Move::Next, true, 9, Uids({"S.9", "S.10", "", ""}), false, true},
        {Move::Next, false, 9, Uids({"S.9", "S.10", "", ""}), false, true},
        {Move::Previous, true, 5, Uids({"S.5", "S.6", "S.7", "S.8"}), true, true},
        {Move::First, true, 1, Uids({"S.1", "S.2", "S.3", "S.4"}), true, false},
        {Move::Previous, false, 1, Uids({"S.1", "S.2", "S.3", "S.4"}), true, false},
        {Move::Last, true, 7, Uids({"S.7", "S.8", "S.9", "S.10"}), false, true},
    };
    // Counts the finished-loader messages expected so far; opening produced the first.
    int pages = 1;
    for (const Step& step : steps) {
        switch (step.move) {
        case Move::Next:
            m_container->ShowNextImageSet();
            break;
        case Move::Previous:
            m_container->ShowPreviousImageSet();
            break;
        case Move::First:
            m_container->ShowFirstImageSet();
            break;
        case Move::Last:
            m_container->ShowLastImageSet();
            break;
        }
        // This is checked right after the move: only an enabled move starts a loader, and a
        // disabled one leaves position and view contents as they were.
        EXPECT_EQ(m_container->IsDocumentLoaderRunning(), step.loads);
        if (step.loads) {
            ASSERT_TRUE(WaitForPage(++pages));
        }
        EXPECT_EQ(m_container->GetPosition(), step.position);
        EXPECT_EQ(ShownUids(), step.shown) << "position " << step.position;
        EXPECT_EQ(m_container->HasNextImageSet(), step.hasNext) << "position " << step.position;
        EXPECT_EQ(m_container->HasPreviousImageSet(), step.hasPrevious)
            << "position " << step.position;
    }
    // The short last page left its empty views without item.
    m_container->ShowNextImageSet(); // disabled at 7
    // The count is unchanged, so the Next move at position 7 started no load.
    EXPECT_EQ(m_frame.Count(WM_VIEWCONTAINER_LOADER_FINISHED), pages);
}

// Double view over five documents of series A, then series B: the third page holds A.5 alone
// and empties the right view, which the user made the active one. From there, and when paged
// back, the study's commands find the study; paged back, the right view names it again.
TEST_F(ShowStudyTest, AViewEmptiedByAShortPageStillFindsTheStudyAndTakesItsItemBack) {
    AddShortLastPageStudy(m_list);
    m_container->m_bStackMode = false;
    MakeViews(2, 1);
    // Each case names a move that pages back from the short third page, and the page it should
    // show: Previous goes from 5 to 3, First goes to 1.
    const struct {
        const char* name;
        void (CDicomImageViewContainer::*back)();
        std::vector<std::string> shown;
    } cases[] = {
        {"Previous", &CDicomImageViewContainer::ShowPreviousImageSet, Uids({"A.3", "A.4"})},
        {"First", &CDicomImageViewContainer::ShowFirstImageSet, Uids({"A.1", "A.2"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by both cases, so counting starts from the messages already
        // received.
        int pages = m_frame.Count(WM_VIEWCONTAINER_LOADER_FINISHED);
        ASSERT_EQ(OpenAndWait("ST1"), 1);
        ++pages;
        // The right view is made active on the first page, before the short page empties it.
        m_container->SetActiveView(m_views[1]);
        // Two Next moves go from position 1 to 3 to 5; the page at 5 holds A.5 alone.
        for (int i = 0; i < 2; ++i) {
            m_container->ShowNextImageSet();
            ASSERT_TRUE(WaitForPage(++pages));
        }
        ASSERT_EQ(ShownUids(), Uids({"A.5", ""}));
        ASSERT_EQ(m_container->GetActiveView(), m_views[1]);
        EXPECT_TRUE(NamesNothing(m_views[1]->GetItem()));
        // The empty active view leaves the study to the first view's item.
        const CQNStudy* study = m_container->GetActiveStudy();
        ASSERT_NE(study, nullptr);
        EXPECT_EQ(study->m_strKey.str(), "ST1");
        EXPECT_TRUE(m_container->HasNextSeries());

        (m_container.get()->*c.back)();
        ASSERT_TRUE(WaitForPage(++pages));
        EXPECT_EQ(ShownUids(), c.shown);
        // Paging back fills both views with series A again, and the right view names the study
        // once more.
        EXPECT_EQ(SeriesOfItems(), Uids({"A", "A"}));
        EXPECT_EQ(m_views[1]->Item()->m_strStudyInstanceUID.str(), "1.2");
        EXPECT_EQ(m_container->GetActiveView(), m_views[1]);
        // The study found while the active view was empty is the same object as the one found
        // after paging back.
        EXPECT_EQ(m_container->GetActiveStudy(), study);
        ASSERT_NE(m_container->GetActiveSeries(), nullptr);
        EXPECT_EQ(m_container->GetActiveSeries()->m_strSeriesInstanceUID.str(), "A");
        ASSERT_TRUE(m_container->HasNextSeries());
        // Moving to the next series starts from the active series A, and B's first page fills only
        // the left view.
        m_container->ShowNextSeries();
        ASSERT_TRUE(WaitForPage(++pages));
        EXPECT_EQ(ShownUids(), Uids({"B.1", ""}));
    }
}

// Each text is put into two fields of the document, so one value tests two conversions. Empty or
// non-numeric text gives 0, leading digits are kept ("12px" gives 12), and signs and decimals are
// read.
TEST(DocumentRecordTest, MapsTheDocumentTextsToNumbers) {
    struct Case {
        const char* columns;
        const char* windowCenter;
        const char* aux8;
        int expectedColumns;
        double expectedCenter;
        int expectedAux8;
    };
    const Case cases[] = {
        {"512", "40", "7", 512, 40.0, 7},
        {"", "", "", 0, 0.0, 0},
        {"abc", "x1", "-3", 0, 0.0, -3},
        {"12px", "12.5", "9001", 12, 12.5, 9001},
    };
    for (const Case& c : cases) {
        CQNDocument document = MakeDocument("1.2.3", "1.2", "/nowhere/a.dcm");
        document.m_strType = "DCM";
        document.m_strColumns = c.columns;
        document.m_strRows = c.columns;
        // "16" becomes 16, and an empty text becomes 0.
        document.m_strBitsAllocated = "16";
        document.m_strBitsStored = "";
        // The photometric code lands in m_nPrivateValue1; the two aux texts land in
        // m_nPrivateValue2 and m_nPrivateValue3.
        document.m_strPhotometricCode = "2";
        document.m_strWindowCenter = c.windowCenter;
        document.m_strWindowWidth = c.windowCenter;
        document.m_strAux8 = c.aux8;
        document.m_strAux9 = c.aux8;
        // The local path given here, not the document's own path, becomes the record's file path;
        // the presentation-state text is copied as it is.
        const IImageData record =
            MakeDocumentImageRecord(document, "/local/a.dcm", "p.pr", PatientListSource::None);
        EXPECT_EQ(record.m_strFilePath.str(), "/local/a.dcm");
        EXPECT_EQ(record.m_strSOPInstanceUID.str(), "1.2.3");
        EXPECT_EQ(record.m_strDocumentType.str(), "DCM");
        EXPECT_EQ(record.m_nColumns, c.expectedColumns) << c.columns;
        EXPECT_EQ(record.m_nRows, c.expectedColumns) << c.columns;
        EXPECT_EQ(record.m_nBitsAllocated, 16);
        EXPECT_EQ(record.m_nBitsStored, 0);
        EXPECT_EQ(record.m_nPrivateValue1, 2);
        EXPECT_DOUBLE_EQ(record.m_dWindowCenter, c.expectedCenter) << c.windowCenter;
        EXPECT_DOUBLE_EQ(record.m_dWindowWidth, c.expectedCenter) << c.windowCenter;
        EXPECT_EQ(record.m_nPrivateValue2, c.expectedAux8) << c.aux8;
        EXPECT_EQ(record.m_nPrivateValue3, c.expectedAux8) << c.aux8;
        EXPECT_EQ(record.m_strPresentationStates.str(), "p.pr");
        // Both display values are fixed, whatever the document holds.
        EXPECT_EQ(record.m_nDisplayValueA, 10);
        EXPECT_EQ(record.m_nDisplayValueD, 1);
        // With no list source the record is not read-only; compare the study-list case further
        // down.
        EXPECT_FALSE(record.m_bReadOnly);
    }
}

// A video series comes first in the study, but the view is given the image series after it.
TEST_F(ShowStudyTest, VideoSeriesGivesWayToTheImageSeries) {
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2",
                       {MakeSeries("V", "M-VIDEO", "", MakeDocuments("V", 2)),
                        MakeSeries("C", "CR", "", MakeDocuments("C", 2))}));
    MakeViews(1, 0);
    EXPECT_EQ(OpenAndWait("ST1"), 1);
    EXPECT_EQ(SeriesOfItems(), Uids({"C"}));
    EXPECT_EQ(ShownUids(), Uids({"C.1"}));
    // Thumbnails are shown once, and the frame gets at least one caption.
    EXPECT_EQ(m_frame.thumbnailsShown, 1);
    ASSERT_FALSE(m_frame.captions.empty());
}

// In stack mode each view gets one series, from the requested one onward through the study's
// series order, SR series included.
TEST_F(ShowStudyTest, StackModeGivesEachViewOneSeriesFromTheRequestedOne) {
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2",
                       {MakeSeries("A", "CT", "", MakeDocuments("A", 3)),
                        MakeSeries("B", "CT", "", MakeDocuments("B", 2)),
                        MakeSeries("R", "SR", "", MakeDocuments("R", 1)),
                        MakeSeries("M", "MR", "", MakeDocuments("M", 2))}));
    m_container->m_bStackMode = true;
    MakeViews(4, 2);
    struct Case {
        const char* series;
        int count;
        std::vector<std::string> items;
        std::vector<std::vector<std::string>> stacks;
    };
    // The second case asks for "b" and gets series B, so the series argument matches regardless of
    // case. Only three series remain from B, so the count is 3 and the fourth view is left without
    // an item.
    const Case cases[] = {
        {"",
         4,
         Uids({"A", "B", "R", "M"}),
         {Uids({"A.1", "A.2", "A.3"}), Uids({"B.1", "B.2"}), Uids({"R.1"}), Uids({"M.1", "M.2"})}},
        {"b",
         3,
         Uids({"B", "R", "M", ""}),
         {Uids({"B.1", "B.2"}), Uids({"R.1"}), Uids({"M.1", "M.2"}), {}}},
    };
    for (const Case& c : cases) {
        // The wait asks for exactly as many new stack-loaded messages as views were filled.
        const int before = m_frame.Count(WM_VIEWCONTAINER_STACK_LOADED);
        EXPECT_EQ(m_container->OpenItemInView("ST1", c.series, false), c.count) << c.series;
        ASSERT_TRUE(WaitFor(
            [&] { return m_frame.Count(WM_VIEWCONTAINER_STACK_LOADED) == before + c.count; }));
        EXPECT_EQ(SeriesOfItems(), c.items) << c.series;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(StackUids(i), c.stacks[i]) << c.series << " view " << i;
        }
        // The first view is active after each open, and every stack loader has finished.
        EXPECT_TRUE(m_views[0]->IsActive());
        EXPECT_EQ(m_container->CountImageSetLoaders(), 0);
    }
}

TEST_F(ShowStudyTest, ASopUidAsSeriesArgumentStartsAtThatDocument) {
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2", {MakeSeries("S", "CT", "", MakeDocuments("S", 10))}));
    MakeViews(4, 2);
    // A document UID as the series argument sets the position to that document, and the page runs
    // on from it.
    EXPECT_EQ(OpenAndWait("ST1", "S.6"), 1);
    EXPECT_EQ(m_container->GetPosition(), 6);
    EXPECT_EQ(ShownUids(), Uids({"S.6", "S.7", "S.8", "S.9"}));
    // A UID found nowhere in the study opens nothing and returns 0.
    EXPECT_EQ(m_container->OpenItemInView("ST1", "no such uid", false), 0);
    // Without a study key a document UID finds no study.
    EXPECT_EQ(m_container->OpenItemInView("", "S.6", false), 0);
}

// Six single-document series are joined into one document list of six, paged four at a time.
TEST_F(ShowStudyTest, SingleDocumentSeriesFormOneDocumentList) {
    std::vector<CQNSeries> series;
    for (const char* uid : {"A", "B", "C", "D", "E", "F"}) {
        series.push_back(MakeSeries(uid, "CR", uid, MakeDocuments(uid, 1)));
    }
    AddStudy(m_list, "P1", MakeStudy("ST1", "1.2", std::move(series)));
    MakeViews(4, 2);
    EXPECT_EQ(OpenAndWait("ST1", "C"), 1);
    EXPECT_EQ(m_container->GetDocuments().size(), 6u);
    // Starting at C gives position 3, and the page holds C through F; 3 + 4 - 1 = 6 is the last
    // document, so Next is disabled.
    EXPECT_EQ(m_container->GetPosition(), 3);
    EXPECT_EQ(SeriesOfItems(), Uids({"C", "D", "E", "F"}));
    EXPECT_EQ(ShownUids(), Uids({"C.1", "D.1", "E.1", "F.1"}));
    EXPECT_FALSE(m_container->HasNextImageSet());
    // Previous from 3 would reach -1 and stops at 1 instead, showing A through D.
    m_container->ShowPreviousImageSet();
    ASSERT_TRUE(WaitForPage(2));
    EXPECT_EQ(m_container->GetPosition(), 1);
    EXPECT_EQ(SeriesOfItems(), Uids({"A", "B", "C", "D"}));
    EXPECT_EQ(ShownUids(), Uids({"A.1", "B.1", "C.1", "D.1"}));
    // Each view's item names its series, not the single document it shows.
    EXPECT_TRUE(m_views[1]->Item()->m_strSOPInstanceUID.IsEmpty());
}

TEST_F(ShowStudyTest, ShowImagesKeepsAnImageAViewAlreadyShows) {
    MakeViews(2, 1);
    const std::string file = testenv::PydicomFile("CT_small.dcm");
    // Two records for two views; each view shows one.
    ASSERT_TRUE(
        m_container->SetImages({IImageData(file, "1.2.3", ""), IImageData(file, "4.5", "")}));
    EXPECT_EQ(m_views[0]->Count("ShowImage"), 1);
    // Sets a message on view 0 so the next call can show whether it was cleared.
    m_views[0]->ShowMessage("Loading...", FALSE);
    // The same UID in another case: view 0 keeps its image; view 1 gets the new one.
    ASSERT_TRUE(
        m_container->SetImages({IImageData(file, "1.2.3", ""), IImageData(file, "6.7", "")}));
    EXPECT_EQ(m_views[0]->Count("ShowImage"), 1);
    EXPECT_TRUE(m_views[0]->Message().IsEmpty());
    EXPECT_EQ(m_views[1]->Count("ShowImage"), 2);
    EXPECT_EQ(ShownUids(), Uids({"1.2.3", "6.7"}));
    // Images given this way do not become page images.
    EXPECT_TRUE(m_container->GetPageImages().empty());
}

// Descriptions longer than ten characters are cut to ten plus "...". The image part names the
// range the page shows: layout 2 at S6.5 shows 5-6 of 6, at S6.6 a single image, at S6.1 images
// 1-4; layout 0 names one image.
TEST_F(ShowStudyTest, SeriesTitleNamesTheShownSeriesAndImages) {
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2",
                       {MakeSeries("S7", "CT", "TEN CHARS!", MakeDocuments("S7", 7)),
                        MakeSeries("S6", "CT", "ELEVEN CHAR", MakeDocuments("S6", 6)),
                        MakeSeries("SN", "CT", "", MakeDocuments("SN", 1))}));
    struct Case {
        int layout;
        const char* document;
        const char* title;
    };
    const Case cases[] = {
        {0, "S7.3", "Series: TEN CHARS!; Image 3 of 7"},
        {2, "S6.5", "Series: ELEVEN CHA...; Image 5-6 of 6"},
        {2, "S6.6", "Series: ELEVEN CHA...; Image 6 of 6"},
        {2, "S6.1", "Series: ELEVEN CHA...; Image 1-4 of 6"},
        {0, "SN.1", "Series: No.KSN; Image 1 of 1"},
    };
    MakeViews(4, 2);
    for (const Case& c : cases) {
        m_container->m_nLayout = c.layout;
        // The title is read right after opening, without waiting for the page.
        m_container->OpenItemInView("ST1", c.document, false);
        EXPECT_EQ(m_container->GetSeriesTitle().str(), c.title);
        // Stopping the loader before the next case keeps one case's load from running into the
        // next.
        m_container->StopDocumentLoader();
    }
}

TEST_F(ShowStudyTest, SeriesTitleCutsCharactersNotBytes) {
    // Descriptions are UTF-8 ("ü", "ö", "ß" and the capitals are two bytes each); two documents
    // per series, so that no series joins another's document list.
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2",
                       {MakeSeries("U", "CT", "Abdomen für", MakeDocuments("U", 2)),
                        MakeSeries("G", "CT", "Größenwahn", MakeDocuments("G", 2)),
                        MakeSeries("A", "CT", "ÄÄÄÄÄÄÄÄÄÄÄ", MakeDocuments("A", 2)),
                        MakeSeries("O", "CT", "ÖÖÖÖÖÖÖÖÖÖÖ", MakeDocuments("O", 2)),
                        MakeSeries("V", "CT", "ÜÜÜÜÜÜÜÜÜÜÜ", MakeDocuments("V", 2)),
                        MakeSeries("S", "CT", "ßßßßßßßßßßß", MakeDocuments("S", 2))}));
    struct Case {
        const char* name;
        bool stackMode;
        std::vector<const char*> series; // per view; "" leaves the view without an item
        const char* title;
    };
    // "Abdomen für" has eleven characters, so it is cut to ten plus "..."; "Größenwahn" has ten
    // characters in twelve bytes and is kept whole.
    const Case cases[] = {
        {"eleven characters", false, {"U"}, "Series: Abdomen fü...; Image 1 of 2"},
        {"ten characters in twelve bytes", false, {"G"}, "Series: Größenwahn; Image 1 of 2"},
        // 8 + 13 + 2 + 13 + 2 characters, then the third name's first 12.
        {"fifty characters",
         true,
         {"A", "O", "V", "S"},
         "Series: ÄÄÄÄÄÄÄÄÄÄ..., ÖÖÖÖÖÖÖÖÖÖ..., ÜÜÜÜÜÜÜÜÜÜ.."},
        {"stack mode, one series", true, {"G", "G", "", ""}, "Series: Größenwahn"},
        {"stack mode, no series shown", true, {"", "", "", ""}, "Series"},
    };
    MakeViews(4, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_container->m_bStackMode = c.stackMode;
        // In stack mode the views' items are set directly with no open, and layout 2 spans the
        // four views.
        if (c.stackMode) {
            for (std::size_t i = 0; i < c.series.size(); ++i) {
                const IContainerData item("P1", "1.2", c.series[i], 0);
                // An empty series text leaves the view without an item.
                m_views[i]->SetItem(*c.series[i] ? &item : nullptr, TRUE, "");
            }
            m_container->m_nLayout = 2;
        } else {
            // Outside stack mode, layout 0 shows one image, and the study is opened at the case's
            // single series.
            m_container->m_nLayout = 0;
            m_container->OpenItemInView("ST1", c.series[0], false);
        }
        EXPECT_EQ(m_container->GetSeriesTitle().str(), c.title);
        m_container->StopDocumentLoader();
    }
}

TEST_F(ShowStudyTest, StackModeTitlesListRepeatsOnce) {
    CQNStudy first = MakeStudy("ST1", "1.2",
                               {MakeSeries("A", "CT", "A", MakeDocuments("A", 2)),
                                MakeSeries("B", "CT", "B", MakeDocuments("B", 1)),
                                MakeSeries("C", "CT", "C", MakeDocuments("C", 1))});
    first.m_strAccessionNumber = "100";
    CQNStudy second = MakeStudy("ST2", "1.3", {MakeSeries("D", "CT", "D", MakeDocuments("D", 1))});
    second.m_strAccessionNumber = "200";
    // Built by hand so both studies belong to one case of one patient, which the patient title
    // reads.
    CQNPatient patient;
    patient.m_strKey = "P1";
    patient.m_strPatientName = "DOE^JOHN";
    CQNCase patientCase;
    patientCase.m_strKey = "C1";
    patientCase.AddStudy(first);
    patientCase.AddStudy(second);
    patient.AddCase(std::move(patientCase));
    m_list.AddPatient(patient);
    m_container->m_bStackMode = true;
    MakeViews(4, 2);
    const char* series[] = {"A", "A", "B", "C"};
    for (int i = 0; i < 4; ++i) {
        const IContainerData item("P1", "1.2", series[i], 0);
        m_views[i]->SetItem(&item, TRUE, "");
    }
    // Series A is shown by two views but named once.
    EXPECT_EQ(m_container->GetSeriesTitle().str(), "Series: A, B, C");
    EXPECT_EQ(
        m_container->GetPatientTitle().str(),
        ("Patient: " + patient.GetSummaryText() + " - Study: " + first.GetSummaryText()).str());
    // Two views per study; the expected text below shows the form of each repeated study entry.
    const char* studies[] = {"1.2", "1.2", "1.3", "1.3"};
    for (int i = 0; i < 4; ++i) {
        const IContainerData item("P1", studies[i], i < 2 ? "A" : "D", 0);
        m_views[i]->SetItem(&item, TRUE, "");
    }
    // Repeats keep their separators; the end is not trimmed.
    EXPECT_EQ(m_container->GetPatientTitle().str(),
              ("Patient: " + patient.GetSummaryText() + " - Study: " + first.GetSummaryText() +
               "; ;  - Study: " + second.GetSummaryText() + "; ; ")
                  .str());
}

TEST_F(ShowStudyTest, ItemIsShownByVisibleViewsOnly) {
    MakeViews(2, 1);
    const IContainerData series("P", "1.2", "S", 0);
    const IContainerData image("P", "1.2", "S", "S.1", 0);
    // View 0 gets the series as its item and shows the record S.1, so both kinds of item can be
    // matched.
    m_views[0]->SetItem(&series, TRUE, "");
    const IImageData record(testenv::PydicomFile("CT_small.dcm"), "S.1", "");
    m_views[0]->ShowImage(&record, 0, "");
    struct Case {
        const char* name;
        IContainerData item;
        bool visible;
        bool shown;
    };
    // The cases run in order on the one view. The hidden view is shown again for the cases after
    // it. An image item matches only through the record the view shows, and an item with no series
    // UID matches nothing.
    const Case cases[] = {
        {"series", series, true, true},
        {"image through the first record", image, true, true},
        {"hidden view", image, false, false},
        {"other series", IContainerData("P", "1.2", "T", 0), true, false},
        {"other image", IContainerData("P", "1.2", "S", "S.2", 0), true, false},
        {"no UIDs", IContainerData("P", "1.2", "", 0), true, false},
    };
    for (const Case& c : cases) {
        // Visibility is set before each check, since only visible views count.
        m_views[0]->ShowWindow(c.visible ? kShowWindowShow : kShowWindowHide);
        EXPECT_EQ(m_container->IsItemShown(&c.item), c.shown) << c.name;
    }
}

TEST_F(ShowStudyTest, ServerNamedPathIsListedReadOnly) {
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2", {MakeSeries("S", "CT", "", MakeDocuments("S", 2))}));
    MakeViews(1, 0);
    // The global source is set only around the open, so records made for this page are marked
    // read-only, then it is restored for the rest of the tests.
    g_nPatientListSource = PatientListSource::StudyListXml;
    OpenAndWait("ST1");
    g_nPatientListSource = PatientListSource::None;
    const auto stack = m_views[0]->Stack();
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_TRUE(stack[0].m_bReadOnly);
    // The same study opened with no source gives a record that is not read-only.
    OpenAndWait("ST1");
    ASSERT_EQ(m_views[0]->Stack().size(), 1u);
    EXPECT_FALSE(m_views[0]->Stack()[0].m_bReadOnly);
}

// Multimedia files: what reaches the desktop.
class MultimediaTest : public ShowStudyTest {
protected:
    void SetUp() override {
        ShowStudyTest::SetUp();
        // The cache folder has to exist, because the cases write files into it.
        m_cache = GetCacheFolder();
        ASSERT_FALSE(m_cache.empty());
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_cache)));
    }
    // An EXPECT records a file that cannot be opened, but the path is returned anyway so the case
    // still runs.
    static std::string Write(const std::string& path, const QByteArray& bytes) {
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray AviBytes() {
        // The explicit length of 16 keeps the embedded zero bytes, which would otherwise end the
        // literal at the first zero; 48 zero bytes follow, giving 64 bytes in all.
        QByteArray bytes("RIFF\x40\x00\x00\x00"
                         "AVI LIST",
                         16);
        bytes.append(QByteArray(48, '\0'));
        return bytes;
    }
    std::string m_cache;
};

TEST_F(MultimediaTest, OnlyFilesOfMatchingContentInPlacesOfOurOwnReachTheDesktop) {
    const std::string outside = testenv::MakeTempDir("server");
    struct Case {
        const char* name;
        std::string path;
        PatientListSource source;
        bool opened;
    };
    // Content as well as the ending must match, and a study-list file must lie in the cache
    // folder. A file outside it opens only when the source is a DICOMDIR, and a .bin ending is
    // refused even with video content.
    const Case cases[] = {
        {"cached video", Write(m_cache + "clip.avi", AviBytes()), PatientListSource::StudyListXml,
         true},
        {"text named .avi", Write(m_cache + "note.avi", "just some text\n"),
         PatientListSource::None, false},
        {"server-named path", Write(outside + "/clip.avi", AviBytes()),
         PatientListSource::StudyListXml, false},
        {"local study", Write(outside + "/local.avi", AviBytes()), PatientListSource::DicomDir,
         true},
        {"no multimedia ending", Write(m_cache + "clip.bin", AviBytes()), PatientListSource::None,
         false},
    };
    for (const Case& c : cases) {
        // Created anew for each case, so it records only that case's opens.
        RecordedDesktopOpens desktop;
        // The global source is set for this call only and restored before the checks.
        g_nPatientListSource = c.source;
        EXPECT_EQ(OpenMultimediaFile(c.path), c.opened) << c.name;
        g_nPatientListSource = PatientListSource::None;
        ASSERT_EQ(desktop.Opened().size(), c.opened ? 1u : 0u) << c.name;
        if (c.opened) {
            // The desktop is asked to open the local file URL of exactly that path.
            EXPECT_EQ(desktop.Opened()[0], QUrl::fromLocalFile(QString::fromStdString(c.path)));
        }
    }
}

TEST_F(MultimediaTest, AVideoOnlyStudyOpensItsFirstDocumentWithTheDesktop) {
    const std::string clip = Write(testenv::MakeTempDir("study") + "/clip.avi", AviBytes());
    AddStudy(m_list, "P1",
             MakeStudy("ST1", "1.2",
                       {MakeSeries("V", "M-VIDEO", "", {MakeDocument("V.1", "V", clip)})}));
    MakeViews(1, 0);
    RecordedDesktopOpens desktop;
    EXPECT_EQ(OpenAndWait("ST1"), 1);
    ASSERT_EQ(desktop.Opened().size(), 1u);
    EXPECT_EQ(desktop.Opened()[0], QUrl::fromLocalFile(QString::fromStdString(clip)));
    // The desktop opens the clip, and the view gets no record, although the open still counts one
    // view.
    EXPECT_TRUE(m_views[0]->Stack().empty());
}

} // namespace
