// The view's context menus and the shape menu's commands on a real view: which menu a right
// click opens, what each menu lists for the current image, tool and shapes, and what the shape
// commands do to the item's shapes, chosen from the menu as a user would.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QMenu>
#include <QMouseEvent>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include "ViewFixture.h"
#include "platform/ModalDialog.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/print/DIVPrintDialog.h"
#include "view/shapes/CAnnMeasureDistance.h"
#include "view/shapes/CAnnShapeMultiline.h"
#include "view/shapes/CAnnShapePolygon.h"
#include "view/shapes/CCalibrationDlg.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/DIVMenuBuilder.h"
#include "view/window/DIVPopupMenu.h"
#include "view/window/DIVProcessors.h"

namespace {

// A global test environment: gtest runs SetUp once before the first test and TearDown once after
// the last, so DIVInitialize and DIVTerminate bracket every view these tests create.
class ViewModule : public ::testing::Environment {
public:
    void SetUp() override { DIVInitialize(); }
    void TearDown() override { DIVTerminate(); }
};

// Registered during static initialisation, so it is in place before RUN_ALL_TESTS starts; gtest
// takes ownership of the new ViewModule, and the pointer is kept only to make the call happen at
// namespace scope.
const ::testing::Environment* const kViewModule =
    ::testing::AddGlobalTestEnvironment(new ViewModule);

// One item of a menu as the user sees it; a submenu's items follow it with its path.
struct Item {
    std::string text; // "Other Annotations > Angle" for an item of a submenu
    // The command id carried in the action's data; separators get 0, and so does any action whose
    // data does not convert to an unsigned number.
    UINT id = 0;
    bool enabled = true;
    bool checked = false;
    // True when the action has a non-null icon.
    bool icon = false;
};

// Walks the menu depth first and in menu order, pushing each action before the items of its
// submenu, so a submenu's entries follow their parent. Separators become "-" under the current
// prefix (for example "Save > -"), with id 0. A submenu's prefix is its parent's full text plus "
// > ", so paths chain, as in "Other Annotations > Chiro Tools > Parallel Lines".
void Flatten(const QMenu& menu, const std::string& prefix, std::vector<Item>& items) {
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            items.push_back({prefix + "-", 0, true, false, false});
            continue;
        }
        const std::string text = prefix + action->text().toStdString();
        items.push_back({text, action->data().toUInt(), action->isEnabled(), action->isChecked(),
                         !action->icon().isNull()});
        if (const QMenu* sub = action->menu()) {
            Flatten(*sub, text + " > ", items);
        }
    }
}

// Returns the first item whose full path matches exactly, or nullptr; callers that dereference it
// without an ASSERT expect the item to exist.
const Item* Find(const std::vector<Item>& items, const std::string& text) {
    for (const Item& item : items) {
        if (item.text == text) {
            return &item;
        }
    }
    return nullptr;
}

// Keeps only items one level below prefix: the text starts with prefix and has no further " > "
// after it; the prefix is cut off. With prefix "Flip and Rotate > ", "Flip and Rotate > Rotate
// 180" yields "Rotate 180"; with the default empty prefix only top-level entries come back.
std::vector<std::string> Texts(const std::vector<Item>& items, const std::string& prefix = "") {
    std::vector<std::string> texts;
    for (const Item& item : items) {
        if (item.text.rfind(prefix, 0) == 0 &&
            item.text.find(" > ", prefix.size()) == std::string::npos) {
            texts.push_back(item.text.substr(prefix.size()));
        }
    }
    return texts;
}

