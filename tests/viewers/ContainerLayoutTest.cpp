// The views of a container: arrangement in pixels, lookups, synchronisation, the display rule
// and the question about unsaved annotations.
#include <cstdio>

#include "platform/MessageBox.h"
#include "tests/viewers/ContainerFixture.h"
#include "view/DIVSyncEvent.h"
#include "viewers/CAppSettings.h"

namespace {

using Span = std::pair<long, long>;

// One arrangement: n views placed in rect. Expected (left, right) spans are given per column and
// (top, bottom) spans per row. The grid of rows times columns must come to exactly n.
struct ArrangeCase {
    const char* name;
    int n;
    RECT rect;
    std::vector<Span> columns;
    std::vector<Span> rows;
};

class ArrangeViewsTest : public ContainerTest, public ::testing::WithParamInterface<ArrangeCase> {};

// Views are expected row by row, with the column index moving fastest. Every view beyond n is
// cleared once and hidden.
TEST_P(ArrangeViewsTest, PlacesViewsRowByRowAndHidesTheRest) {
    const ArrangeCase& c = GetParam();
    // Twenty views, the most any case arranges, so every smaller case leaves surplus views to
    // check.
    MakeViews(20);
    m_container->ArrangeViews(c.n, &c.rect);
    std::size_t index = 0;
    for (const Span& row : c.rows) {
        for (const Span& column : c.columns) {
            const RECT expected{column.first, row.first, column.second, row.second};
            EXPECT_EQ(m_views[index]->Rect(), expected) << "view " << index;
            EXPECT_TRUE(m_views[index]->Visible()) << "view " << index;
            ++index;
        }
    }
    // Guards the table itself: its grid must cover exactly n views.
    ASSERT_EQ(index, static_cast<std::size_t>(c.n));
    for (; index < m_views.size(); ++index) {
        EXPECT_EQ(m_views[index]->Count("Clear"), 1) << "view " << index;
        EXPECT_FALSE(m_views[index]->Visible()) << "view " << index;
    }
}

// Each inner boundary b ends one view at b-1 and starts the next at b+1, leaving a two-pixel gap,
// while the outer views keep the rectangle's edges. For example, two views over 800 split at 400,
// giving 0–399 and 401–800. Twenty views over 1000×800 split the columns at 200, 400, 600 and 800,
// and the rows at 200, 400 and 600.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ArrangeViewsTest,
    ::testing::Values(
        ArrangeCase{"one", 1, {5, 6, 700, 500}, {{5, 700}}, {{6, 500}}},
        ArrangeCase{"two", 2, {0, 0, 800, 600}, {{0, 399}, {401, 800}}, {{0, 600}}},
        ArrangeCase{"four", 4, {0, 0, 801, 601}, {{0, 399}, {401, 801}}, {{0, 299}, {301, 601}}},
        ArrangeCase{
            "six", 6, {0, 0, 900, 600}, {{0, 299}, {301, 599}, {601, 900}}, {{0, 299}, {301, 600}}},
        // Halvings of halvings: 250, 501, 752, where quarters of the width give 250, 500, 750.
        ArrangeCase{"sixteen",
                    16,
                    {0, 0, 1003, 1003},
                    {{0, 249}, {251, 500}, {502, 751}, {753, 1003}},
                    {{0, 249}, {251, 500}, {502, 751}, {753, 1003}}},
        ArrangeCase{"twenty",
                    20,
                    {0, 0, 1000, 800},
                    {{0, 199}, {201, 399}, {401, 599}, {601, 799}, {801, 1000}},
                    {{0, 199}, {201, 399}, {401, 599}, {601, 800}}}),
    [](const ::testing::TestParamInfo<ArrangeCase>& caseInfo) {
        // Each case's name becomes the suffix of its test name.
        return std::string(caseInfo.param.name);
    });

// Under layout kind 3, arranging three views neither clears nor moves the first three. View 1
// keeps the rectangle from the six-view arrangement, and every view from the fourth on is hidden.
TEST_F(ContainerTest, ThreeViewsPlacesNoneAndHidesFromTheFourth) {
    MakeViews(6, 3);
    const RECT rect{0, 0, 900, 600};
    m_container->ArrangeViews(6, &rect);
    const RECT placed = m_views[1]->Rect();
    m_container->ArrangeViews(3, &rect);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(m_views[i]->Visible());
        EXPECT_EQ(m_views[i]->Count("Clear"), 0);
    }
    EXPECT_EQ(m_views[1]->Rect(), placed);
    for (int i = 3; i < 6; ++i) {
        EXPECT_FALSE(m_views[i]->Visible()) << i;
    }
}

