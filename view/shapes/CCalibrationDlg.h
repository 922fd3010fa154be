// The calibration of an image from a measured line of known length: the dialog that asks for
// the length, its number-only edit control, and the procedure that stores the resulting pixel
// spacing on the stack's items.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include <QDialog>
#include <QLineEdit>

#include "platform/CString.h"

class DIVStack;
class DIVStackItem;
class QKeyEvent;

// An edit control for a non-negative decimal number: digits, one "." and backspace are
// typed; any other character is refused with a beep; pasted text that is no such number is
// refused too. At most 12 characters.
class CEditFloatNum : public QLineEdit {
public:
    static constexpr int kMaxLength = 12;
    explicit CEditFloatNum(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CCalibrationDlg : public QDialog {
public:
    static constexpr int kDialogId = 62003;
    static constexpr int kLengthControlId = 63001;

    explicit CCalibrationDlg(QWidget* parent = nullptr);

    void SetLengthText(const CString& text);
    // The text as typed.
    CString GetLengthText() const;
    CEditFloatNum* LengthEdit() const { return m_pLength; }

protected:
    // Selects the whole text and gives the edit the focus.
    void showEvent(QShowEvent* event) override;

private:
    CEditFloatNum* m_pLength = nullptr;
};

// Calibrates from the selected shape of current, a line whose real length the user types in
// the dialog (run through RunModalDialog; prefilled with its calibrated length when the item
// is calibrated already). The spacing known length / pixel length goes to every item of
// stackItems when current is a CT or MR image, else to current alone; each receiving item
// hands it to its unsaved shapes. An empty, non-numeric or too small value (below 0.001), a
// line shorter than 0.001 pixel, Cancel or no selected distance change nothing. Afterwards the
// views showing current and view are redrawn. Returns whether a spacing was stored.
bool DIVCalibrate(const std::vector<std::shared_ptr<DIVStackItem>>& stackItems,
                  const std::shared_ptr<DIVStackItem>& current, QWidget* view);
// The same on a stack's items and its current item.
bool DIVCalibrateStack(const DIVStack& stack, QWidget* view);