// Depth-first search for a leaf action with this command id; actions that own a submenu are never
// returned themselves, only searched. The first match in menu order wins, and nullptr means no
// such command is listed.
QAction* FindAction(const QMenu& menu, UINT id) {
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && !action->menu() && action->data().toUInt() == id) {
            return action;
        }
        if (const QMenu* sub = action->menu()) {
            if (QAction* found = FindAction(*sub, id)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Builds the event with both the local and the global position and delivers it synchronously, so
// the view has handled it before this returns. held is the button state after the event: the
// button on a press, Qt::NoButton on a release.
void SendMouse(QWidget& w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
               QPoint p) {
    QMouseEvent event(type, QPointF(p), QPointF(w.mapToGlobal(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// Replaces the popup menu's display with a handler that records every menu the view opens and,
// when choose is set, picks the item with that command id.
class Menu : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // Each shown menu bumps shown and replaces items with its flattened contents; the returned
        // action is treated as the user's choice, and nullptr as dismissing the menu.
        handler = std::make_unique<DIVScopedPopupMenuHandler>([this](QMenu& menu, QPoint) {
            ++shown;
            items.clear();
            Flatten(menu, "", items);
            return choose ? FindAction(menu, choose) : nullptr;
        });
    }
    void TearDown() override {
        // The handler goes first, while the fixture its lambda captures is still whole.
        handler.reset();
        ViewFixture::TearDown();
    }
    void Load(const std::string& path) { LoadStack({path}); }
    // A CT image of columns x rows (a ramp) written by the test; edit changes the dataset.
    std::string Written(const std::string& name, std::function<void(DcmDataset&)> edit = {},
                        const std::string& modality = "CT") {
        // Each written file goes into the "menu" temporary folder under its own name, so tests
        // that write several images keep them apart.
        const std::string path = testenv::MakeTempDir("menu") + "/" + name + ".dcm";
        stackfix::ImageRecipe recipe;
        recipe.modality = modality;
        // 64 x 48 pixels; the RGB buffer size and the image points the tests click (such as At(24,
        // 24)) rely on these sizes.
        recipe.columns = 64;
        recipe.rows = 48;
        recipe.edit = std::move(edit);
        stackfix::WriteImage(path, recipe);
        return path;
    }
    std::shared_ptr<DIVStackItem> Current() { return Window().Stack().GetCurrentItem(); }
    QPoint Middle() { return QPoint(Window().width() / 2, Window().height() / 2); }
    // A right click at p; with id the menu's item of that command is chosen.
    void RightClick(QPoint p, UINT id = 0) {
        // choose holds only for this click; reset to 0 afterwards, so menus opened any other way
        // choose nothing.
        choose = id;
        // A press and a release at the same point; the first test shows that a move between them
        // opens no menu.
        SendMouse(Window(), QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, p);
        SendMouse(Window(), QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, p);
        choose = 0;
    }
    // The view menu as the view builds it now, without a click.
    std::vector<Item> ViewMenu() {
        // Built directly by the builder, not through the popup handler, so shown and items are
        // left untouched.
        QMenu menu;
        DIVMenuBuilder().BuildContextMenu(menu, Window());
        std::vector<Item> built;
        Flatten(menu, "", built);
        return built;
    }
    // Lists shape on the current item, selected, and paints so that it can be hit.
    template <class Shape> std::shared_ptr<Shape> Add(std::shared_ptr<Shape> shape) {
        // Modified makes the shape count as unsaved (the save items follow it); selected is what
        // the shape menu and the hit test work with.
        shape->SetSelected(1);
        shape->SetModified(1);
        {
            // m_annShapes is guarded by g_FrameLock; the lock is released at the end of this
            // block, before painting.
            std::lock_guard lock(g_FrameLock);
            Current()->m_annShapes.push_back(shape);
        }
        Window().PaintBackBuffer();
        return shape;
    }
    // The view position of an image point of the current item.
    QPoint At(float x, float y) {
        // Rounds to the nearest view pixel; std::lround rounds halves away from zero.
        const DIVPointF p = Window().ImageToView(nullptr, x, y);
        return QPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }
    std::shared_ptr<CAnnShapePolyline> Polyline(const std::vector<float>& coords) {
        // coords are x, y pairs, so the point count is half their number; an odd trailing value is
        // dropped by the division.
        auto shape = CAnnShapePolyline::ConstructFromPoints(static_cast<int>(coords.size() / 2),
                                                            coords, Current(), "");
        // Starts as a polyline; callers may change the kind afterwards, as the Remove Point test
        // does for polygons.
        shape->SetKind(kAnnKindPolyline);
        return Add(shape);
    }
    std::shared_ptr<CAnnMeasureDistance> Distance(float x0, float y, float x1) {
        const DIVViewSettings settings = Window().Settings();
        const QPoint a = At(x0, y);
        const QPoint b = At(x1, y);
        // A horizontal measurement on image row y from x0 to x1, built in view coordinates: it
        // starts at a and is tracked to b. Distance(20, 64, 100) spans 80 image pixels, and tests
        // click At(60, 64), its middle.
        auto line = std::make_shared<CAnnMeasureDistance>(Current(), &settings, "", a.x(), a.y());
        line->TrackPoint(b.x(), b.y());
        // -1 leaves no end as the active point, so the shape is not being dragged.
        line->SetActivePoint(-1);
        return Add(line);
    }
    std::size_t ShapeCount() {
        // The count is read under the same lock that guards the list.
        std::lock_guard lock(g_FrameLock);
        return Current()->m_annShapes.size();
    }

    std::unique_ptr<DIVScopedPopupMenuHandler> handler;
    // Rewritten by every menu the handler sees; empty until the first one.
    std::vector<Item> items; // of the last menu shown
    // How many menus reached the handler since SetUp.
    int shown = 0;
    // 0 chooses nothing, so the handler dismisses the menu.
    UINT choose = 0;
};

// --- When a menu opens ---

TEST_F(Menu, NoMenuAfterARightDragBesideTheSelectedShapeOrWhileItIsDrawn) {
    // A right drag of 15 view pixels before the release suppresses the menu entirely.
    Load(testenv::PydicomFile("CT_small.dcm"));
    const QPoint p = Middle();
    SendMouse(Window(), QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, p);
    SendMouse(Window(), QEvent::MouseMove, Qt::NoButton, Qt::RightButton, p + QPoint(15, 0));
    SendMouse(Window(), QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton,
              p + QPoint(15, 0));
    EXPECT_EQ(shown, 0);
    RightClick(p); // the next click opens it
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(items.at(0).text, "Linear Measurement");
    // A right button that finished a shape opens nothing; the next click does.
    Window().Input().Buttons().contextMenuAllowed = FALSE;
    Window().OnContextMenu(p);
    EXPECT_EQ(shown, 1);
    Window().OnContextMenu(p);
    EXPECT_EQ(shown, 2);

    // The selected line lies on row 64; At(60, 20) is 44 image pixels away from it, which opens
    // nothing, while a click on the line opens the shape menu instead of the view menu.
    const auto line = Distance(20, 64, 100);
    RightClick(At(60, 20)); // beside the selected line: no menu at all
    EXPECT_EQ(shown, 2);
    RightClick(At(60, 64));
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(items.at(0).text, "Delete Selected Distance Measurement");
    // While the line is being drawn, a click on it opens no menu.
    line->SetDrawing(1);
    RightClick(At(60, 64));
    EXPECT_EQ(shown, 3);
}

TEST_F(Menu, TheViewMenuListsTheToolsWithTheCurrentOneChecked) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    // The Angle tool is chosen before the menu opens, so its entry in the submenu is the checked
    // one.
    Window().OnContextCommand(kDIVCmdAngle);
    RightClick(Middle());
    // No "VOI LUT" entry for this plain image, and "Hide Legend" because the legend is shown.
    EXPECT_EQ(Texts(items), (std::vector<std::string>{"Linear Measurement",
                                                      "Area Measurement",
                                                      "Other Annotations",
                                                      "-",
                                                      "Fast Mouse",
                                                      "-",
                                                      "Window/Level",
                                                      "Zoom",
                                                      "Zoom to Fit",
                                                      "Pan",
                                                      "Magnifying Glass",
                                                      "-",
                                                      "ROI Window/Level",
                                                      "Auto Window/Level",
                                                      "Invert",
                                                      "-",
                                                      "Flip and Rotate",
                                                      "-",
                                                      "Copy to Clipboard",
                                                      "Print...",
                                                      "-",
                                                      "Reset",
                                                      "-",
                                                      "Hide Legend",
                                                      "Hide Rulers"}));
    EXPECT_EQ(Texts(items, "Flip and Rotate > "),
              (std::vector<std::string>{"Flip Horizontally", "Flip Vertically", "-", "Rotate 90cw",
                                        "Rotate 90ccw", "Rotate 180"}));
    // Items with id 0, such as Spine Setup, are expected to be disabled; every other listed item
    // enabled.
    const struct {
        const char* text;
        UINT id;
        bool checked;
        bool icon;
    } cases[] = {
        {"Linear Measurement", 60221, false, true},
        {"Other Annotations > Angle", 60223, true, true},
        {"Other Annotations > Cobb Angle", 60224, false, true},
        {"Other Annotations > Chiro Tools > Parallel Lines", 60246, false, true},
        {"Other Annotations > Chiro Tools > Mark Spot", 60248, false, false},
        {"Other Annotations > Spine Setup...", 0, false, false},
        {"Area Measurement > Free Form Area", 60216, false, false},
        {"Fast Mouse", 60202, false, true},
        {"Copy to Clipboard", 60349, false, true},
        {"Print...", 60350, false, false},
        {"Reset", 60343, false, false},
    };
    for (const auto& c : cases) {
        const Item* item = Find(items, c.text);
        ASSERT_NE(item, nullptr) << c.text;
        EXPECT_EQ(item->id, c.id) << c.text;
        EXPECT_EQ(item->checked, c.checked) << c.text;
        EXPECT_EQ(item->icon, c.icon) << c.text;
        EXPECT_EQ(item->enabled, c.id != 0) << c.text;
    }
    // A chosen item runs its command: the tool follows.
    RightClick(Middle(), kDIVCmdZoom);
    EXPECT_EQ(Window().GetMouseMode(), kDIVMouseZoom);
    EXPECT_TRUE(Find(ViewMenu(), "Zoom")->checked);
    EXPECT_FALSE(Find(ViewMenu(), "Other Annotations > Angle")->checked);
    // The switches name what they would do.
    RightClick(Middle(), kDIVCmdToggleLegend);
    EXPECT_NE(Find(ViewMenu(), "Show Legend"), nullptr);
}

TEST_F(Menu, CopyAndPrintReachTheViewsClipboardCopyAndPrinting) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    // Cleared first, so the size check cannot pass on an image copied earlier; the copy is
    // expected to have the view's size.
    QGuiApplication::clipboard()->clear();
    RightClick(Middle(), kDIVCmdCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), Window().size());
    int dialogs = 0;
    // The handler cancels the dialog by returning false, so nothing is printed; the count proves
    // the print route was reached once.
    const DIVScopedPrintDialogHandler cancel([&dialogs](QPrinter&, QWidget*) {
        ++dialogs;
        return false;
    });
    RightClick(Middle(), kDIVCmdPrint);
    EXPECT_EQ(dialogs, 1);
}

TEST_F(Menu, AColourImageHasNoRoiWindowLevel) {
    Load(Written("rgb", [](DcmDataset& d) {
        // 64 x 48 interleaved RGB pixels, every byte 90, matching Planar Configuration 0 below.
        const std::vector<Uint8> rgb(64 * 48 * 3, 90);
        d.putAndInsertString(DCM_PhotometricInterpretation, "RGB");
        d.putAndInsertUint16(DCM_SamplesPerPixel, 3);
        d.putAndInsertUint16(DCM_PlanarConfiguration, 0);
        d.putAndInsertUint16(DCM_BitsAllocated, 8);
        d.putAndInsertUint16(DCM_BitsStored, 8);
        d.putAndInsertUint16(DCM_HighBit, 7);
        d.putAndInsertUint16(DCM_PixelRepresentation, 0);
        d.putAndInsertUint8Array(DCM_PixelData, rgb.data(), static_cast<unsigned long>(rgb.size()));
    }));
    ASSERT_TRUE(Window().IsCurrentImageColor());
    // A colour image loses ROI Window/Level but keeps Auto Window/Level.
    EXPECT_EQ(Find(ViewMenu(), "ROI Window/Level"), nullptr);
    EXPECT_NE(Find(ViewMenu(), "Auto Window/Level"), nullptr);
}

TEST_F(Menu, TwentyFiveVoiLutsListTheFirstTwentyWithTheChosenOneChecked) {
    Load(Written("voi", [](DcmDataset& d) {
        // Index -2 makes DCMTK create a new item and append it, so the loop builds 25 sequence
        // items.
        for (int i = 0; i < 25; ++i) {
            DcmItem* lut = nullptr;
            ASSERT_TRUE(d.findOrCreateSequenceItem(DCM_VOILUTSequence, lut, -2).good());
            // In DICOM LUT Descriptor order: 4 entries, first mapped value 0, 12 bits per entry.
            const Uint16 descriptor[] = {4, 0, 12};
            const Uint16 data[] = {0, 1000, 2000, 4095};
            lut->putAndInsertUint16Array(DCM_LUTDescriptor, descriptor, 3);
            lut->putAndInsertUint16Array(DCM_LUTData, data, 4);
            lut->putAndInsertString(DCM_LUTExplanation, ("LUT " + std::to_string(i)).c_str());
        }
    }));
    // Choice 3 is expected to check the entry with id 60441 + 3 = 60444; only 20 entries are
    // listed, 60441 through 60460, the last being "LUT 19".
    Current()->m_dhi.VoiLutChoice = 3;
    const std::vector<Item> menu = ViewMenu();
    std::vector<UINT> ids;
    for (const Item& item : menu) {
        if (item.text.rfind("VOI LUT > ", 0) == 0) {
            ids.push_back(item.id);
            EXPECT_EQ(item.checked, item.id == 60444) << item.text;
        }
    }
    ASSERT_EQ(ids.size(), 20u);
    EXPECT_EQ(ids.front(), 60441u);
    EXPECT_EQ(ids.back(), 60460u);
    EXPECT_NE(Find(menu, "VOI LUT > LUT 19"), nullptr);
    EXPECT_TRUE(Find(menu, "VOI LUT")->icon);
    // A plain image has no VOI LUT submenu.
    Load(testenv::PydicomFile("CT_small.dcm"));
    EXPECT_EQ(Find(ViewMenu(), "VOI LUT"), nullptr);
}

// Two VOI LUTs of the file: the first maps every value to black, the second to white.
TEST_F(Menu, AChosenVoiLutIsShownThroughZoomsUntilAWindowIsDragged) {
    Load(Written("voi2", [](DcmDataset& d) {
        stackfix::AddConstantVoiLut(d, 0, "");
        stackfix::AddConstantVoiLut(d, 4095, "");
    }));
    // Grey level of the rendered view at its middle pixel, taken from a fresh grab.
    const auto grey = [&] { return qGray(Window().grab().toImage().pixel(Middle())); };
    const struct {
        UINT id;
        int choice;
        int grey;
    } cases[] = {{60442, 1, 255}, {60441, 0, 0}};
    for (const auto& c : cases) {
        RightClick(Middle(), c.id);
        EXPECT_EQ(Current()->m_dhi.VoiLutChoice, c.choice) << c.id;
        EXPECT_EQ(grey(), c.grey) << c.id;
    }
    // The menu lists no third LUT; the command alone changes nothing either.
    Window().OnContextCommand(60443);
    // The file has two LUTs, so choice 2 is refused and the first LUT stays chosen.
    EXPECT_EQ(Current()->m_dhi.VoiLutChoice, 0);
    // A new zoom renders the image again, through the same LUT.
    for (const int percent : {50, 300}) {
        Window().SetZoom(percent, FALSE);
        EXPECT_EQ(grey(), 0) << percent;
    }
    Window().SetZoom(100, FALSE);
    // A window/level drag of 3 by 1 view pixels drops the LUT (choice -1) and the middle pixel is
    // no longer black.
    Window().SetMouseMode(kDIVMouseWindowLevel, FALSE);
    const QPoint p = Middle();
    SendMouse(Window(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, p);
    SendMouse(Window(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, p + QPoint(3, 1));
    SendMouse(Window(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, p + QPoint(3, 1));
    EXPECT_EQ(Current()->m_dhi.VoiLutChoice, -1);
    EXPECT_NE(grey(), 0);
}

TEST_F(Menu, ARestrictedRegionDisablesAreaAndAnglesAndMeasuresByRegion) {
    const std::string path = testenv::MakeTempDir("menu") + "/us.dcm";
    // One ultrasound region, given as a rectangle; its physical units are set case by case below.
    stackfix::WriteUltrasoundImage(path, {{10, 10, 200, 120}});
    Load(path);
    DHI& dhi = Current()->m_dhi;
    ASSERT_EQ(dhi.UsRegions.size(), 1u);
    const struct {
        int selected;
        std::uint16_t unitsX, unitsY;
        bool restricted;
    } cases[] = {
        {0, 4, 5, true},   // seconds and hertz
        {0, 3, 5, true},   // one direction only in centimetres
        {0, 3, 3, false},  // centimetres both ways
        {-1, 4, 5, false}, // no region selected
    };
    for (const auto& c : cases) {
        // Restriction applies only with a region selected whose units are not centimetres in both
        // directions.
        dhi.SelectedRegion = c.selected;
        dhi.UsRegions[0].physicalUnitsX = c.unitsX;
        dhi.UsRegions[0].physicalUnitsY = c.unitsY;
        const std::vector<Item> menu = ViewMenu();
        // With regions present, Linear Measurement carries id 60222, where the plain CT image's
        // menu carries 60221.
        EXPECT_EQ(Find(menu, "Linear Measurement")->id, 60222u);
        EXPECT_EQ(Find(menu, "Area Measurement")->enabled, !c.restricted) << c.unitsX << c.unitsY;
        EXPECT_EQ(Find(menu, "Other Annotations > Angle")->enabled, !c.restricted);
        EXPECT_EQ(Find(menu, "Other Annotations > Cobb Angle")->enabled, !c.restricted);
        EXPECT_TRUE(Find(menu, "Other Annotations > Line")->enabled);
        const std::vector<std::string> texts = Texts(menu);
        const bool details =
            std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
                // The region details entry begins "Region '1:" and contains "' Details"; it is
                // listed only while a region is selected.
                return t.rfind("Region '1:", 0) == 0 && t.find("' Details") != std::string::npos;
            }) != texts.end();
        EXPECT_EQ(details, c.selected >= 0);
    }
}

TEST_F(Menu, NumberingAndSpinalCaptionsContinueTheItemsCount) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    std::vector<Item> menu = ViewMenu();
    EXPECT_EQ(Find(menu, "Other Annotations > 1,2,...")->id, 60227u);
    EXPECT_EQ(Find(menu, "Other Annotations > Spinal Count (C1,C2,...)")->id, 60231u);
    EXPECT_EQ(Find(menu, "Other Annotations > Continue (1,2,...)"), nullptr);
    DIVStackItem& item = *Current();
    // With numbering used, current 4 and step 2, the caption shows the next two values: 4 + 2 = 6
    // and 6 + 2 = 8.
    item.m_nNumberingUsed = 1;
    item.m_nNumberingCurrent = 4;
    item.m_nNumberingStep = 2;
    item.m_spinalCount.SetCurrentLabel("T4");
    menu = ViewMenu();
    const std::vector<std::string> other = Texts(menu, "Other Annotations > ");
    const auto at = std::find(other.begin(), other.end(), "Continue (6,8,...)");
    ASSERT_NE(at, other.end());
    EXPECT_EQ(*(at + 1), "Start Over (1,2,...)");
    EXPECT_EQ(*(at + 2), "Numbering Setup...");
    EXPECT_EQ(Find(menu, "Other Annotations > Continue (6,8,...)")->id, 60228u);
    EXPECT_EQ(Find(menu, "Other Annotations > Continue Spinal Count (T4,T5,...)")->id, 60232u);
    // Start Over keeps the id the spinal count had before any count was used.
    EXPECT_EQ(Find(menu, "Other Annotations > Start Over (C1,C2,...)")->id, 60231u);
    // A count past its last label shows the end.
    item.m_spinalCount.SetCurrentLabel("S5");
    EXPECT_NE(Find(ViewMenu(), "Other Annotations > Continue Spinal Count (S5,,...)"), nullptr);
    // A count at the limits of int shows where it stops.
    const struct {
        int current, step;
        const char* caption;
    } limits[] = {
        {std::numeric_limits<int>::max(), 1, "Continue (999999999,999999999,...)"},
        {std::numeric_limits<int>::min(), -1, "Continue (-999999999,-999999999,...)"},
        {999999998, 1, "Continue (999999999,999999999,...)"},
        {-999999999, 1, "Continue (-999999998,-999999997,...)"},
    };
    for (const auto& c : limits) {
        item.m_nNumberingCurrent = c.current;
        item.m_nNumberingStep = c.step;
        EXPECT_NE(Find(ViewMenu(), std::string("Other Annotations > ") + c.caption), nullptr)
            << c.current;
    }
}

TEST_F(Menu, SaveItemsFollowUnsavedShapesAndTheOrientation) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    const auto line = Distance(20, 64, 100);
    const struct {
        bool unsaved;
        int rotation, flip;
        std::vector<std::string> last; // the menu's last items
    } cases[] = {
        {true,
         1,
         0,
         {"-", "Save", "Save > Save Annotations Only", "Save > Save Orientation Only", "Save > -",
          "Save > Save Annotations and Image Orientation"}},
        {true, 0, 0, {"Hide Annotations", "-", "Save Annotations"}},
        {false, 0, 1, {"Hide Annotations", "-", "Save Orientation"}},
        {false, 0, 0, {"Hide Rulers", "Hide Annotations"}},
    };
    for (const auto& c : cases) {
        // Four cases: unsaved and rotated gives a Save submenu; unsaved only gives Save
        // Annotations; saved but flipped gives Save Orientation; neither gives no save item, so
        // the menu ends at Hide Annotations.
        line->SetModified(c.unsaved ? 1 : 0);
        Window().Settings().rotation = c.rotation;
        Window().Settings().flip = c.flip;
        line->SetSelected(0);
        const std::vector<Item> menu = ViewMenu();
        ASSERT_GE(menu.size(), c.last.size());
        std::vector<std::string> last;
        // Copies the menu's last c.last.size() entries, in order.
        for (std::size_t i = menu.size() - c.last.size(); i < menu.size(); ++i) {
            last.push_back(menu[i].text);
        }
        EXPECT_EQ(last, c.last) << c.unsaved << c.rotation << c.flip;
    }
    Window().Settings().rotation = 0;
    Window().Settings().flip = 0;
    line->SetModified(1);
    EXPECT_EQ(Find(ViewMenu(), "Save Annotations")->id, 60210u);
    EXPECT_TRUE(Find(ViewMenu(), "Save Annotations")->icon);
    // Saving returns every view to the default tool.
    Window().OnContextCommand(kDIVCmdZoom);
    // Zoom is chosen first so that the return to the fast tool after saving is visible.
    RightClick(Middle(), kDIVCmdSaveAnnotations);
    EXPECT_EQ(Window().GetMouseMode(), kDIVMouseFast);
}