// Asking for more views than exist leaves the one view untouched, with no recorded call at all.
TEST_F(ContainerTest, ArrangingMoreViewsThanExistChangesNothing) {
    MakeViews(1);
    const RECT before = m_views[0]->Rect();
    const RECT rect{0, 0, 801, 601};
    m_container->ArrangeViews(4, &rect);
    EXPECT_EQ(m_views[0]->Rect(), before);
    EXPECT_TRUE(m_views[0]->Calls().empty());
}

// Switching to a two-view layout keeps all sixteen views in the container but leaves only two
// visible.
TEST_F(ContainerTest, SmallerLayoutKeepsSurplusViewsHidden) {
    MakeViews(16, 4);
    const RECT rect{0, 0, 800, 600};
    m_container->SetLayout(2, &rect);
    EXPECT_EQ(m_container->GetViewCount(), 16);
    int visible = 0;
    for (RecordingView* view : m_views) {
        visible += view->Visible();
    }
    EXPECT_EQ(visible, 2);
}

// This factory returns null on its third call, so SetLayout(4) keeps the two views made before and
// links them to the container. Unlike the fixture's factory, it never calls MoveWindow, so a zero
// MoveWindow count shows that no arrangement took place.
TEST_F(ContainerTest, FailingFactoryKeepsTheViewsMadeBefore) {
    int made = 0;
    m_container->SetViewFactory([&](const RECT&, QWidget*) -> std::unique_ptr<IDicomImageView> {
        if (made == 2) {
            return nullptr;
        }
        ++made;
        auto view = std::make_unique<RecordingView>();
        m_views.push_back(view.get());
        return view;
    });
    const RECT rect{0, 0, 800, 600};
    m_container->SetLayout(4, &rect);
    EXPECT_EQ(m_container->GetViewCount(), 2);
    EXPECT_EQ(m_views[0]->GetContainer(), m_container.get());
    // Too few views to arrange: nothing is placed.
    EXPECT_EQ(m_views[0]->Count("MoveWindow"), 0);
}

// Before any view exists, the lookups give null. Indexes -1 and 2 fall outside two views. x = 500
// lies in view 1's span 401–801 of the 801-wide two-view arrangement, and x = 2000 lies outside
// both.
TEST_F(ContainerTest, LookupsAnswerNullOutsideTheViews) {
    EXPECT_EQ(m_container->GetFirstView(), nullptr);
    EXPECT_EQ(m_container->GetView(0), nullptr);
    MakeViews(2, 1);
    EXPECT_EQ(m_container->GetView(-1), nullptr);
    EXPECT_EQ(m_container->GetView(2), nullptr);
    EXPECT_EQ(m_container->GetView(1), m_views[1]);
    EXPECT_EQ(m_container->GetActiveView(), nullptr);
    m_container->SetActiveView(m_views[1]);
    EXPECT_EQ(m_container->GetActiveView(), m_views[1]);
    EXPECT_FALSE(m_views[0]->IsActive());
    const RECT rect{0, 0, 801, 601};
    m_container->ArrangeViews(2, &rect);
    EXPECT_EQ(m_container->ViewFromPoint(POINT{500, 10}), m_views[1]);
    EXPECT_EQ(m_container->ViewFromPoint(POINT{2000, 10}), nullptr);
}

// A count of 0 still reaches one view, and a count of 9 stops at the four views that exist.
TEST_F(ContainerTest, ViewMessageGoesToAsManyViewsAsAsked) {
    MakeViews(4, 2);
    struct Case {
        int count;
        int reached;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}, Case{9, 4}}) {
        // Blanks every message first, so each case counts only its own delivery.
        for (RecordingView* view : m_views) {
            view->ShowMessage("", FALSE);
        }
        m_container->ShowViewMessage("hello", c.count);
        int reached = 0;
        for (RecordingView* view : m_views) {
            reached += view->Message().str() == "hello";
        }
        EXPECT_EQ(reached, c.reached) << "count " << c.count;
    }
}

