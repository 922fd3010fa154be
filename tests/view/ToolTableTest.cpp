// The tool table as a view applies it: cursor, cursor state, tool flag, last navigation mode
// and processor of every mode, the kind-2 report, the unavailable tool's box and the cursor
// pictures the module loads.
#include <gtest/gtest.h>

#include <typeinfo>

#include <string>

#include <QCursor>
#include <QPixmap>

#include "StackFixtures.h"
#include "ViewFixture.h"
#include "platform/MessageBox.h"
#include "view/DIVModule.h"
#include "view/DIVSyncEvent.h"
#include "view/window/DIVEventProcessor.h"
#include "view/window/DIVToolTable.h"

namespace {

// One expected row per mouse mode: what SetMouseMode should leave in the view, and the processor
// name the tool table gives for that mode.
struct ToolCase {
    int mode;
    int cursorId; // 0: the arrow
    int cursorState;
    int toolFlag; // -1: none
    // True when selecting the mode is expected to record it as the last navigation mode. False
    // means the previous navigation mode, zoom in the test, stays.
    bool navigation;
    // The name DIVProcessorName should return for the mode's entry; an empty string means the view
    // should hold no processor after the selection.
    const char* processor;
};

// Modes 0 to 43 and one outside the table, for a view whose stack holds at most one image.
const ToolCase kTools[] = {
    {0, 60613, 59, 1, false, ""}, // the default mode, 40
    {1, 60557, 24, 2, true, ""},
    {2, 60558, 25, 3, false, ""},
    {3, 60555, 21, 4, true, ""},
    {4, 60551, 23, 5, true, ""},
    {5, 60576, 56, 6, true, ""},
    {6, 60559, 26, 10, false, ""},
    {7, 60578, 27, 11, false, "DIVEvtPivotLineProcessor"},
    {8, 60579, 28, 12, false, "DIVEvtCrossHairProcessor"},
    {9, 60726, 29, 13, false, "DIVEvtLineProcessor"},
    {10, 60727, 30, 14, false, "DIVEvtLineProcessor"},
    {11, 60728, 31, 15, false, "DIVEvtMultilineProcessor"},
    {12, 60729, 32, 16, false, "DIVEvtMultilineProcessor"},
    {13, 60730, 33, 17, false, "DIVEvtMultipointProcessor"},
    {14, 60730, 33, 18, false, "DIVEvtCenterPointProcessor"},
    {15, 60730, 33, 19, false, "DIVEvtCenterPointProcessor"},
    {16, 60560, 34, 20, false, ""},
    {17, 60560, 34, 21, false, ""},
    {18, 60561, 35, 22, false, "DIVEvtFreeHandProcessor"},
    {19, 60562, 36, 23, false, "DIVEvtNumberingProcessor"},
    {20, 60563, 37, 24, false, "DIVEvtSpinalCountProcessor"},
    {21, 60564, 38, 25, false, ""},
    {22, 60564, 38, 26, false, ""},
    {23, 60577, 39, 27, false, ""},
    {24, 60566, 40, 28, false, ""},
    {25, 60567, 41, 29, false, ""},
    {26, 60568, 42, 30, false, ""},
    {27, 60569, 50, 7, true, ""},
    {28, 60570, 51, 7, true, ""},
    {29, 60572, 52, 8, true, ""},
    {30, 60573, 53, 9, true, ""},
    {31, 60571, 54, 0, true, ""},
    {32, 60721, 43, -1, false, "DIVEvtMarkerProcessor"},
    {33, 60722, 44, -1, false, "DIVEvtMarkerProcessor"},
    {34, 60719, 45, -1, false, "DIVEvtMarkerProcessor"},
    {35, 60720, 46, -1, false, "DIVEvtMarkerProcessor"},
    {36, 60723, 47, -1, false, "DIVEvtMarkerProcessor"},
    {37, 60724, 48, -1, false, "DIVEvtMarkerProcessor"},
    {38, 60725, 49, -1, false, ""},
    {39, 0, 0, 0, true, ""},
    {40, 60613, 59, 1, false, ""},
    {41, 60615, 60, 1, false, ""},
    {42, 60614, 61, 1, false, ""},
    {43, 60553, 3, 1, false, ""},
    {77, 0, 0, 0, true, ""},
};

// Empty subclass, so these tests get ViewFixture's host window, view and recording container under
// their own suite name.
class ToolTable : public ViewFixture {};

TEST_F(ToolTable, EveryModeSetsItsCursorStateFlagAndNavigationMode) {
    // Collects the boxes the modes show, read back through Shown() after the loop.
    platform::ScriptedMessageBoxes boxes; // mode 38 shows one
    CDicomImageView& w = Window();
    for (const ToolCase& c : kTools) {
        // Tags every failure inside the loop with the mode being checked.
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        // A marker first: it leaves the last navigation mode alone and sets no flag.
        w.SetMouseMode(DIVMouseMode(32), FALSE);
        // Every case starts with zoom as the last navigation mode, and the navigation check below
        // depends on that. The ASSERT stops the test if this baseline is not met.
        w.SetMouseMode(kDIVMouseZoom, FALSE);
        ASSERT_EQ(w.State().lastNavigationMode, kDIVMouseZoom);

        w.SetMouseMode(DIVMouseMode(c.mode), FALSE);
        const DIVViewState& s = w.State();
        // Mode 0 resolves to the fast-mouse tool, so the state holds kDIVMouseFast and not 0.
        // Every other row, 39 and 77 included, is stored as given.
        EXPECT_EQ(s.mouseMode, c.mode == 0 ? kDIVMouseFast : c.mode);
        EXPECT_EQ(w.Input().CursorId(), c.cursorId);
        EXPECT_EQ(s.cursorState, c.cursorState);
        // Only the row's toolFlag index may be 1. With toolFlag -1, no index matches, so every
        // flag must be 0.
        for (int flag = 0; flag < kDIVToolFlagCount; ++flag) {
            EXPECT_EQ(s.toolFlags[static_cast<std::size_t>(flag)], flag == c.toolFlag ? 1 : 0)
                << "flag " << flag;
        }
        // Example: mode 3 is a navigation mode, so lastNavigationMode becomes 3. Mode 2 is not, so
        // it stays at zoom from the setup step.
        EXPECT_EQ(s.lastNavigationMode, c.navigation ? s.mouseMode : kDIVMouseZoom);
        // The table entry is checked on its own, apart from the view, against the expected
        // processor name.
        const DIVToolEntry entry = DIVLookupTool(c.mode, false);
        EXPECT_STREQ(DIVProcessorName(entry.processor), c.processor);
        // The tool's processor, of the class the table names (mangled names hold it whole).
        if (DIVEventProcessor* processor = w.Input().Processor()) {
            EXPECT_NE(std::string(typeid(*processor).name()).find(c.processor), std::string::npos);
            // The processor must point back to this view and start with no shape under
            // construction.
            EXPECT_EQ(processor->View(), &w);
            EXPECT_EQ(processor->CurrentShape(), nullptr);
        } else {
            // A view without a processor is only correct when the table names none for the mode.
            EXPECT_STREQ(c.processor, "");
        }
        // A cursor id of 0 means the plain arrow; any other id is expected to be a bitmap cursor.
        EXPECT_EQ(w.cursor().shape(), c.cursorId == 0 ? Qt::ArrowCursor : Qt::BitmapCursor);
    }
    // Only mode 38 asked for a box.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    // The single box is an OK-only message with the text "to be implemented".
    EXPECT_EQ(boxes.Shown()[0].text, CString("to be implemented"));
    EXPECT_EQ(boxes.Shown()[0].type, MB_OK);
}

// Checks the argument and marker letter that the table stores beside each processor. Modes 9 to 15
// carry a number and no marker; marker modes 32 to 37 carry a letter and argument 0.
TEST_F(ToolTable, TheProcessorMembersFollowTheTool) {
    struct Member {
        int mode;
        int arg;
        char marker;
    };
    for (const Member& m :
         {Member{9, 1, 0}, Member{10, 2, 0}, Member{11, 1, 0}, Member{12, 2, 0}, Member{14, 3, 0},
          Member{15, 5, 0}, Member{32, 0, 'A'}, Member{33, 0, 'P'}, Member{34, 0, 'R'},
          Member{35, 0, 'L'}, Member{36, 0, 'H'}, Member{37, 0, 'F'}}) {
        const DIVToolEntry entry = DIVLookupTool(m.mode, false);
        EXPECT_EQ(entry.processorArg, m.arg) << m.mode;
        EXPECT_EQ(entry.marker, m.marker) << m.mode;
    }
}

// Over a multi-image stack, fast mouse is expected to show cursor 60612 with state 58, instead of
// the 60613 and 59 that kTools row 0 expects for a single image.
TEST_F(ToolTable, FastMouseShowsTheStackCursorOverMoreThanOneImage) {
    LoadStack(stackfix::Ct5nSlices());
    CDicomImageView& w = Window();
    w.SetMouseMode(kDIVMouseWindowLevel, FALSE);
    w.SetMouseMode(kDIVMouseFast, FALSE);
    EXPECT_EQ(w.Input().CursorId(), 60612);
    EXPECT_EQ(w.State().cursorState, 58);
    EXPECT_EQ(w.State().toolFlags[kDIVToolFlagFastMouse], 1);
}

// Only a selection with the notify argument TRUE reaches SynchronizeViews; the pan selection with
// FALSE records nothing. Mode None is reported as the resolved fast-mouse mode, with this view as
// sender and force set to TRUE.
TEST_F(ToolTable, NotifyReportsTheModeToEveryViewOnce) {
    CDicomImageView& w = Window();
    // Drops the calls recorded during SetUp, so the counts below start at zero.
    container.Reset();
    w.SetMouseMode(kDIVMousePan, FALSE);
    EXPECT_TRUE(container.CallsOf("SynchronizeViews").empty());
    w.SetMouseMode(kDIVMouseNone, TRUE);
    const auto calls = container.CallsOf("SynchronizeViews");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].event->kind, DIVSyncEvent::kMouseMode);
    EXPECT_EQ(calls[0].event->mode, kDIVMouseFast);
    EXPECT_EQ(calls[0].event->sender, view.get());
    EXPECT_EQ(calls[0].force, TRUE);
}