// --- The shape menu ---

TEST_F(Menu, RemovePointNeedsMoreThanTheFewestCoordinates) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    const struct {
        AnnShapeKind kind;
        std::vector<float> coords;
        bool enabled;
    } cases[] = {
        {kAnnKindPolyline, {20, 20, 100, 20}, false},
        {kAnnKindPolyline, {20, 20, 100, 20, 100, 100}, true},
        {kAnnKindPolygon, {20, 20, 100, 20, 100, 100}, false},
        {kAnnKindPolygon, {20, 20, 100, 20, 100, 100, 20, 100}, true},
    };
    // A polyline needs more than two points and a polygon more than three before Remove Point is
    // enabled: 2 and 3 points stay disabled, 3 and 4 points enable it.
    for (const auto& c : cases) {
        const auto shape = Polyline(c.coords);
        shape->SetKind(c.kind);
        RightClick(At(20, 20)); // on the first point: it becomes active
        ASSERT_EQ(shape->GetActivePoint(), 0);
        const Item* remove = Find(items, "Remove Point");
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(remove->id, 60404u);
        EXPECT_EQ(remove->enabled, c.enabled) << c.coords.size();
        EXPECT_EQ(Find(items, "Insert Point"), nullptr);
        EXPECT_NE(Find(items, "Convert to Curved Shape"), nullptr);
        RightClick(At(60, 20)); // on a segment: no active point
        EXPECT_NE(Find(items, "Insert Point"), nullptr);
        EXPECT_EQ(Find(items, "Remove Point"), nullptr);
        // The shapes are cleared so the next case's clicks hit only its own shape; the lock is
        // held to the end of the iteration.
        std::lock_guard lock(g_FrameLock);
        Current()->m_annShapes.clear();
    }
}

