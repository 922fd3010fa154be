// DIVMenuBuilder: the two pop-up menus of an image view. The view menu holds the drawing and
// measuring tools, the navigation tools, window/level, flips and turns, copy, print, reset,
// the visibility switches, the ultrasound region details and the save commands; the shape
// menu holds the commands on the selected shape. Each item's data is its command id, which the
// view's command handler (CDicomImageView::OnContextCommand) runs; a disabled item is an
// action that is not enabled. The menus are filled only: tracking them is the caller's.
//
// User-interface thread only.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

class CAnnShape;
class CDicomImageView;
class QAction;
class QMenu;

// The command ids of the menus' items.
enum DIVMenuCommand : UINT {
    kDIVCmdFastMouse = 60202,
    kDIVCmdWindowLevel = 60203,
    kDIVCmdZoom = 60204,
    kDIVCmdPan = 60205,
    kDIVCmdMagnifier = 60206,
    kDIVCmdRoiWindowLevel = 60207,
    kDIVCmdSaveAnnotations = 60210,
    kDIVCmdLine = 60211,
    kDIVCmdPolyline = 60212,
    kDIVCmdFreeShape = 60214,
    kDIVCmdPolygon = 60215,
    kDIVCmdFreeFormArea = 60216,
    kDIVCmdEllipse = 60217,
    kDIVCmdArrow = 60218,
    kDIVCmdText = 60219,
    kDIVCmdCallout = 60220,
    kDIVCmdLinearMeasure = 60221,
    kDIVCmdRegionMeasure = 60222,
    kDIVCmdAngle = 60223,
    kDIVCmdCobbAngle = 60224,
    kDIVCmdNumberingStart = 60227,
    kDIVCmdNumberingContinue = 60228,
    kDIVCmdNumberingSetup = 60229,
    kDIVCmdSpinalStart = 60231,
    kDIVCmdSpinalContinue = 60232,
    kDIVCmdSpinalSetup = 60233,
    kDIVCmdHorizontalLine = 60244,
    kDIVCmdVerticalLine = 60245,
    kDIVCmdParallelLines = 60246,
    kDIVCmdPerpendicularLines = 60247,
    kDIVCmdMarkSpot = 60248,
    kDIVCmdCenterPoint = 60249,
    kDIVCmdFivePointCenter = 60250,
    kDIVCmdPivotLine = 60251,
    kDIVCmdCrossHair = 60252,
    kDIVCmdSaveOrientation = 60253,
    kDIVCmdSaveBoth = 60254,
    kDIVCmdAutoWindowLevel = 60301,
    kDIVCmdZoomToFit = 60302,
    kDIVCmdFlipHorizontal = 60331,
    kDIVCmdFlipVertical = 60332,
    kDIVCmdRotateClockwise = 60333,
    kDIVCmdRotateCounterClockwise = 60334,
    kDIVCmdRotateHalf = 60335,
    kDIVCmdInvert = 60342,
    kDIVCmdReset = 60343,
    kDIVCmdToggleLegend = 60344,
    kDIVCmdToggleRulers = 60345,
    kDIVCmdToggleAnnotations = 60346,
    kDIVCmdRegionDetails = 60348,
    kDIVCmdCopy = 60349,
    kDIVCmdPrint = 60350,
    kDIVCmdRemoveGuideLine = 60402,
    kDIVCmdInsertPoint = 60403,
    kDIVCmdRemovePoint = 60404,
    kDIVCmdDeleteShape = 60405,
    kDIVCmdDeleteUnsaved = 60406,
    kDIVCmdCurved = 60407,
    kDIVCmdLines = 60408,
    kDIVCmdChangeColor = 60410,
    kDIVCmdBringToFront = 60411,
    kDIVCmdSendToBack = 60412,
    kDIVCmdShowInOtherViews = 60413,
    kDIVCmdHideInThisView = 60414,
    kDIVCmdCalibrate = 60415,
    kDIVCmdLayerName = 60416,
    kDIVCmdAddParallelLine = 60417,
    kDIVCmdAddPerpendicularLine = 60418,
    kDIVCmdVoiLutFirst = 60441,
};

// The most VOI LUTs the view menu lists.
inline constexpr int kDIVMenuVoiLutLimit = 20;

class DIVMenuBuilder {
public:
    virtual ~DIVMenuBuilder() = default;

    // Fills the empty main menu with the view menu of view (its current item and tool); the
    // submenus are children of main.
    void BuildContextMenu(QMenu& main, const CDicomImageView& view) const;
    // Fills the empty menu with the commands on shape, the selected shape of view's current
    // item.
    void BuildShapeMenu(QMenu& menu, const CDicomImageView& view, const CAnnShape& shape) const;

    // Appends an item: id becomes its data (0: an item without a command); with checkable it
    // shows checked as given. normalIcon and checkedIcon name menu pictures (0: none); a
    // missing picture leaves the item without one.
    static QAction* AppendItem(QMenu& menu, UINT id, const CString& text, bool enabled = true,
                               int normalIcon = 0, int checkedIcon = 0, bool checkable = false,
                               bool checked = false);
};
