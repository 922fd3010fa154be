/*
 * Builds the image view's Qt context menus: the general menu for the view, and a menu for one
 * annotation shape. BuildContextMenu first gathers everything it needs about the view and its
 * current stack item into a MenuFacts snapshot through ReadFacts. The helpers then append actions
 * from that snapshot alone. Every item goes through AppendItem, which stores the command id in the
 * action's data and loads icons from the ":/menu/<id>.png" resources. The annotation shape lists
 * are read only while g_FrameLock is held.
 */
#include "view/window/DIVMenuBuilder.h"

#include <mutex>

#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "view/DIVModule.h"
#include "view/shapes/CAnnShape.h"
#include "view/shapes/CAnnShapeMultiline.h"
#include "view/shapes/CAnnShapeNumbering.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/shapes/DIVUsRegionNames.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVToolTable.h"

// std::call_once makes Q_INIT_RESOURCE run a single time even when menus are built from several
// threads. AppendItem and BuildContextMenu both call this before any menu picture is loaded.
static void InitMenuIcons() {
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(menuicons); });
}

namespace {

// Placeholder items that are shown disabled carry this id, so no handler receives a command from
// them.
constexpr UINT kNoCommand = 0;
// DICOM Physical Units code of centimetres.
constexpr std::uint16_t kUnitCentimetre = 3;

// The CString's bytes are taken as UTF-8.
QString ToQString(const CString& text) {
    return QString::fromUtf8(text.GetString());
}

// An id of 0 gives a null pixmap, so AppendItem adds no icon. Otherwise the id names the resource,
// for example 61038 gives ":/menu/61038.png". A resource that does not exist also yields a null
// pixmap.
QPixmap MenuPicture(int id) {
    return id != 0 ? QPixmap(QStringLiteral(":/menu/%1.png").arg(id)) : QPixmap();
}

// What the view menu reads of the view and its current item.
struct MenuFacts {
    // The shared pointer keeps the current item alive while the menu is built, even if the stack
    // replaces it meanwhile.
    std::shared_ptr<DIVStackItem> item;
    // Points into the view, so it is valid only while the view lives.
    const DIVViewState* state = nullptr;
    bool multiImage = false;
    bool regions = false;    // the item has ultrasound regions
    bool restricted = false; // the selected region is not measured in centimetres both ways
    const USREGION* selectedRegion = nullptr;
    bool color = false;
    bool hasShapes = false;
    bool unsaved = false;
};

// With no current item this returns early, leaving regions, color, hasShapes and unsaved false;
// state and multiImage are still filled. multiImage means the stack holds more than one item.
MenuFacts ReadFacts(const CDicomImageView& view) {
    MenuFacts facts;
    facts.state = &view.State();
    facts.item = view.Stack().GetCurrentItem();
    facts.multiImage = view.Stack().GetItemCount() > 1;
    if (!facts.item) {
        return facts;
    }
    const DHI& dhi = facts.item->m_dhi;
    facts.regions = !dhi.UsRegions.empty();
    // The selected region is used only when its index lies within UsRegions. Otherwise
    // selectedRegion stays null and restricted stays false.
    if (facts.regions && dhi.SelectedRegion >= 0 &&
        dhi.SelectedRegion < static_cast<int>(dhi.UsRegions.size())) {
        facts.selectedRegion = &dhi.UsRegions[static_cast<std::size_t>(dhi.SelectedRegion)];
        // For example, units X = 3 and Y = 4 make restricted true. That disables the Area
        // Measurement submenu and both angle tools.
        facts.restricted = facts.selectedRegion->physicalUnitsX != kUnitCentimetre ||
                           facts.selectedRegion->physicalUnitsY != kUnitCentimetre;
    }
    facts.color = view.IsCurrentImageColor() != FALSE;
    // Held until return, so the shape list cannot change while it is counted.
    std::lock_guard frameLock(g_FrameLock);
    facts.hasShapes = !facts.item->m_annShapes.empty();
    facts.unsaved = CountModifiedAnnShapes(facts.item->m_annShapes) > 0;
    return facts;
}

// Whether the tool a command selects is the view's current tool (its tool flag is set).
bool ToolChecked(const MenuFacts& facts, UINT command) {
    // Commands that select no tool map to 0 and are never shown checked.
    const int mode = DIVToolOfCommand(static_cast<int>(command));
    if (mode == 0) {
        return false;
    }
    // The flag index is range-checked before toolFlags is read, so a tool without a valid flag
    // reads as unchecked.
    const int flag = DIVLookupTool(mode, facts.multiImage).toolFlag;
    return flag >= 0 && flag < kDIVToolFlagCount &&
           facts.state->toolFlags[static_cast<std::size_t>(flag)] != 0;
}

// A tool item: checked while its tool is the current one.
void AppendTool(QMenu& menu, const MenuFacts& facts, UINT id, const char* text, int normalIcon = 0,
                int checkedIcon = 0, bool enabled = true) {
    // A disabled tool item is never shown checked, even while its tool is current.
    DIVMenuBuilder::AppendItem(menu, id, text, enabled, normalIcon, checkedIcon, true,
                               enabled && ToolChecked(facts, id));
}

// The VOI LUTs of the item's current frame: the explanation of each, at most the menu's limit.
std::vector<CString> VoiLutTexts(const CDicomImageView& view, DIVStackItem& item) {
    std::vector<CString> texts;
    // The lock covers both the frame lookup and the fallback to ShownImage, so the image cannot be
    // released while its LUT explanations are read.
    std::lock_guard frameLock(g_FrameLock);
    const DicomImage* image = nullptr;
    // The current frame is preferred. The shown image is used when the frame index is out of range
    // or that frame is null.
    if (item.m_nCurrentFrame >= 0 &&
        item.m_nCurrentFrame < static_cast<int>(item.m_frames.size())) {
        image = item.m_frames[static_cast<std::size_t>(item.m_nCurrentFrame)].get();
    }
    if (!image) {
        image = view.ShownImage();
    }
    if (!image) {
        return texts;
    }
    const unsigned long count = image->getVoiLutCount();
    // The count is capped at the menu limit: with 12 LUTs and a limit of 8, only the first 8 are
    // listed.
    for (unsigned long i = 0; i < count && i < static_cast<unsigned long>(kDIVMenuVoiLutLimit);
         ++i) {
        OFString explanation;
        const char* text = image->getVoiLutExplanation(i, explanation);
        // A null explanation becomes an empty text, so entry i still matches LUT i.
        // BuildContextMenu relies on this when it forms kDIVCmdVoiLutFirst + i.
        texts.emplace_back(text ? text : "");
    }
    return texts;
}

void AppendNumberingItems(QMenu& menu, const DIVStackItem* item) {
    // Once numbering has been used, the Continue item previews the next two numbers from
    // DIVNextNumber and a Start Over item follows. A null or unused item gets only the start item.
    if (item && item->m_nNumberingUsed) {
        CString text;
        text.Format("Continue (%d,%d,...)", DIVNextNumber(*item, 1), DIVNextNumber(*item, 2));
        DIVMenuBuilder::AppendItem(menu, kDIVCmdNumberingContinue, text);
        DIVMenuBuilder::AppendItem(menu, kDIVCmdNumberingStart, "Start Over (1,2,...)");
    } else {
        DIVMenuBuilder::AppendItem(menu, kDIVCmdNumberingStart, "1,2,...");
    }
}

void AppendSpinalItems(QMenu& menu, const DIVStackItem* item) {
    // This mirrors the numbering items, previewing the current and next spinal labels once
    // counting has begun.
    if (item && item->m_spinalCount.m_bUsed) {
        CString text;
        text.Format("Continue Spinal Count (%s,%s,...)",
                    item->m_spinalCount.GetCurrentLabel().GetString(),
                    item->m_spinalCount.GetNextLabel().GetString());
        DIVMenuBuilder::AppendItem(menu, kDIVCmdSpinalContinue, text);
        DIVMenuBuilder::AppendItem(menu, kDIVCmdSpinalStart, "Start Over (C1,C2,...)");
    } else {
        DIVMenuBuilder::AppendItem(menu, kDIVCmdSpinalStart, "Spinal Count (C1,C2,...)");
    }
}

// Fills the Other Annotations submenu. The angle tools follow the restricted-region rule, and the
// spine and chiro analysis entries are disabled placeholders.
void BuildOtherAnnotations(QMenu& other, const MenuFacts& facts) {
    AppendTool(other, facts, kDIVCmdLine, "Line", 61051, 61052);
    AppendTool(other, facts, kDIVCmdPivotLine, "Pivot Line", 61087, 61088);
    AppendTool(other, facts, kDIVCmdCrossHair, "Cross Hair", 61089, 61090);
    AppendTool(other, facts, kDIVCmdArrow, "Arrow", 61059, 61060);
    AppendTool(other, facts, kDIVCmdPolyline, "Polyline", 61053, 61054);
    AppendTool(other, facts, kDIVCmdFreeShape, "Free Shape", 61055, 61056);
    other.addSeparator();
    AppendTool(other, facts, kDIVCmdAngle, "Angle", 61040, 61041, !facts.restricted);
    AppendTool(other, facts, kDIVCmdCobbAngle, "Cobb Angle", 61066, 61067, !facts.restricted);
    other.addSeparator();
    AppendNumberingItems(other, facts.item.get());
    DIVMenuBuilder::AppendItem(other, kDIVCmdNumberingSetup, "Numbering Setup...");
    other.addSeparator();
    AppendSpinalItems(other, facts.item.get());
    DIVMenuBuilder::AppendItem(other, kDIVCmdSpinalSetup, "Spinal Count Setup...");
    other.addSeparator();
    DIVMenuBuilder::AppendItem(other, kNoCommand, "Spine Setup...", false);
    other.addSeparator();
    AppendTool(other, facts, kDIVCmdText, "Text", 61042, 61043);
    AppendTool(other, facts, kDIVCmdCallout, "Callout", 61061, 61062);
    other.addSeparator();
    QMenu* chiro = other.addMenu(QStringLiteral("Chiro Tools"));
    AppendTool(*chiro, facts, kDIVCmdMarkSpot, "Mark Spot");
    AppendTool(*chiro, facts, kDIVCmdCenterPoint, "Center Point Tool");
    AppendTool(*chiro, facts, kDIVCmdFivePointCenter, "5 Points Center Tool");
    chiro->addSeparator();
    AppendTool(*chiro, facts, kDIVCmdHorizontalLine, "Horizontal Line", 61079, 61080);
    AppendTool(*chiro, facts, kDIVCmdVerticalLine, "Vertical Line", 61081, 61082);
    AppendTool(*chiro, facts, kDIVCmdParallelLines, "Parallel Lines", 61083, 61084);
    AppendTool(*chiro, facts, kDIVCmdPerpendicularLines, "Perpendicular Lines", 61085, 61086);
    chiro->addSeparator();
    DIVMenuBuilder::AppendItem(*chiro, kNoCommand, "Ilium Analysis Tool", false);
    DIVMenuBuilder::AppendItem(*chiro, kNoCommand, "George's Line Tool", false);
    chiro->addSeparator();
    DIVMenuBuilder::AppendItem(*chiro, kNoCommand, "...", false);
}

void AppendSaveItems(QMenu& main, const MenuFacts& facts) {
    const DIVViewSettings& settings = facts.state->settings;
    // Any nonzero rotation or flip counts as an orientation that can be saved.
    const bool oriented = settings.rotation != 0 || settings.flip != 0;
    // With both unsaved shapes and an orientation, the three save commands go into a Save submenu.
    // With just one of them, a single item with icon 61049 is added. With neither, nothing is
    // added, not even a separator.
    if (facts.unsaved && oriented) {
        main.addSeparator();
        QMenu* save = main.addMenu(QIcon(MenuPicture(61049)), QStringLiteral("Save"));
        DIVMenuBuilder::AppendItem(*save, kDIVCmdSaveAnnotations, "Save Annotations Only");
        DIVMenuBuilder::AppendItem(*save, kDIVCmdSaveOrientation, "Save Orientation Only");
        save->addSeparator();
        DIVMenuBuilder::AppendItem(*save, kDIVCmdSaveBoth,
                                   "Save Annotations and Image Orientation");
    } else if (facts.unsaved) {
        main.addSeparator();
        DIVMenuBuilder::AppendItem(main, kDIVCmdSaveAnnotations, "Save Annotations", true, 61049);
    } else if (oriented) {
        main.addSeparator();
        DIVMenuBuilder::AppendItem(main, kDIVCmdSaveOrientation, "Save Orientation", true, 61049);
    }
}

} // namespace