TEST_F(Menu, MultipleLinesOfferTheirRemovalByMode) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    const DIVViewSettings settings = Window().Settings();
    const QPoint a = At(20, 64);
    const QPoint b = At(100, 64);
    auto lines = std::make_shared<CAnnShapeMultiline>(Current(), &settings, "", a.x(), a.y());
    lines->TrackPoint(b.x(), b.y());
    lines->SetActivePoint(-1);
    Add(lines);
    const struct {
        int mode;
        const char* text;
    } cases[] = {{0, "Remove Line"}, {1, "Remove Paralel Line"}, {2, "Remove Perpendicular Line"}};
    for (const auto& c : cases) {
        lines->SetMode(c.mode);
        RightClick(At(60, 64));
        ASSERT_GE(items.size(), 3u);
        EXPECT_EQ(items[0].text, c.text);
        EXPECT_EQ(items[0].id, 60402u);
        EXPECT_EQ(items[1].text, "Add Parallel Line");
        EXPECT_EQ(items[2].text, "Add Perpendicular Line");
    }
    // Adding a line from the menu selects the parallel-lines tool and the shape's mode.
    RightClick(At(60, 64), kDIVCmdAddParallelLine);
    EXPECT_EQ(lines->GetLineCount(), 2);
    EXPECT_EQ(lines->GetMode(), kAnnMultilineParallel);
    EXPECT_EQ(Window().GetMouseMode(), DIVMouseMode(11));
    // The view's processor is now bound to this shape, so the new line follows the pointer.
    const auto* processor =
        dynamic_cast<const DIVEvtMultilineProcessor*>(Window().Input().Processor());
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->CurrentShape(), lines);
    EXPECT_EQ(processor->LineKind(), kAnnMultilineParallel);
    const std::vector<QPoint> before = lines->GetViewPoints();
    SendMouse(Window(), QEvent::MouseMove, Qt::NoButton, Qt::NoButton, At(60, 90));
    EXPECT_NE(lines->GetViewPoints(), before);
    EXPECT_EQ(lines->GetLineCount(), 2);
    // Removing takes the line nearest the point back out.
    lines->SetDrawing(0);
    Window().PaintBackBuffer();
    RightClick(At(60, 64), kDIVCmdRemoveGuideLine);
    EXPECT_EQ(lines->GetLineCount(), 1);
    // Removal returns the view to the fast tool.
    EXPECT_EQ(Window().GetMouseMode(), kDIVMouseFast);
}

