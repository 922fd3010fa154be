/*
 * Places number and marker labels as text callouts above a clicked position, keeps the per-item
 * counters that give each new label its number, and runs the dialogs that set those counters up.
 * The counters live on the DIVStackItem. DIVSetupNumbering puts the current value one step before
 * the chosen start, so the next DIVAdvanceNumbering yields the start itself. The setup dialogs
 * only collect values; DIVRunNumberingSetup and DIVRunSpinalCountSetup write them to the item only
 * when the dialog is accepted. Labels are written as text objects carrying a private type, and
 * DIVTextShapeFromTextObject reads a private type element back to choose which class to rebuild.
 */
#include "view/shapes/CAnnShapeNumbering.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmpstat/dvpstx.h>

#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "platform/QtText.h"
#include "view/DIVMessageFormat.h"
#include "view/DIVStrings.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/shapes/DIVShapeGraphics.h"
#include "view/stack/DIVStackItem.h"

namespace {

// Share of the measured text height by which a label is lifted above the clicked point; markers
// use the smaller kMarkerFactor.
constexpr double kNumberFactor = 0.8;
constexpr double kMarkerFactor = 0.5;

} // namespace

CAnnShapeNumbering::CAnnShapeNumbering(QWidget* view, const DIVViewSettings* settings,
                                       const std::shared_ptr<DIVStackItem>& item,
                                       const CString& label, const CString& layerName, int viewX,
                                       int viewY)
    : CAnnShapeTextCallout(settings, view, label, item, layerName, viewX, viewY) {
    SetLabelMembers();
    SetAnchorFromView(viewX, viewY);
    m_nActivePoint = 0;
    // A numbering created at a view position replaces the 24 by 16 defaults set by SetLabelMembers
    // with these; a restored one keeps 24 by 16.
    m_nDefaultWidth = 32;
    m_nDefaultHeight = 24;
    PlaceLabel(16, kNumberFactor, viewX, viewY);
    SetState(kAnnStateNormal);
}

CAnnShapeNumbering::CAnnShapeNumbering(FromTextObject tag,
                                       const std::shared_ptr<DIVStackItem>& item, const QRectF& box,
                                       QPointF anchor, const CString& text,
                                       const CString& layerName)
    : CAnnShapeTextCallout(tag, item, box, anchor, text, layerName) {
    // Only the label members are set here; box and anchor come from the stored object, so nothing
    // is placed.
    SetLabelMembers();
}

void CAnnShapeNumbering::SetLabelMembers() {
    m_kind = kAnnKindNumbering;
    m_nDefaultWidth = 24;
    m_nDefaultHeight = 16;
    m_bAnchorVisible = 0;
    m_nStringAlignment = 0;
    m_bInitialized = 0;
    m_nFontStyle = 1;
    m_nFontSize = 16;
}

std::shared_ptr<CAnnShapeNumbering>
CAnnShapeNumbering::ConstructFromTextObject(const std::shared_ptr<DIVStackItem>& item,
                                            const QRectF& box, QPointF anchor, const CString& text,
                                            const CString& layerName) {
    return std::shared_ptr<CAnnShapeNumbering>(
        new CAnnShapeNumbering(FromTextObject{}, item, box, anchor, text, layerName));
}

QPoint CAnnShapeNumbering::GetLabelOrigin(const IDIVTextMeasurer& measurer, const CString& face,
                                          int size, const CString& label, double factor, int x,
                                          int y) {
    // Centres the text horizontally on x and lifts it by factor times its height above y. A
    // measured 20 by 20 text with factor 0.8 at (100, 100) gives the origin (90, 84).
    const QSizeF measured = measurer.Measure(ToQString(label), DIVShapeFont(ToQString(face), size));
    const int width = static_cast<int>(measured.width());
    const int height = static_cast<int>(measured.height() * factor);
    return {x - width / 2, y - height};
}

