/*
 * Converts the distance measurement into physical units inside the stack item's selected
 * ultrasound region, scaling each axis by that region's per-pixel delta. When both axes share a
 * unit the label is one length. Otherwise the label shows the absolute axis components, and
 * TrackPoint snaps the dragged end to vertical or horizontal through m_nComponentMode, placing
 * points 2 to 5 as bars across each end. SetState stops the snapping once a line is released
 * unsnapped. The details dialog builds seven labels, SetRegion fills seven strings, and showEvent
 * copies the strings into the labels, so SetRegion must run before the dialog is shown.
 */
#include "view/shapes/CAnnMeasureUSRegion.h"

#include <cmath>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/ModalDialog.h"
#include "platform/QtText.h"
#include "view/DIVStrings.h"
#include "view/shapes/DIVUsRegionNames.h"
#include "view/shapes/IDIVShapeHost.h"
#include "view/stack/DHI.h"
#include "view/stack/DIVStackItem.h"

namespace {

// Snapping: a drag steeper than this ratio is vertical, one flatter than its inverse
// horizontal.
constexpr double kSnapRatio = 10.0;

// Two decimals, a space, then the unit's name, so a value of 3.14159 prints as "3.14" followed by
// the name.
CString FormatQuantity(double value, std::uint32_t unit) {
    CString text;
    text.Format("%.2f %s", value, DIVUsPhysicalUnitName(unit).GetString());
    return text;
}

} // namespace

// SelectedRegion is signed, so a negative index and one at or past the region count both give null
// instead of an out-of-range read.
const USREGION* DIVCurrentUsRegion(const DIVStackItem& item) {
    const int index = item.m_dhi.SelectedRegion;
    if (index < 0 || index >= static_cast<int>(item.m_dhi.UsRegions.size())) {
        return nullptr;
    }
    return &item.m_dhi.UsRegions[static_cast<std::size_t>(index)];
}

// The region values are applied here, so a shape created inside a region carries region units from
// its first label.
CAnnMeasureUSRegion::CAnnMeasureUSRegion(const std::shared_ptr<DIVStackItem>& item,
                                         const DIVViewSettings* settings, const CString& layerName,
                                         int viewX, int viewY)
    : CAnnMeasureDistance(item, settings, layerName, viewX, viewY) {
    m_kind = kAnnKindMeasurement;
    m_category = kAnnCategoryMeasurement;
    m_dTickLength = 12.0;
    UpdateMeasurement();
}

const USREGION* CAnnMeasureUSRegion::CurrentRegion() const {
    const std::shared_ptr<DIVStackItem> item = GetItem();
    return item ? DIVCurrentUsRegion(*item) : nullptr;
}

// The base distance is computed first and is left in place when no region is current; otherwise
// the label is rebuilt. Example: a 100 by 40 pixel offset with deltas 0.01 and 0.5 in different
// units gives a y line of 20.00 and an x line of 1.00. With a shared unit, the length is hypot(1,
// 20) = 20.02. The components keep the sign of point 0 minus point 1.
void CAnnMeasureUSRegion::UpdateMeasurement() {
    CAnnMeasureDistance::UpdateMeasurement();
    const USREGION* region = CurrentRegion();
    if (!region) {
        return;
    }
    const QPointF p0 = GetPoint(0);
    const QPointF p1 = GetPoint(1);
    const double dx = (p0.x() - p1.x()) * region->physicalDeltaX;
    const double dy = (p0.y() - p1.y()) * region->physicalDeltaY;
    if (region->physicalUnitsX == region->physicalUnitsY) {
        m_dComponentX = dx;
        m_dComponentY = dy;
        m_dMeasuredValue = std::hypot(dx, dy);
        m_strLabel = FormatQuantity(m_dMeasuredValue, region->physicalUnitsX);
        return;
    }
    m_dXQuantity = std::abs(dx);
    m_dYQuantity = std::abs(dy);
    const CString xLine = FormatQuantity(m_dXQuantity, region->physicalUnitsX);
    const CString yLine = FormatQuantity(m_dYQuantity, region->physicalUnitsY);
    m_strLabel.Empty();
    if (m_nComponentMode == kVertical) {
        m_strLabel = yLine;
    } else if (m_nComponentMode == kHorizontal) {
        m_strLabel = xLine;
    } else {
        // The y line comes first.
        if (m_dYQuantity >= 0.01) {
            m_strLabel = yLine;
        }
        if (m_dXQuantity >= 0.01) {
            if (!m_strLabel.IsEmpty()) {
                m_strLabel += "\n";
            }
            m_strLabel += xLine;
        }
    }
}