TEST_F(Menu, CalibrateIsOfferedOnDistancesAndDisabledWithRegions) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    Distance(20, 64, 100);
    RightClick(At(60, 64));
    const std::vector<std::string> expected = {"Delete Selected Distance Measurement", "-",
                                               "Calibrate", "-", "Change Color"};
    EXPECT_EQ(Texts(items), expected);
    EXPECT_TRUE(Find(items, "Calibrate")->enabled);
    // With a calibration and a region present, the entry becomes Re-Calibrate and is disabled.
    Current()->SetCalibration(0.5);
    Current()->m_dhi.UsRegions.resize(1);
    RightClick(At(60, 64));
    ASSERT_NE(Find(items, "Re-Calibrate"), nullptr);
    EXPECT_FALSE(Find(items, "Re-Calibrate")->enabled);
}

TEST_F(Menu, OrderViewsAndLayerItemsFollowTheShapesAndViews) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    const auto first = Distance(20, 30, 100);
    const auto line = Distance(20, 64, 100);
    first->SetSelected(0);
    // A layer name of spaces only lists no Layer Name entry, so Send to Back is last.
    line->SetLayerName("  ");
    RightClick(At(60, 64));
    EXPECT_NE(Find(items, "Delete All Not Saved Annotations"), nullptr);
    EXPECT_NE(Find(items, "Bring to Front"), nullptr);
    EXPECT_EQ(Find(items, "Show in other Views"), nullptr);
    EXPECT_EQ(Texts(items).back(), "Send to Back");
    QWidget other;
    // Shown here and hidden in another view: the menu offers Show in other Views and no Hide in
    // this View.
    line->SetViewVisibility(&Window(), 1);
    line->SetViewVisibility(&other, 0);
    line->SetLayerName("14 Dec 2026 09:30:00");
    first->SetModified(0);
    RightClick(At(60, 64));
    EXPECT_EQ(Find(items, "Delete All Not Saved Annotations"), nullptr);
    EXPECT_NE(Find(items, "Show in other Views"), nullptr);
    EXPECT_EQ(Find(items, "Hide in this View"), nullptr);
    EXPECT_EQ(Texts(items).back(), "Layer Name: 14 Dec 2026 09:30:00");
    EXPECT_EQ(Find(items, "Layer Name: 14 Dec 2026 09:30:00")->id, 60416u);
}