void CAnnShapeNumbering::PlaceLabel(int size, double factor, int viewX, int viewY) {
    const QPoint origin =
        GetLabelOrigin(GetTextMeasurer(), m_strFontName, size, m_strText, factor, viewX, viewY);
    PlaceDefaultBox(origin);
    // Reset so that BuildPaths uses its own box outline instead of the base text paths.
    m_bInitialized = 0;
}

const QPainterPath& CAnnShapeNumbering::BuildPaths() {
    if (m_bInitialized) {
        return CAnnShapeText::BuildPaths();
    }
    FreePaths();
    const QRectF box = GetViewBox();
    // In normal state with an editor, each editor line gets one rectangle as wide as that line's
    // text, stacked down from the box's top left, so only the text itself is hit. Otherwise the
    // whole box becomes both outline and body.
    if (m_state == kAnnStateNormal && m_pEditor) {
        const QStringList lines = m_pEditor->toPlainText().split(u'\n');
        for (int k = 0; k < lines.size(); ++k) {
            const QSizeF size = GetTextMeasurer().Measure(lines[k], MeasureFont());
            m_outlinePath.addRect(box.x(), box.y() + k * size.height(), size.width(),
                                  size.height());
        }
    } else {
        QPainterPath path;
        path.addRect(box);
        m_outlinePath.addPath(path);
        m_bodyPaths.push_back(path);
    }
    return m_outlinePath;
}

void CAnnShapeNumbering::WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) {
    const std::size_t before = texts.size();
    CAnnShapeText::WriteToPresentationState(graphics, texts);
    // When the base added no text object, there is nothing to tag.
    if (texts.size() == before) {
        return;
    }
    // The text just added gets the shape's private type. If that fails, it is removed again, so no
    // untagged label is written.
    if (!DIVPutPrivateText(*texts.back(), 0x1009, DIVPrivateVR::LO, PrivateType())) {
        texts.pop_back();
    }
}

CAnnShapeSpinalCount::CAnnShapeSpinalCount(QWidget* view, const DIVViewSettings* settings,
                                           const std::shared_ptr<DIVStackItem>& item,
                                           const CString& label, const CString& layerName,
                                           int viewX, int viewY)
    : CAnnShapeNumbering(view, settings, item, label, layerName, viewX, viewY) {
    // The base already placed the label with 32 by 24. It is placed again with the spinal 32 by 16
    // defaults and the font size from SetLabelMembers.
    m_kind = kAnnKindSpinalCount;
    m_nDefaultWidth = 32;
    m_nDefaultHeight = 16;
    PlaceLabel(m_nFontSize, kNumberFactor, viewX, viewY);
}

CAnnShapeMarker::CAnnShapeMarker(QWidget* view, const DIVViewSettings* settings,
                                 const std::shared_ptr<DIVStackItem>& item, const CString& label,
                                 const CString& layerName, int viewX, int viewY)
    : CAnnShapeNumbering(view, settings, item, label, layerName, viewX, viewY) {
    m_kind = kAnnKindMarker;
    m_nDefaultWidth = 32;
    m_nDefaultHeight = 24;
    // Markers use a 32 font and half the text height, so the label is lifted less above the point
    // than a number's.
    m_nFontSize = 32;
    PlaceLabel(32, kMarkerFactor, viewX, viewY);
}

CAnnShapeMarker::CAnnShapeMarker(FromTextObject tag, const std::shared_ptr<DIVStackItem>& item,
                                 const QRectF& box, QPointF anchor, const CString& text,
                                 const CString& layerName)
    : CAnnShapeNumbering(tag, item, box, anchor, text, layerName) {
    // The same defaults and font size as a marker placed from the view, without placing a box.
    m_nDefaultWidth = 32;
    m_nDefaultHeight = 24;
    m_nFontSize = 32;
    m_kind = kAnnKindMarker;
}