// Without force and with synchronisation off, the event reaches no other view. Forcing delivers it
// once to each of the three views. With m_bSynchronizeViews on, an unforced event reaches them as
// well, which gives view 2 its second event.
TEST_F(ContainerTest, SynchronisationReachesOtherViewsOnlyWhenOnOrForced) {
    MakeViews(3, 1);
    DIVSyncEvent event;
    event.kind = DIVSyncEvent::kWindowLevel;
    m_container->SynchronizeViews(&event, FALSE);
    EXPECT_EQ(m_views[1]->Count("OnViewEvent"), 0);
    m_container->SynchronizeViews(&event, TRUE);
    for (RecordingView* view : m_views) {
        EXPECT_EQ(view->Count("OnViewEvent"), 1);
    }
    m_container->m_bSynchronizeViews = true;
    m_container->SynchronizeViews(&event, FALSE);
    EXPECT_EQ(m_views[2]->Count("OnViewEvent"), 2);
}

// A receiver may dispatch a new event while one is being delivered. The nested dispatch runs to
// completion before the outer one continues.
TEST_F(ContainerTest, SynchronisationAllowsAReceiverToReportInsideTheDispatch) {
    MakeViews(3, 1);
    std::vector<std::pair<int, int>> received; // (view, kind)
    for (int i = 0; i < 3; ++i) {
        m_views[i]->onViewEvent = [&, i](RecordingView&, DIVSyncEvent* event, BOOL) {
            received.emplace_back(i, event->kind);
            if (i == 1 && event->kind == DIVSyncEvent::kStackLink) {
                // Activating the sender reports kind 1 from inside the dispatch.
                DIVSyncEvent activation;
                activation.kind = DIVSyncEvent::kActivation;
                m_container->SynchronizeViews(&activation, TRUE);
            }
        };
    }
    DIVSyncEvent link;
    link.kind = DIVSyncEvent::kStackLink;
    m_container->SynchronizeViews(&link, TRUE);
    // The 17s are the link's kind and the 1s the activation's, as recorded from event->kind. View
    // 1's nested activation reaches all three views before the outer link goes on to view 2.
    const std::vector<std::pair<int, int>> expected = {{0, 17}, {1, 17}, {0, 1},
                                                       {1, 1},  {2, 1},  {2, 17}};
    EXPECT_EQ(received, expected);
}

// With no active view, a display command goes to every view. With an active view, it goes to that
// view only. With synchronisation on, it goes to every view again.
TEST_F(ContainerTest, DisplayCommandsChangeTheActiveViewUnlessSynchronised) {
    MakeViews(4, 2);
    m_container->Rotate(0, TRUE);
    for (RecordingView* view : m_views) {
        EXPECT_EQ(view->Count("Rotate"), 1); // no active view: all
    }
    m_container->SetActiveView(m_views[1]);
    m_container->Rotate(0, TRUE);
    m_container->Invert(TRUE);
    EXPECT_EQ(m_views[1]->Count("Rotate"), 2);
    EXPECT_EQ(m_views[1]->Count("Invert"), 1);
    EXPECT_EQ(m_views[0]->Count("Rotate"), 1);
    EXPECT_EQ(m_views[0]->Count("Invert"), 0);
    m_container->m_bSynchronizeViews = true;
    m_container->FlipVertical(TRUE);
    for (RecordingView* view : m_views) {
        EXPECT_EQ(view->Count("FlipVertical"), 1);
    }
}

// With nothing unsaved, no question is shown and the answer is true. With view 1 unsaved, one
// yes/no question is shown: yes saves and no discards, in view 1 only.
TEST_F(ContainerTest, UnsavedAnnotationsAreSavedOrDiscardedAsAnswered) {
    MakeViews(2, 1);
    {
        platform::ScriptedMessageBoxes boxes;
        EXPECT_TRUE(m_container->PromptSaveAnnotations());
        EXPECT_TRUE(boxes.Shown().empty()); // nothing unsaved: no question
    }
    struct Case {
        int answer;
        const char* call;
    };
    for (const Case c : {Case{IDYES, "SaveAnnotations"}, Case{IDNO, "DeleteUnsavedAnnotations"}}) {
        platform::ScriptedMessageBoxes boxes;
        boxes.Answer(c.answer);
        m_views[1]->unsavedAnnotations = true;
        EXPECT_TRUE(m_container->PromptSaveAnnotations());
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text.str(),
                  "There are some unsaved annotations.\nDo you want to save them now?");
        // The low four bits of a Win32 message box type hold its button set.
        EXPECT_EQ(boxes.Shown()[0].type & 0xF, MB_YESNO);
        EXPECT_EQ(m_views[1]->Count(c.call), 1) << c.call;
        EXPECT_EQ(m_views[0]->Count(c.call), 0) << c.call;
        // Clears view 1's recording, so the next case counts its call from zero.
        m_views[1]->ClearCalls();
    }
}

} // namespace