// Snapping applies only to a constrained drag of an endpoint of a line with two or more points, in
// a region whose axes differ in unit. Every other case uses the plain distance tracking.
void CAnnMeasureUSRegion::TrackPoint(int x, int y) {
    const USREGION* region = CurrentRegion();
    const int active = m_nActivePoint;
    if (!m_bConstrainedDrag || !region || region->physicalUnitsX == region->physicalUnitsY ||
        (active != 0 && active != 1) || GetPointCount() < 2) {
        CAnnMeasureDistance::TrackPoint(x, y);
        return;
    }
    const int other = 1 - active;
    const QPointF m = ViewToImage(x, y);
    const QPointF a = GetViewPoint(active);
    const QPointF b = GetViewPoint(other);
    // This is how far in view pixels the mouse must stray from the snapped axis to free the line.
    // With a tick length of 12 and zoom 2 it is 72.
    const double release = 3.0 * m_dTickLength * m_dZoom;
    const auto setActive = [&](QPointF p) {
        SetPoint(static_cast<float>(p.x()), static_cast<float>(p.y()), active);
    };
    if (m_nComponentMode == kVertical) {
        // On the call that unsnaps, the point is not moved; it follows the mouse freely from the
        // next call.
        if (std::abs(x - a.x()) >= release) {
            m_nComponentMode = kBoth;
        } else {
            setActive({GetPoint(active).x(), m.y()});
        }
    } else if (m_nComponentMode == kHorizontal) {
        if (std::abs(y - a.y()) >= release) {
            m_nComponentMode = kBoth;
        } else {
            setActive({m.x(), GetPoint(active).y()});
        }
    } else {
        // Slope is taken in view coordinates against the fixed end, and dx below 0.01 counts as
        // vertical so there is no division by zero. Example: dx 5 and dy 60 gives a ratio of 12,
        // which snaps vertical. dx 60 and dy 5 gives 0.083, at or below 0.1, which snaps
        // horizontal. The active end is then put on the fixed end's column or row.
        const double dx = std::abs(x - b.x());
        const double dy = std::abs(y - b.y());
        if (dx < 0.01 || dy / dx > kSnapRatio) {
            m_nComponentMode = kVertical;
            setActive(ViewToImage(static_cast<int>(b.x()), y));
        } else if (dy / dx <= 1.0 / kSnapRatio) {
            m_nComponentMode = kHorizontal;
            setActive(ViewToImage(x, static_cast<int>(b.y())));
        } else {
            setActive(m);
        }
    }
    DIVRedrawShapeView(m_owner ? m_owner.data() : m_parent.data());
    UpdateMeasurement();
    // A free line gets its ticks from the base class; a snapped line gets the perpendicular bars
    // set below.
    if (m_nComponentMode == kBoth) {
        RebuildTicks();
        return;
    }
    // Half the bar length in image units, never below 12. Zoom 0.5 gives 24, zoom 2 gives max(6,
    // 12) = 12, and a zoom of zero or less gives 12.
    const double t = m_dZoom > 0.0 ? std::max(m_dTickLength / m_dZoom, 12.0) : 12.0;
    const QPointF p0 = GetPoint(0);
    const QPointF p1 = GetPoint(1);
    const auto set = [this](double px, double py, int n) {
        SetPoint(static_cast<float>(px), static_cast<float>(py), n);
    };
    // A horizontal line gets vertical bars (y ± t) at both ends; a vertical line gets horizontal
    // bars (x ± t).
    if (m_nComponentMode == kHorizontal) {
        set(p0.x(), p0.y() - t, 2);
        set(p0.x(), p0.y() + t, 3);
        set(p1.x(), p1.y() - t, 4);
        set(p1.x(), p1.y() + t, 5);
    } else {
        set(p0.x() + t, p0.y(), 2);
        set(p0.x() - t, p0.y(), 3);
        set(p1.x() + t, p1.y(), 4);
        set(p1.x() - t, p1.y(), 5);
    }
}

void CAnnMeasureUSRegion::SetState(AnnShapeState state) {
    // Only a release in kBoth clears the flag, so afterwards every drag goes straight to the base
    // tracking. A line released while snapped keeps snapping.
    if (state == kAnnStateNormal && m_nComponentMode == kBoth) {
        m_bConstrainedDrag = 0;
    }
    CAnnMeasureDistance::SetState(state);
}