std::shared_ptr<CAnnShapeMarker>
CAnnShapeMarker::ConstructFromTextObject(const std::shared_ptr<DIVStackItem>& item,
                                         const QRectF& box, QPointF anchor, const CString& text,
                                         const CString& layerName) {
    return std::shared_ptr<CAnnShapeMarker>(
        new CAnnShapeMarker(FromTextObject{}, item, box, anchor, text, layerName));
}

int DIVNextNumber(const DIVStackItem& item, int steps) {
    // Wide arithmetic: the counter may stand at the limits, or anywhere a caller put it.
    const long long next = static_cast<long long>(item.m_nNumberingCurrent) +
                           static_cast<long long>(steps) * item.m_nNumberingStep;
    // Results beyond the limits stop at them: at kDIVNumberingMax with step 1 the next number is
    // kDIVNumberingMax again, and steps 0 returns the current value.
    return static_cast<int>(std::clamp<long long>(next, kDIVNumberingMin, kDIVNumberingMax));
}

int DIVAdvanceNumbering(DIVStackItem& item) {
    // Marks the counter as used and returns the number just taken.
    item.m_nNumberingCurrent = DIVNextNumber(item, 1);
    item.m_nNumberingUsed = 1;
    return item.m_nNumberingCurrent;
}

void DIVRestartNumbering(DIVStackItem& item) {
    // With current 0 and step 1 the next number is 1, the same value the setup dialog shows when
    // there is no item.
    item.m_nNumberingStep = 1;
    item.m_nNumberingCurrent = 0;
    item.m_nNumberingUsed = 0;
}

void DIVSetupNumbering(DIVStackItem& item, int start, int step) {
    // Any negative step counts down by one and any other counts up by one. Start 5 ascending
    // leaves current 4, descending leaves 6, and the next advance gives 5 either way.
    item.m_nNumberingStep = step < 0 ? -1 : 1;
    // One step before the start, which lies within the limits: inside int either way.
    item.m_nNumberingCurrent =
        std::clamp(start, kDIVNumberingMin, kDIVNumberingMax) - item.m_nNumberingStep;
    item.m_nNumberingUsed = 0;
}

CString DIVTakeSpinalLabel(DIVStackItem& item, bool* more) {
    // The current label is returned and then the counter advances; more reports whether Advance
    // gave a further label, and more may be null.
    const CString label = item.m_spinalCount.GetCurrentLabel();
    const bool next = !item.m_spinalCount.Advance().IsEmpty();
    if (more) {
        *more = next;
    }
    return label;
}

namespace {

// Two radio buttons in one exclusive group, the first or the second marked.
void AddDirectionButtons(QWidget* dialog, QVBoxLayout* layout, QRadioButton* first,
                         QRadioButton* second, bool firstMarked) {
    // Radio buttons sharing a parent are exclusive by default in Qt, so marking one clears the
    // other.
    auto* row = new QHBoxLayout;
    row->addWidget(first);
    row->addWidget(second);
    layout->addLayout(row);
    (firstMarked ? first : second)->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         Qt::Horizontal, dialog);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    // dialog must be a QDialog. The virtual accept and reject are called, so each dialog's
    // override checks and records its values before closing.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog,
                     [dialog] { static_cast<QDialog*>(dialog)->accept(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog,
                     [dialog] { static_cast<QDialog*>(dialog)->reject(); });
}

} // namespace

DIVUpDownControl::DIVUpDownControl(QLineEdit* buddy, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), m_pBuddy(buddy), m_nMinimum(minimum), m_nMaximum(maximum) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto arrow = [this, column](Qt::ArrowType type, int delta) {
        auto* button = new QToolButton(this);
        button->setArrowType(type);
        button->setAutoRepeat(true);
        // The keyboard stays in the edit, as with the arrows of a spin box.
        button->setFocusPolicy(Qt::NoFocus);
        // Ignored size policies let the two arrows split the column's height between them.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        connect(button, &QToolButton::clicked, this, [this, delta] { Step(delta); });
        column->addWidget(button);
        return button;
    };
    m_pUp = arrow(Qt::UpArrow, 1);
    m_pDown = arrow(Qt::DownArrow, -1);
    // As wide as a scroll bar's arrow plus two pixels.
    setFixedWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    if (m_pBuddy) {
        // Filtering the edit lets the Up and Down keys step the value while the user types.
        m_pBuddy->installEventFilter(this);
    }
}