// A handler reads the command back from the action's data. Icons are added only when the normal
// picture loads. The checked picture is then added for the QIcon::On state and shows while the
// action is checked; without a normal picture it is ignored.
QAction* DIVMenuBuilder::AppendItem(QMenu& menu, UINT id, const CString& text, bool enabled,
                                    int normalIcon, int checkedIcon, bool checkable, bool checked) {
    InitMenuIcons();
    QAction* action = menu.addAction(ToQString(text));
    action->setData(id);
    action->setEnabled(enabled);
    if (checkable) {
        action->setCheckable(true);
        action->setChecked(checked);
    }
    const QPixmap normal = MenuPicture(normalIcon);
    if (!normal.isNull()) {
        QIcon icon(normal);
        const QPixmap checkedPicture = MenuPicture(checkedIcon);
        if (!checkedPicture.isNull()) {
            icon.addPixmap(checkedPicture, QIcon::Normal, QIcon::On);
        }
        action->setIcon(icon);
    }
    return action;
}

// Reads the facts once, then builds the menu top to bottom from them. The only live view access
// after that is VoiLutTexts.
void DIVMenuBuilder::BuildContextMenu(QMenu& main, const CDicomImageView& view) const {
    InitMenuIcons();
    const MenuFacts facts = ReadFacts(view);
    // When the item has ultrasound regions, the Linear Measurement entry selects the region
    // measurement command instead.
    AppendTool(main, facts, facts.regions ? kDIVCmdRegionMeasure : kDIVCmdLinearMeasure,
               "Linear Measurement", 61038, 61039);
    QMenu* area = main.addMenu(QStringLiteral("Area Measurement"));
    // Disabling the submenu greys out all three area tools together when the selected region is
    // restricted.
    area->setEnabled(!facts.restricted);
    AppendTool(*area, facts, kDIVCmdEllipse, "Ellipse", 61072, 61073);
    AppendTool(*area, facts, kDIVCmdPolygon, "Polygon", 61057, 61058);
    AppendTool(*area, facts, kDIVCmdFreeFormArea, "Free Form Area");
    BuildOtherAnnotations(*main.addMenu(QStringLiteral("Other Annotations")), facts);
    main.addSeparator();
    AppendTool(main, facts, kDIVCmdFastMouse, "Fast Mouse", 61030, 61031);
    main.addSeparator();
    // The VOI LUT submenu appears only when there is an item and at least one LUT. The entry whose
    // index equals VoiLutChoice is checked.
    if (facts.item) {
        const std::vector<CString> luts = VoiLutTexts(view, *facts.item);
        if (!luts.empty()) {
            QMenu* voi = main.addMenu(QIcon(MenuPicture(61070)), QStringLiteral("VOI LUT"));
            for (std::size_t i = 0; i < luts.size(); ++i) {
                const int index = static_cast<int>(i);
                AppendItem(*voi, kDIVCmdVoiLutFirst + static_cast<UINT>(index), luts[i], true, 0, 0,
                           true, facts.item->m_dhi.VoiLutChoice == index);
            }
        }
    }
    AppendTool(main, facts, kDIVCmdWindowLevel, "Window/Level", 61032, 61033);
    AppendTool(main, facts, kDIVCmdZoom, "Zoom", 61034, 61035);
    AppendItem(main, kDIVCmdZoomToFit, "Zoom to Fit", true, 61065);
    AppendTool(main, facts, kDIVCmdPan, "Pan", 61063, 61064);
    AppendTool(main, facts, kDIVCmdMagnifier, "Magnifying Glass", 61036, 61037);
    main.addSeparator();
    // ROI Window/Level is omitted entirely for color images rather than disabled.
    if (!facts.color) {
        AppendTool(main, facts, kDIVCmdRoiWindowLevel, "ROI Window/Level", 61068, 61069);
    }
    AppendItem(main, kDIVCmdAutoWindowLevel, "Auto Window/Level");
    AppendItem(main, kDIVCmdInvert, "Invert");
    main.addSeparator();
    QMenu* flip = main.addMenu(QIcon(MenuPicture(61046)), QStringLiteral("Flip and Rotate"));
    AppendItem(*flip, kDIVCmdFlipHorizontal, "Flip Horizontally", true, 61047);
    AppendItem(*flip, kDIVCmdFlipVertical, "Flip Vertically", true, 61048);
    flip->addSeparator();
    AppendItem(*flip, kDIVCmdRotateClockwise, "Rotate 90cw", true, 61044);
    AppendItem(*flip, kDIVCmdRotateCounterClockwise, "Rotate 90ccw", true, 61045);
    AppendItem(*flip, kDIVCmdRotateHalf, "Rotate 180");
    main.addSeparator();
    AppendItem(main, kDIVCmdCopy, "Copy to Clipboard", true, 61071);
    AppendItem(main, kDIVCmdPrint, "Print...");
    main.addSeparator();
    AppendItem(main, kDIVCmdReset, "Reset");
    main.addSeparator();
    const DIVViewSettings& settings = facts.state->settings;
    AppendItem(main, kDIVCmdToggleLegend, settings.showLegend ? "Hide Legend" : "Show Legend");
    AppendItem(main, kDIVCmdToggleRulers, settings.showRulers ? "Hide Rulers" : "Show Rulers");
    // The annotation toggle is offered only when the current item has shapes.
    if (facts.hasShapes) {
        AppendItem(main, kDIVCmdToggleAnnotations,
                   settings.showAnnotations ? "Hide Annotations" : "Show Annotations");
    }
    if (facts.selectedRegion) {
        main.addSeparator();
        CString text;
        // The region number is shown 1-based: SelectedRegion 0 appears as "Region '1:...'".
        text.Format("Region '%d:%s' Details", facts.item->m_dhi.SelectedRegion + 1,
                    DIVUsDataTypeName(facts.selectedRegion->dataType).GetString());
        AppendItem(main, kDIVCmdRegionDetails, text);
    }
    AppendSaveItems(main, facts);
}