USRegionDetailsDlg::USRegionDetailsDlg(QWidget* parent) : QDialog(parent) {
    setProperty("controlId", kDialogId);
    setWindowTitle(ToQString(DIVLoadString(res::kIdsDivUsRegionDetailsTitle)));
    auto* grid = new QGridLayout(this);
    // Index 1 has no caption because the data type shares row 0 with the title.
    const unsigned captions[7] = {res::kIdsDivUsRegionRegion,        0,
                                  res::kIdsDivUsRegionSpatialFormat, res::kIdsDivUsRegionUnitsX,
                                  res::kIdsDivUsRegionUnitsY,        res::kIdsDivUsRegionDeltaX,
                                  res::kIdsDivUsRegionDeltaY};
    const int ids[7] = {kTitleControlId,  kDataTypeControlId, kSpatialFormatControlId,
                        kUnitsXControlId, kUnitsYControlId,   kDeltaXControlId,
                        kDeltaYControlId};
    // Row 0 holds the title (its own control) and the data type; the others a caption and
    // a value.
    int row = 0;
    // Row advances only for k of 1 and above, so the title and data type fill row 0, the other
    // five take rows 1 to 5, and the button box lands on row 6 across both columns.
    for (int k = 0; k < 7; ++k) {
        m_labels[k] = new QLabel(this);
        m_labels[k]->setProperty("controlId", ids[k]);
        if (k == 0) {
            // The title label starts with the loaded caption; showEvent replaces it only when
            // m_strTitle is not empty.
            m_labels[k]->setText(ToQString(DIVLoadString(captions[k])));
            grid->addWidget(m_labels[k], row, 0);
            continue;
        }
        if (k > 1) {
            grid->addWidget(new QLabel(ToQString(DIVLoadString(captions[k])), this), row, 0);
        }
        grid->addWidget(m_labels[k], row, 1);
        ++row;
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(ToQString(DIVLoadString(res::kIdsDivUsRegionClose)),
                                            QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    grid->addWidget(buttons, row, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

void USRegionDetailsDlg::SetRegion(const DIVStackItem* item) {
    const USREGION* region = item ? DIVCurrentUsRegion(*item) : nullptr;
    if (!region) {
        return;
    }
    // The title numbers regions from 1, so SelectedRegion 0 shows "Region 1:".
    m_strTitle.Format("Region %d:", item->m_dhi.SelectedRegion + 1);
    m_strDataType = DIVUsDataTypeName(region->dataType);
    m_strSpatialFormat = DIVUsSpatialFormatName(region->spatialFormat);
    // A code with no unit name shows the quantity name alone; otherwise it shows "quantity in
    // unit".
    const auto unitLine = [](std::uint32_t code) {
        const CString unit = DIVUsPhysicalUnitName(code);
        if (unit.IsEmpty()) {
            return DIVUsQuantityName(code);
        }
        CString line;
        line.Format("%s in %s", DIVUsQuantityName(code).GetString(), unit.GetString());
        return line;
    };
    m_strUnitsX = unitLine(region->physicalUnitsX);
    m_strUnitsY = unitLine(region->physicalUnitsY);
    m_strDeltaX.Format("%.6f %s", region->physicalDeltaX,
                       DIVUsPhysicalUnitName(region->physicalUnitsX).GetString());
    m_strDeltaY.Format("%.6f %s", region->physicalDeltaY,
                       DIVUsPhysicalUnitName(region->physicalUnitsY).GetString());
}

void USRegionDetailsDlg::showEvent(QShowEvent* event) {
    const CString* texts[7] = {&m_strTitle,  &m_strDataType, &m_strSpatialFormat, &m_strUnitsX,
                               &m_strUnitsY, &m_strDeltaX,   &m_strDeltaY};
    for (int k = 0; k < 7; ++k) {
        // Labels 1 to 6 are always overwritten, so they show empty text when SetRegion found no
        // region. The title keeps its caption when m_strTitle is empty.
        if (k > 0 || !texts[k]->IsEmpty()) {
            m_labels[k]->setText(ToQString(*texts[k]));
        }
    }
    QDialog::showEvent(event);
}

bool DIVShowUsRegionDetails(const std::shared_ptr<DIVStackItem>& item, QWidget* view) {
    // The region is checked before the dialog is built, so the dialog is never shown without one.
    // True means the dialog ran, however it was closed.
    if (!item || !DIVCurrentUsRegion(*item)) {
        return false;
    }
    USRegionDetailsDlg dialog(view);
    dialog.SetRegion(item.get());
    RunModalDialog(dialog);
    return true;
}