void DIVUpDownControl::Step(int delta) {
    if (!m_pBuddy) {
        return;
    }
    bool ok = false;
    // Text that is not an integer, including empty text or a lone minus, counts as 0, so Up gives
    // 1.
    const int value = m_pBuddy->text().toInt(&ok);
    // Wide arithmetic: a typed value may lie at the edge of int.
    const long long stepped = static_cast<long long>(ok ? value : 0) + delta;
    // The result is clamped to the range given at construction, then selected so that typing
    // replaces it.
    m_pBuddy->setText(QString::number(std::clamp<long long>(stepped, m_nMinimum, m_nMaximum)));
    m_pBuddy->selectAll();
}

bool DIVUpDownControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pBuddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // Consumed so that the edit does not act on the arrow key as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

NumberingSetupDlg::NumberingSetupDlg(QWidget* parent, const DIVStackItem* item) : QDialog(parent) {
    setProperty("controlId", kDialogId);
    setWindowTitle(ToQString(DIVLoadString(res::kIdsDivNumberingSetupTitle)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ToQString(DIVLoadString(res::kIdsDivNumberingStart)), this));
    m_pStart = new QLineEdit(this);
    m_pStart->setProperty("controlId", kStartControlId);
    m_pStart->setAlignment(Qt::AlignRight);
    // The validator lets through an optional leading minus followed by digits, which also admits
    // empty text and a lone minus; accept rejects both.
    m_pStart->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), this));
    // The up-down control sits against the edit's right side, as high as the edit.
    m_pUpDown = new DIVUpDownControl(m_pStart, kStepMin, kStepMax, this);
    m_pUpDown->setProperty("controlId", kUpDownControlId);
    auto* startRow = new QHBoxLayout;
    startRow->setSpacing(0);
    startRow->addWidget(m_pStart);
    startRow->addWidget(m_pUpDown);
    layout->addLayout(startRow);
    m_pAscending = new QRadioButton(ToQString(DIVLoadString(res::kIdsDivNumberingAscending)), this);
    m_pAscending->setProperty("controlId", kAscendingControlId);
    m_pDescending =
        new QRadioButton(ToQString(DIVLoadString(res::kIdsDivNumberingDescending)), this);
    m_pDescending->setProperty("controlId", kDescendingControlId);
    int next = 1;
    bool ascending = true;
    // With an item, the edit shows the number the next label would get and the direction follows
    // the sign of its step; without one, it shows 1 ascending.
    if (item) {
        ascending = item->m_nNumberingStep >= 0;
        next = DIVNextNumber(*item, 1);
    }
    m_pStart->setText(QString::number(next));
    AddDirectionButtons(this, layout, m_pAscending, m_pDescending, ascending);
}

void NumberingSetupDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Selected and focused once shown, so typing replaces the proposed start.
    m_pStart->selectAll();
    m_pStart->setFocus();
}

void NumberingSetupDlg::accept() {
    // The direction is recorded before any check, on accept and on reject alike.
    m_nDirection = m_pAscending->isChecked() ? 1 : -1;
    const std::string text = m_pStart->text().trimmed().toStdString();
    int value = 0;
    // from_chars takes a leading minus but no plus sign and no spaces; the text was trimmed first.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, trailing characters or no digits at all, such as a lone minus, are not an
    // integer, and the dialog stays open.
    if (text.empty() || end != text.data() + text.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
        platform::ShowMessageBox(DIVLoadString(res::kIdsDivNumberingNotInteger));
        m_pStart->setFocus();
        return;
    }
    // An integer too long for int is out of range as well.
    if (error == std::errc::result_out_of_range || value < kDIVNumberingMin ||
        value > kDIVNumberingMax) {
        platform::ShowMessageBox(
            DIVFormatString(res::kIdsDivNumberingRange, {kDIVNumberingMin, kDIVNumberingMax}));
        m_pStart->selectAll();
        m_pStart->setFocus();
        return;
    }
    // Only a value within the limits is stored, and only then does the dialog close.
    m_nStart = value;
    QDialog::accept();
}