// Both counts are copied under g_FrameLock inside the block, so the lock is released before any
// menu item is built. With no current item both counts stay 0.
void DIVMenuBuilder::BuildShapeMenu(QMenu& menu, const CDicomImageView& view,
                                    const CAnnShape& shape) const {
    const std::shared_ptr<DIVStackItem> item = view.Stack().GetCurrentItem();
    int modified = 0;
    int shapes = 0;
    if (item) {
        std::lock_guard frameLock(g_FrameLock);
        modified = CountModifiedAnnShapes(item->m_annShapes);
        shapes = static_cast<int>(item->m_annShapes.size());
    }
    const AnnShapeKind kind = shape.GetKind();
    // Both the dynamic type and the kind must match before the multiline items are added.
    if (const auto* lines = dynamic_cast<const CAnnShapeMultiline*>(&shape);
        lines && kind == kAnnKindMultipleLines) {
        const int mode = lines->GetMode();
        AppendItem(menu, kDIVCmdRemoveGuideLine,
                   mode == kAnnMultilineParallel        ? "Remove Paralel Line"
                   : mode == kAnnMultilinePerpendicular ? "Remove Perpendicular Line"
                                                        : "Remove Line");
        AppendItem(menu, kDIVCmdAddParallelLine, "Add Parallel Line");
        AppendItem(menu, kDIVCmdAddPerpendicularLine, "Add Perpendicular Line");
    }
    if (kind == kAnnKindPolyline || kind == kAnnKindPolygon) {
        // A negative active point means no vertex is selected, so a point can be inserted.
        // Otherwise the selected point can be removed.
        if (shape.GetActivePoint() < 0) {
            AppendItem(menu, kDIVCmdInsertPoint, "Insert Point");
        } else {
            // Remove Point stays enabled only above these coordinate counts. For example, a
            // polygon with 6 coordinates gets a disabled item, and one with 8 an enabled item.
            const int fewest = kind == kAnnKindPolyline ? 4 : 6;
            AppendItem(menu, kDIVCmdRemovePoint, "Remove Point", shape.GetCoordCount() > fewest);
        }
        if (shape.CanBeCurved()) {
            if (shape.IsCurved()) {
                AppendItem(menu, kDIVCmdLines, "Convert to Lines");
            } else {
                AppendItem(menu, kDIVCmdCurved, "Convert to Curved Shape");
            }
        }
    }
    AppendItem(menu, kDIVCmdDeleteShape, CString("Delete Selected ") + shape.GetKindName());
    // Deleting all unsaved annotations is offered only when more than one shape is modified.
    if (modified > 1) {
        AppendItem(menu, kDIVCmdDeleteUnsaved, "Delete All Not Saved Annotations");
    }
    if (kind == kAnnKindDistance || kind == kAnnKindMeasurement) {
        menu.addSeparator();
        const bool calibrated = item && item->m_bCalibrated;
        // The caption depends on whether the item is calibrated. The item is disabled whenever the
        // item has ultrasound regions.
        AppendItem(menu, kDIVCmdCalibrate, calibrated ? "Re-Calibrate" : "Calibrate",
                   !(item && !item->m_dhi.UsRegions.empty()));
    }
    menu.addSeparator();
    AppendItem(menu, kDIVCmdChangeColor, "Change Color");
    // Z-order commands appear only with more than one shape on the item.
    if (shapes > 1) {
        menu.addSeparator();
        AppendItem(menu, kDIVCmdBringToFront, "Bring to Front");
        AppendItem(menu, kDIVCmdSendToBack, "Send to Back");
    }
    const auto& views = shape.GetViewMap();
    if (views.size() > 1) {
        int shown = 0;
        int hidden = 0;
        // Null entries and this view are skipped. Each other view counts as shown or hidden, and
        // each nonzero count adds its own item.
        for (const auto& [other, visible] : views) {
            if (other && other.data() != &view) {
                ++(visible ? shown : hidden);
            }
        }
        menu.addSeparator();
        if (hidden > 0) {
            AppendItem(menu, kDIVCmdShowInOtherViews, "Show in other Views");
        }
        if (shown > 0) {
            AppendItem(menu, kDIVCmdHideInThisView, "Hide in this View");
        }
    }
    // The trimmed copy decides only whether the item appears. The label uses the name as
    // GetLayerName returns it.
    CString layer = shape.GetLayerName();
    layer.Trim();
    if (!layer.IsEmpty()) {
        menu.addSeparator();
        AppendItem(menu, kDIVCmdLayerName, CString("Layer Name: ") + shape.GetLayerName());
    }
}