// --- The shape commands, chosen from the shape menu ---

TEST_F(Menu, PointCommandsInsertRemoveAndCurve) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    const auto shape = Polyline({20, 20, 100, 20, 100, 100});
    // Zoom is chosen first so that the return to the fast tool after the command is visible.
    Window().OnContextCommand(kDIVCmdZoom);
    // Inserted on the first segment at its middle: the new point 1 lies within 1.5 image pixels of
    // (60, 20), allowing for view rounding.
    RightClick(At(60, 20), kDIVCmdInsertPoint);
    ASSERT_EQ(shape->GetPointCount(), 4);
    EXPECT_NEAR(shape->GetPoint(1).x(), 60.0, 1.5);
    EXPECT_NEAR(shape->GetPoint(1).y(), 20.0, 1.5);
    EXPECT_EQ(Window().GetMouseMode(), kDIVMouseFast); // back to the default tool
    // Repainted between commands so the changed shape's hit area matches what the next click
    // targets.
    Window().PaintBackBuffer();
    // Removing the corner (100, 100) leaves (100, 20) as the last of three points.
    RightClick(At(100, 100), kDIVCmdRemovePoint);
    ASSERT_EQ(shape->GetPointCount(), 3);
    EXPECT_EQ(shape->GetPoint(2), QPointF(100, 20));
    Window().PaintBackBuffer();
    RightClick(At(80, 20), kDIVCmdCurved);
    EXPECT_TRUE(shape->IsCurved());
    Window().PaintBackBuffer();
    RightClick(At(20, 20));
    EXPECT_NE(Find(items, "Convert to Lines"), nullptr);
    RightClick(At(20, 20), kDIVCmdLines);
    EXPECT_FALSE(shape->IsCurved());
}