void NumberingSetupDlg::reject() {
    // Recorded on cancel as well, though DIVRunNumberingSetup returns before reading a rejected
    // dialog.
    m_nDirection = m_pAscending->isChecked() ? 1 : -1;
    QDialog::reject();
}

SpinalCountSetupDlg::SpinalCountSetupDlg(QWidget* parent, const DIVStackItem* item)
    : QDialog(parent) {
    setProperty("controlId", kDialogId);
    setWindowTitle(ToQString(DIVLoadString(res::kIdsDivSpinalSetupTitle)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ToQString(DIVLoadString(res::kIdsDivSpinalStart)), this));
    m_pLabels = new QComboBox(this);
    m_pLabels->setProperty("controlId", kLabelControlId);
    layout->addWidget(m_pLabels);
    m_pPosterior = new QRadioButton(ToQString(DIVLoadString(res::kIdsDivSpinalPosterior)), this);
    m_pPosterior->setProperty("controlId", kPosteriorControlId);
    m_pAnterior = new QRadioButton(ToQString(DIVLoadString(res::kIdsDivSpinalAnterior)), this);
    m_pAnterior->setProperty("controlId", kAnteriorControlId);
    bool posterior = true;
    if (item) {
        // The combo lists the item's labels with its current label chosen; without an item the
        // combo stays empty and posterior is marked.
        for (const CString& label : item->m_spinalCount.GetLabels()) {
            m_pLabels->addItem(ToQString(label));
        }
        posterior = item->m_spinalCount.m_nDirection >= 0;
        m_pLabels->setCurrentText(ToQString(item->m_spinalCount.GetCurrentLabel()));
        m_strLabel = FromQString(m_pLabels->currentText());
    }
    // m_strLabel follows every change of the selection, and accept reads it once more from the
    // combo.
    connect(m_pLabels, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { m_strLabel = FromQString(text); });
    AddDirectionButtons(this, layout, m_pPosterior, m_pAnterior, posterior);
}

void SpinalCountSetupDlg::accept() {
    m_nDirection = m_pPosterior->isChecked() ? 1 : -1;
    m_strLabel = FromQString(m_pLabels->currentText());
    QDialog::accept();
}

void SpinalCountSetupDlg::reject() {
    m_nDirection = m_pPosterior->isChecked() ? 1 : -1;
    QDialog::reject();
}

bool DIVRunNumberingSetup(const std::shared_ptr<DIVStackItem>& item, QWidget* view) {
    NumberingSetupDlg dialog(view, item.get());
    // A rejected dialog leaves the item untouched and returns false; an accepted one returns true
    // even when there is no item to change.
    if (RunModalDialog(dialog) != QDialog::Accepted) {
        return false;
    }
    if (item) {
        DIVSetupNumbering(*item, dialog.GetStart(), dialog.GetDirection());
    }
    return true;
}

bool DIVRunSpinalCountSetup(const std::shared_ptr<DIVStackItem>& item, QWidget* view) {
    SpinalCountSetupDlg dialog(view, item.get());
    if (RunModalDialog(dialog) != QDialog::Accepted) {
        return false;
    }
    if (item) {
        // Applied only on acceptance: the chosen label becomes current, the direction is taken
        // over and the count is marked used.
        item->m_spinalCount.SetCurrentLabel(dialog.GetLabel());
        item->m_spinalCount.m_nDirection = dialog.GetDirection();
        item->m_spinalCount.m_bUsed = 1;
    }
    return true;
}

