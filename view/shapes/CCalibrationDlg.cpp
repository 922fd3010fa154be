/*
 * Asks for the real length of a selected measuring line and turns it into a pixel spacing for one
 * image or for a whole CT or MR stack. CEditFloatNum filters typed keys itself and leaves pasted
 * or dropped text to its validator. CCalibrationDlg lays out a label, that edit and OK/Cancel.
 * DIVCalibrate finds the selected distance shape, runs the dialog modally, checks the typed value
 * and the computed spacing, stores the spacing and redraws.
 */
#include "view/shapes/CCalibrationDlg.h"

#include <algorithm>
#include <mutex>

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "platform/ModalDialog.h"
#include "platform/QtText.h"
#include "view/DIVModule.h"
#include "view/DIVStrings.h"
#include "view/shapes/CAnnMeasureDistance.h"
#include "view/shapes/IDIVShapeHost.h"
#include "view/stack/DIVStack.h"
#include "view/stack/DIVStackItem.h"

// The validator accepts the empty text, digits, and digits with one point anywhere, such as ".5"
// or "12."; any other pasted text is rejected.
CEditFloatNum::CEditFloatNum(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(kMaxLength);
    // Covers pasted and dropped text, which bypasses the key filter.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), this));
}

void CEditFloatNum::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Keys without a printable character (moves, deletes, shortcuts) keep their usual work.
    if (typed.isEmpty() || (typed.size() == 1 && typed[0].unicode() < 0x20)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // One key event can carry several characters, for example from an input method, so every one
    // of them must be a digit.
    const bool digits =
        std::all_of(typed.begin(), typed.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // A point passes only as a lone character and only while the text holds none yet.
    const bool point = typed == QStringLiteral(".") && !text().contains(u'.');
    if (digits || point) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The refused key is accepted so that it is not passed on to the parent dialog.
    QApplication::beep();
    event->accept();
}

CCalibrationDlg::CCalibrationDlg(QWidget* parent) : QDialog(parent) {
    setProperty("controlId", kDialogId);
    setWindowTitle(ToQString(DIVLoadString(res::kIdsDivCalibrationTitle)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ToQString(DIVLoadString(res::kIdsDivCalibrationLength)), this));
    m_pLength = new CEditFloatNum(this);
    m_pLength->setProperty("controlId", kLengthControlId);
    layout->addWidget(m_pLength);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    // Enter in the edit presses OK, so a typed length can be confirmed from the keyboard.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CCalibrationDlg::SetLengthText(const CString& text) {
    m_pLength->setText(ToQString(text).left(CEditFloatNum::kMaxLength));
}

CString CCalibrationDlg::GetLengthText() const {
    return FromQString(m_pLength->text());
}

void CCalibrationDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_pLength->selectAll();
    m_pLength->setFocus();
}

bool DIVCalibrate(const std::vector<std::shared_ptr<DIVStackItem>>& stackItems,
                  const std::shared_ptr<DIVStackItem>& current, QWidget* view) {
    if (!current) {
        return false;
    }
    std::shared_ptr<CAnnShape> selected;
    {
        // Only the shape lookup runs under g_FrameLock; the shared_ptr keeps the selected shape
        // alive after the lock is released, so the lock is not held during the modal dialog.
        std::lock_guard lock(g_FrameLock);
        selected = FindSelectedAnnShape(current->m_annShapes);
    }
    const auto* line = dynamic_cast<const CAnnMeasureDistance*>(selected.get());
    if (!line) {
        return false;
    }
    CCalibrationDlg dialog(view);
    if (current->m_bCalibrated) {
        CString text;
        // Two decimals: a calibrated length of 12.345 is shown as "12.35".
        text.Format("%.2f", GetAnnShapeFirstSegmentLength(*line));
        dialog.SetLengthText(text);
    }
    if (RunModalDialog(dialog) != QDialog::Accepted) {
        return false;
    }
    // "0", "0.0009" or anything DIVParseDecimal reads below 0.001 stops here.
    const double length = DIVParseDecimal(dialog.GetLengthText());
    if (length < 0.001) {
        return false;
    }
    const double spacing = line->ComputeCalibratedSpacing(length);
    if (spacing < 0.001) {
        return false;
    }
    const CString& modality = current->m_dhi.Modality;
    if (modality.CompareNoCase("CT") == 0 || modality.CompareNoCase("MR") == 0) {
        // Null entries of the list are skipped.
        for (const std::shared_ptr<DIVStackItem>& item : stackItems) {
            if (item) {
                item->SetCalibration(spacing);
            }
        }
    }
    current->SetCalibration(spacing); // also when the stack does not list it
    DIVRedrawShapeView(view);
    current->RedrawViews(view);
    return true;
}

bool DIVCalibrateStack(const DIVStack& stack, QWidget* view) {
    return DIVCalibrate(stack.GetItems(), stack.GetCurrentItem(), view);
}