TEST_F(Menu, DeleteAndOrderCommandsChangeTheItemsList) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    // Three measurements: one saved, one unsaved and unselected, and b, unsaved and selected, on
    // row 100.
    const auto saved = Distance(20, 30, 100);
    saved->SetModified(0);
    saved->SetSelected(0);
    const auto a = Distance(20, 64, 100);
    a->SetSelected(0);
    const auto b = Distance(20, 100, 100);
    // Send to Back moves b to the front of the list (drawn first); Bring to Front moves it to the
    // back; deleting then leaves two shapes.
    RightClick(At(60, 100), kDIVCmdSendToBack);
    {
        std::lock_guard lock(g_FrameLock);
        ASSERT_EQ(Current()->m_annShapes.size(), 3u);
        EXPECT_EQ(Current()->m_annShapes.front(), b);
    }
    RightClick(At(60, 100), kDIVCmdBringToFront);
    {
        std::lock_guard lock(g_FrameLock);
        EXPECT_EQ(Current()->m_annShapes.back(), b);
    }
    RightClick(At(60, 100), kDIVCmdDeleteShape);
    EXPECT_EQ(ShapeCount(), 2u);
    a->SetSelected(1);
    Window().PaintBackBuffer();
    // Distance returns its shape selected; it is deselected so that a remains the shape the click
    // selects.
    Distance(20, 110, 100)->SetSelected(0);
    RightClick(At(60, 64), kDIVCmdDeleteUnsaved);
    std::lock_guard lock(g_FrameLock);
    ASSERT_EQ(Current()->m_annShapes.size(), 1u);
    EXPECT_EQ(Current()->m_annShapes.front(), saved);
}