namespace {

// Keeps the module's legend arrays as they were around a test.
class LegendArraysGuard {
public:
    // Copies the four global corner arrays at construction, so a test may overwrite them.
    LegendArraysGuard()
        : m_saved{g_LegendTopLeft, g_LegendTopRight, g_LegendBottomLeft, g_LegendBottomRight} {}
    // Restores the copies, so the next test sees the arrays as they were.
    ~LegendArraysGuard() {
        g_LegendTopLeft = m_saved[0];
        g_LegendTopRight = m_saved[1];
        g_LegendBottomLeft = m_saved[2];
        g_LegendBottomRight = m_saved[3];
    }
    // Copying is deleted, so each saved set is restored by one guard only.
    LegendArraysGuard(const LegendArraysGuard&) = delete;
    LegendArraysGuard& operator=(const LegendArraysGuard&) = delete;

private:
    std::vector<IDicomImageView::LegendElem> m_saved[4];
};

// Formats each element as "type group,element [label] format", with group and element as four hex
// digits. snprintf cuts any line longer than 95 characters.
std::vector<std::string> Lines(const std::vector<IDicomImageView::LegendElem>& lines) {
    std::vector<std::string> texts;
    for (const auto& line : lines) {
        char text[96];
        std::snprintf(text, sizeof text, "%d %04x,%04x [%s] %d", line.type, line.group,
                      line.element, line.label.GetString(), line.format);
        texts.emplace_back(text);
    }
    return texts;
}

// Without frame settings, UpdateLegends leaves the globals alone and asks no view to update. With
// settings, each corner's list is copied into its global in list order, an empty corner empties
// its global, and every view updates once.
TEST_F(ContainerTest, LegendsAreCopiedCornerByCornerInListOrder) {
    LegendArraysGuard guard;
    MakeViews(2, 1);
    // Three placeholder elements that show whether the call without settings changed anything.
    g_LegendTopLeft.assign(3, IDicomImageView::LegendElem{});
    // Without settings nothing changes.
    m_container->UpdateLegends();
    EXPECT_EQ(g_LegendTopLeft.size(), 3u);
    EXPECT_EQ(m_views[0]->Count("UpdateLegends"), 0);

    CAppSettings settings;
    CViewLegend& legend = settings.m_ViewLegend;
    legend.m_TopLeft = {LegendEntree("Name: ", "0010,0010", kLegendFormatName, kLegendAttribute),
                        LegendEntree("ID ", "0010,0020", kLegendFormatDefault, kLegendAttribute)};
    legend.m_TopRight = {};
    legend.m_BottomLeft = {LegendEntree("W/L ", "", kLegendFormatNone, 1)};
    legend.m_BottomRight = {LegendEntree("", "7fe0,0010", kLegendFormatNone, 4),
                            LegendEntree("Zoom", "", kLegendFormatNone, 2)};
    // Entries whose tag text is empty come out with group and element ffff, as the W/L and Zoom
    // lines show.
    m_frame.settings = &settings;
    m_container->UpdateLegends();
    EXPECT_EQ(Lines(g_LegendTopLeft),
              (std::vector<std::string>{"0 0010,0010 [Name: ] 2", "0 0010,0020 [ID ] 1"}));
    EXPECT_TRUE(g_LegendTopRight.empty());
    EXPECT_EQ(Lines(g_LegendBottomLeft), (std::vector<std::string>{"1 ffff,ffff [W/L ] 0"}));
    EXPECT_EQ(Lines(g_LegendBottomRight),
              (std::vector<std::string>{"4 7fe0,0010 [] 0", "2 ffff,ffff [Zoom] 0"}));
    for (RecordingView* view : m_views) {
        EXPECT_EQ(view->Count("UpdateLegends"), 1);
    }
}

} // namespace