TEST_F(ToolTable, RestoreDefaultToolSelectsTheDefaultToolAndKeepsIt) {
    CDicomImageView& w = Window();
    w.SetMouseMode(kDIVMouseZoom, FALSE);
    w.SetMouseMode(DIVMouseMode(6), FALSE); // the line tool remembers zoom
    // Clears the earlier calls, so only the syncs sent by the restore are counted.
    container.Reset();
    w.RestoreDefaultTool();
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
    EXPECT_EQ(w.State().defaultMode, kDIVMouseFast);
    EXPECT_EQ(w.State().lastNavigationMode, kDIVMouseFast);
    const auto calls = container.CallsOf("SynchronizeViews");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].event->mode, kDIVMouseFast);
    // Mode 0 still means the default tool afterwards.
    w.SetMouseMode(kDIVMouseWindowLevel, FALSE);
    // Mode None resolves through defaultMode, so after the restore it still selects fast mouse.
    w.SetMouseMode(kDIVMouseNone, FALSE);
    EXPECT_EQ(w.GetMouseMode(), kDIVMouseFast);
}

TEST_F(ToolTable, CursorStatesAnswerWithTheirCursors) {
    struct StateCase {
        int state;
        int cursor;
    };
    for (const StateCase& c :
         {StateCase{0, 0},      StateCase{1, 0},      StateCase{2, 60554},  StateCase{3, 60553},
          StateCase{4, 0},      StateCase{5, -5},     StateCase{9, -9},     StateCase{10, 60551},
          StateCase{11, 60550}, StateCase{12, 0},     StateCase{13, 60711}, StateCase{20, 60718},
          StateCase{21, 60555}, StateCase{22, 60556}, StateCase{23, 60551}, StateCase{26, 60559},
          StateCase{37, 60563}, StateCase{38, 60564}, StateCase{42, 60568}, StateCase{43, 60721},
          StateCase{49, 60725}, StateCase{50, 60569}, StateCase{55, 60574}, StateCase{56, 60576},
          StateCase{57, 60611}, StateCase{59, 60613}, StateCase{60, 60551}, StateCase{61, 60614},
          StateCase{62, 60617}, StateCase{63, 0},     StateCase{-1, 0}}) {
        // Listed states answer the cursor ids shown. States 0, 1, 4 and 12 answer 0; states 5 and
        // 9 answer the negated state; -1 and 63 answer 0.
        EXPECT_EQ(DIVCursorOfState(c.state), c.cursor) << "state " << c.state;
    }
    // Every tool's own state answers with the cursor its selection shows.
    for (const ToolCase& c : kTools) {
        // Rows with state 0 are skipped, which covers modes 39 and 77.
        if (c.cursorState != 0 && c.mode != 41) { // 41 shows 60615, its state answers 60551
            EXPECT_EQ(DIVCursorOfState(c.cursorState), c.cursorId) << "mode " << c.mode;
        }
    }
}

TEST_F(ToolTable, EveryCursorResourceHasAPicture) {
    // Each cursor slot with a nonzero resource id must have a 32 x 32 picture in the Qt resources,
    // and DIVGetCursor must build a bitmap cursor for it. Slots with id 0 are skipped.
    for (int i = 0; i < kDIVCursorCount; ++i) {
        const int id = DIVCursorResourceId(i);
        if (id == 0) {
            continue;
        }
        SCOPED_TRACE(id);
        // Example: resource id 60613 loads ":/cursors/60613.png".
        const QPixmap picture(QStringLiteral(":/cursors/%1.png").arg(id));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(32, 32));
        EXPECT_EQ(DIVGetCursor(i).shape(), Qt::BitmapCursor);
    }
}

} // namespace