TEST_F(Menu, ColourAndVisibilityCommands) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    const auto line = Distance(20, 64, 100);
    {
        // A rejected dialog leaves the measurement's colour as it was drawn.
        const ScopedModalDialogHandler cancel([](QDialog& dialog) { dialog.reject(); });
        RightClick(At(60, 64), kDIVCmdChangeColor);
    }
    EXPECT_EQ(line->GetColor(), QColor(60, 240, 60, 255));
    {
        const ScopedModalDialogHandler pick([](QDialog& dialog) {
            static_cast<QColorDialog&>(dialog).setCurrentColor(QColor(10, 20, 30, 40));
            dialog.accept();
        });
        RightClick(At(60, 64), kDIVCmdChangeColor);
    }
    // The picked colour is taken without its alpha, which ends at 255, and the shape returns to
    // its normal state.
    EXPECT_EQ(line->GetColor(), QColor(10, 20, 30, 255));
    EXPECT_EQ(line->GetState(), kAnnStateNormal);

    QWidget other;
    // Shown here and hidden in the other view; Show in other Views makes it visible there, and
    // Hide in this View then hides it only here.
    line->SetViewVisibility(&Window(), 1);
    line->SetViewVisibility(&other, 0);
    Window().PaintBackBuffer();
    RightClick(At(60, 64), kDIVCmdShowInOtherViews);
    EXPECT_EQ(line->IsVisibleInView(&other), 1);
    RightClick(At(60, 64));
    EXPECT_NE(Find(items, "Hide in this View"), nullptr);
    RightClick(At(60, 64), kDIVCmdHideInThisView);
    EXPECT_EQ(line->IsVisibleInView(&Window()), 0);
    EXPECT_EQ(line->IsVisibleInView(&other), 1);
}

TEST_F(Menu, ShapeCommandsWithoutASelectedShapeOnlyReturnToTheDefaultTool) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    const auto line = Distance(20, 64, 100);
    line->SetSelected(0);
    int dialogs = 0;
    const ScopedModalDialogHandler count([&dialogs](QDialog&) { ++dialogs; });
    // With no shape selected, each command is run directly; none may open a dialog or change the
    // shape list, the shape's point count or its colour.
    for (const UINT id : {60402u, 60403u, 60404u, 60405u, 60406u, 60407u, 60408u, 60410u, 60411u,
                          60412u, 60413u, 60414u, 60415u, 60416u, 60417u, 60418u}) {
        Window().OnContextCommand(kDIVCmdZoom);
        Window().OnContextCommand(id);
        // Calibration and the guide lines keep the tool they find or choose.
        const bool keepsTool = id == 60415u || id == 60417u || id == 60418u;
        EXPECT_EQ(Window().GetMouseMode(), keepsTool ? kDIVMouseZoom : kDIVMouseFast) << id;
    }
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(ShapeCount(), 1u);
    EXPECT_EQ(line->GetPointCount(), 6);
    EXPECT_EQ(line->GetColor(), QColor(60, 240, 60, 255));
}

// Calibration from the menu: a CT or MR stack takes the spacing on every item, another
// modality on the current item only.
TEST_F(Menu, CalibrationReachesEveryCtItemButOneCrItem) {
    const struct {
        const char* modality;
        bool allItems;
    } cases[] = {{"CT", true}, {"CR", false}};
    // CT spreads the calibration over the whole stack; CR applies it to the current item only.
    for (const auto& c : cases) {
        std::vector<std::string> paths;
        for (int i = 0; i < 3; ++i) {
            paths.push_back(Written(std::string(c.modality) + std::to_string(i), {}, c.modality));
        }
        LoadStack(paths);
        // The middle of the three items becomes current.
        ASSERT_EQ(Window().GoToImage(1), 1);
        Distance(4, 24, 44); // 40 pixels
        const ScopedModalDialogHandler answer([](QDialog& dialog) {
            // A length of 20 over the 40-pixel line gives a spacing of 20 / 40 = 0.5, checked
            // within 0.02.
            static_cast<CCalibrationDlg&>(dialog).LengthEdit()->setText("20");
            dialog.accept();
        });
        // Zoom is chosen first so that the check below shows calibration leaves the tool
        // unchanged.
        Window().OnContextCommand(kDIVCmdZoom);
        RightClick(At(24, 24), kDIVCmdCalibrate);
        const std::vector<std::shared_ptr<DIVStackItem>> stack = Window().Stack().GetItems();
        ASSERT_EQ(stack.size(), 3u);
        for (std::size_t i = 0; i < stack.size(); ++i) {
            // For CR only item 1, the current one, is calibrated.
            const bool calibrated = c.allItems || i == 1;
            EXPECT_EQ(stack[i]->m_bCalibrated, calibrated ? 1 : 0) << c.modality << i;
            if (calibrated) {
                EXPECT_NEAR(stack[i]->m_dCalibratedPixelSpacing, 0.5, 0.02) << c.modality << i;
            }
        }
        EXPECT_EQ(Window().GetMouseMode(), kDIVMouseZoom); // calibration keeps the tool
    }
}

} // namespace
