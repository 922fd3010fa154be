// CAnnMeasureUSRegion: the linear measurement of an image with ultrasound regions. Outside
// every region (or on an image without regions) it is the distance; inside the item's current
// region it measures in that region's physical units: a length when both axes share a unit,
// else the two axis components, the line snapping to vertical or horizontal while it is
// drawn so that one component alone can be read.
//
// USRegionDetailsDlg shows the current region's codes and deltas.
//
// User-interface thread only.
#pragma once

#include <memory>

#include <QDialog>

#include "platform/CString.h"
#include "view/shapes/CAnnMeasureDistance.h"

struct USREGION;
class QLabel;

class CAnnMeasureUSRegion : public CAnnMeasureDistance {
public:
    // How the components show in a region whose axes have different units.
    enum ComponentMode { kBoth = 0, kVertical = 1, kHorizontal = 2 };

    CAnnMeasureUSRegion(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                        const CString& layerName, int viewX, int viewY);

    // The active end follows the mouse; in a region with different units it snaps the line.
    void TrackPoint(int x, int y) override;
    // The distance, then the current region's physical lengths (read again at every call).
    void UpdateMeasurement() override;
    // A line finished free (not snapped) is never snapped again.
    void SetState(AnnShapeState state) override;

    double GetXQuantity() const { return m_dXQuantity; }
    double GetYQuantity() const { return m_dYQuantity; }
    int GetComponentMode() const { return m_nComponentMode; }
    int IsConstrainedDrag() const { return m_bConstrainedDrag; }

private:
    // The item's current region, null when none is current or the index is out of range.
    const USREGION* CurrentRegion() const;

    double m_dXQuantity = 0.0;
    double m_dYQuantity = 0.0;
    int m_nComponentMode = kBoth;
    int m_bConstrainedDrag = 1;
};

// The region of a stack item that is current, null for none (the index is checked).
const USREGION* DIVCurrentUsRegion(const DIVStackItem& item);

class USRegionDetailsDlg : public QDialog {
public:
    static constexpr int kDialogId = 62002;
    static constexpr int kTitleControlId = 63018;
    static constexpr int kDataTypeControlId = 63012;
    static constexpr int kSpatialFormatControlId = 63013;
    static constexpr int kUnitsXControlId = 63014;
    static constexpr int kUnitsYControlId = 63015;
    static constexpr int kDeltaXControlId = 63016;
    static constexpr int kDeltaYControlId = 63017;

    explicit USRegionDetailsDlg(QWidget* parent = nullptr);

    // Fills the texts from the item's current region; nothing for a null item or one without a
    // current region.
    void SetRegion(const DIVStackItem* item);

    // The seven texts, in the order of the dialog's rows.
    CString m_strTitle;
    CString m_strDataType;
    CString m_strSpatialFormat;
    CString m_strUnitsX;
    CString m_strUnitsY;
    CString m_strDeltaX;
    CString m_strDeltaY;

protected:
    // Shows the texts in the controls.
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_labels[7] = {};
};

// The region details command: runs the dialog (through RunModalDialog) for the item's current
// region; nothing without an item or a current region. Returns whether it ran.
bool DIVShowUsRegionDetails(const std::shared_ptr<DIVStackItem>& item, QWidget* view);