void DIVRunLabelCommand(int command, const std::shared_ptr<DIVStackItem>& item, QWidget* view) {
    // The four recognised command values either reset a counter or run its setup dialog; any other
    // value does nothing. Resets need an item, while the dialogs also run without one and then
    // change nothing.
    switch (command) {
    case 60227:
        if (item) {
            DIVRestartNumbering(*item);
        }
        break;
    case 60229:
        DIVRunNumberingSetup(item, view);
        break;
    case 60231:
        if (item) {
            item->m_spinalCount.ResetToDefault();
        }
        break;
    case 60233:
        DIVRunSpinalCountSetup(item, view);
        break;
    default:
        break;
    }
}

std::shared_ptr<CAnnShapeText> DIVTextShapeFromTextObject(const std::shared_ptr<DIVStackItem>& item,
                                                          DcmItem& object,
                                                          const CString& layerName) {
    DVPSTextObject stored;
    // A text object that cannot be read gives no shape.
    if (stored.read(object).bad()) {
        return nullptr;
    }
    OFString type;
    // A missing private element leaves type empty, which rebuilds a plain text shape; an
    // unrecognised type gives no shape.
    object.findAndGetOFString(DcmTagKey(0x0071, 0x1009), type);
    const CString text = stored.getText() ? stored.getText() : "";
    QRectF box;
    // Without a bounding box, the box stays empty at the origin.
    if (stored.haveBoundingBox()) {
        box = QRectF(QPointF(stored.getBoundingBoxTLHC_x(), stored.getBoundingBoxTLHC_y()),
                     QPointF(stored.getBoundingBoxBRHC_x(), stored.getBoundingBoxBRHC_y()));
    }
    const bool hasAnchor = stored.haveAnchorPoint() != OFFalse;
    const QPointF anchor =
        hasAnchor ? QPointF(stored.getAnchorPoint_x(), stored.getAnchorPoint_y()) : box.topLeft();
    std::shared_ptr<CAnnShapeText> shape;
    if (type == "Numbering") {
        shape = CAnnShapeNumbering::ConstructFromTextObject(item, box, anchor, text, layerName);
    } else if (type == "Marker") {
        shape = CAnnShapeMarker::ConstructFromTextObject(item, box, anchor, text, layerName);
    } else if (type.empty()) {
        shape = CAnnShapeText::ConstructFromTextObject(item, box, text, layerName);
    } else {
        return nullptr;
    }
    // Box units are PIXEL when there is no box or it is stored in pixels, and DISPLAY otherwise.
    shape->SetBoxUnits(!stored.haveBoundingBox() ||
                               stored.getBoundingBoxAnnotationUnits() == DVPSA_pixels
                           ? "PIXEL"
                           : "DISPLAY");
    // Justification is centre when there is no box or when the stored value is neither left nor
    // right.
    switch (stored.haveBoundingBox() ? stored.getBoundingBoxHorizontalJustification()
                                     : DVPSX_center) {
    case DVPSX_left:
        shape->SetJustification("LEFT");
        break;
    case DVPSX_right:
        shape->SetJustification("RIGHT");
        break;
    default:
        shape->SetJustification("CENTER");
        break;
    }
    shape->SetBox(box.left(), box.top(), box.right(), box.bottom());
    // Anchor position, units and visibility are set only when the object stored an anchor.
    if (hasAnchor) {
        shape->SetAnchor(anchor.x(), anchor.y());
        shape->SetAnchorUnits(stored.getAnchorPointAnnotationUnits() == DVPSA_pixels ? "PIXEL"
                                                                                     : "DISPLAY");
        shape->SetAnchorVisible(stored.anchorPointIsVisible() ? 1 : 0);
    }
    shape->SetState(kAnnStateNormal);
    return shape;
}
