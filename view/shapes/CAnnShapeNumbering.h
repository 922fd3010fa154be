// The label shapes placed with one click: numbers (CAnnShapeNumbering), vertebra labels
// (CAnnShapeSpinalCount) and orientation markers (CAnnShapeMarker). Each is a call-out whose
// box is the measured bold text, centred over the click, with the anchor hidden at the click.
// Also the running counters of a stack item that give the labels, and their two setup dialogs.
//
// User-interface thread only.
#pragma once

#include <QDialog>

#include "view/shapes/CAnnShapeText.h"

class DcmItem;
class IDIVTextMeasurer;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

class CAnnShapeNumbering : public CAnnShapeTextCallout {
public:
    CAnnShapeNumbering(QWidget* view, const DIVViewSettings* settings,
                       const std::shared_ptr<DIVStackItem>& item, const CString& label,
                       const CString& layerName, int viewX, int viewY);
    std::unique_ptr<DIVEventProcessor> CreateEventProcessor(CDicomImageView* view) override;
    // A label of a stored text object (box and anchor in image pixels).
    static std::shared_ptr<CAnnShapeNumbering>
    ConstructFromTextObject(const std::shared_ptr<DIVStackItem>& item, const QRectF& box,
                            QPointF anchor, const CString& text, const CString& layerName);

    // The text object and the private type of the label.
    void WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) override;
    // Labels keep their size.
    void SetFontSize(int) override {}
    void SetSmallFont(int small) override { m_nFontSize = small ? 12 : 16; }
    const QPainterPath& BuildPaths() override;

    // Where a label measured in face and size goes so that it stands centred above (x, y):
    // (x - trunc(width) / 2, y - trunc(height * factor)).
    static QPoint GetLabelOrigin(const IDIVTextMeasurer& measurer, const CString& face, int size,
                                 const CString& label, double factor, int x, int y);

protected:
    CAnnShapeNumbering(FromTextObject tag, const std::shared_ptr<DIVStackItem>& item,
                       const QRectF& box, QPointF anchor, const CString& text,
                       const CString& layerName);
    // The value of the private type element written with the text object.
    virtual const char* PrivateType() const { return "Numbering"; }
    // Places the measured label over the click and leaves the box to the text.
    void PlaceLabel(int size, double factor, int viewX, int viewY);
    // Kind, default size 24 x 16, hidden anchor, bold 16 points, box from the text.
    void SetLabelMembers();
};

class CAnnShapeSpinalCount : public CAnnShapeNumbering {
public:
    CAnnShapeSpinalCount(QWidget* view, const DIVViewSettings* settings,
                         const std::shared_ptr<DIVStackItem>& item, const CString& label,
                         const CString& layerName, int viewX, int viewY);
    std::unique_ptr<DIVEventProcessor> CreateEventProcessor(CDicomImageView* view) override;
};

class CAnnShapeMarker : public CAnnShapeNumbering {
public:
    CAnnShapeMarker(QWidget* view, const DIVViewSettings* settings,
                    const std::shared_ptr<DIVStackItem>& item, const CString& label,
                    const CString& layerName, int viewX, int viewY);
    std::unique_ptr<DIVEventProcessor> CreateEventProcessor(CDicomImageView* view) override;
    static std::shared_ptr<CAnnShapeMarker>
    ConstructFromTextObject(const std::shared_ptr<DIVStackItem>& item, const QRectF& box,
                            QPointF anchor, const CString& text, const CString& layerName);
    void SetSmallFont(int small) override { m_nFontSize = small ? 24 : 32; }

protected:
    CAnnShapeMarker(FromTextObject tag, const std::shared_ptr<DIVStackItem>& item,
                    const QRectF& box, QPointF anchor, const CString& text,
                    const CString& layerName);
    const char* PrivateType() const override { return "Marker"; }
};

// --- The counters of a stack item ---
// The numbers a count gives: the setup refuses a start outside them and a count stops at them,
// so that no count leaves int.
constexpr int kDIVNumberingMin = -999999999;
constexpr int kDIVNumberingMax = 999999999;
// The number steps labels after the current one, held within the limits; nothing changes.
int DIVNextNumber(const DIVStackItem& item, int steps);
// The next number: current += step (held within the limits), used; answers the new current
// number.
int DIVAdvanceNumbering(DIVStackItem& item);
// Counting from 1 upwards again.
void DIVRestartNumbering(DIVStackItem& item);
// The next number becomes start (held within the limits), counting by step (+1 or -1).
void DIVSetupNumbering(DIVStackItem& item, int start, int step);
// The current vertebra label for the next label placed, advancing the sequence; more is
// false when the sequence ended there (the tool then stops).
CString DIVTakeSpinalLabel(DIVStackItem& item, bool* more);

// An up-down control bound to a buddy edit that shows an integer: two arrow buttons beside the
// edit, and the Up and Down keys in the edit, step the value by one within a range (held, an
// arrow repeats). A text that is no integer steps from 0; a typed value is not limited.
class DIVUpDownControl : public QWidget {
public:
    DIVUpDownControl(QLineEdit* buddy, int minimum, int maximum, QWidget* parent);

    QToolButton* UpButton() const { return m_pUp; }
    QToolButton* DownButton() const { return m_pDown; }
    QLineEdit* Buddy() const { return m_pBuddy; }
    int Minimum() const { return m_nMinimum; }
    int Maximum() const { return m_nMaximum; }
    // The buddy's value moved by delta and kept within the range, its text selected.
    void Step(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_pBuddy = nullptr;
    QToolButton* m_pUp = nullptr;
    QToolButton* m_pDown = nullptr;
    int m_nMinimum = 0;
    int m_nMaximum = 0;
};

// The numbering setup: the start value (an integer) and the direction.
class NumberingSetupDlg : public QDialog {
public:
    static constexpr int kDialogId = 62007;
    static constexpr int kStartControlId = 63019;
    static constexpr int kUpDownControlId = 63020;
    static constexpr int kStepMin = -500;
    static constexpr int kStepMax = 500;
    static constexpr int kAscendingControlId = 63021;
    static constexpr int kDescendingControlId = 63022;

    // Shows the item's next number and direction; "1" ascending without an item.
    NumberingSetupDlg(QWidget* parent, const DIVStackItem* item);

    QLineEdit* StartEdit() const { return m_pStart; }
    DIVUpDownControl* StartUpDown() const { return m_pUpDown; }
    QRadioButton* AscendingButton() const { return m_pAscending; }
    QRadioButton* DescendingButton() const { return m_pDescending; }
    int GetStart() const { return m_nStart; }
    int GetDirection() const { return m_nDirection; }

    // Reads the direction and the start; a start that is no integer, or one outside the
    // numbering's limits, is refused with a message and the dialog stays open.
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_pStart = nullptr;
    DIVUpDownControl* m_pUpDown = nullptr;
    QRadioButton* m_pAscending = nullptr;
    QRadioButton* m_pDescending = nullptr;
    int m_nStart = 1;
    int m_nDirection = 1;
};

// The spinal count setup: the start label and the direction.
class SpinalCountSetupDlg : public QDialog {
public:
    static constexpr int kDialogId = 62008;
    static constexpr int kLabelControlId = 63025;
    static constexpr int kPosteriorControlId = 63023;
    static constexpr int kAnteriorControlId = 63024;

    // Lists the item's labels with its current one chosen; empty without an item.
    SpinalCountSetupDlg(QWidget* parent, const DIVStackItem* item);

    QComboBox* LabelList() const { return m_pLabels; }
    QRadioButton* PosteriorButton() const { return m_pPosterior; }
    QRadioButton* AnteriorButton() const { return m_pAnterior; }
    const CString& GetLabel() const { return m_strLabel; }
    int GetDirection() const { return m_nDirection; }

    void accept() override;
    void reject() override;

private:
    QComboBox* m_pLabels = nullptr;
    QRadioButton* m_pPosterior = nullptr;
    QRadioButton* m_pAnterior = nullptr;
    CString m_strLabel;
    int m_nDirection = 1;
};

// The setup commands: run the dialog (RunModalDialog) and on OK set the item's counting up.
// Without an item the dialog still runs and nothing is set. Return whether OK was chosen.
bool DIVRunNumberingSetup(const std::shared_ptr<DIVStackItem>& item, QWidget* view);
bool DIVRunSpinalCountSetup(const std::shared_ptr<DIVStackItem>& item, QWidget* view);

// The label commands of the view on its current item, after the view chose the tool:
// 60227 restarts the numbering, 60229 runs its setup, 60231 restarts the spinal count, 60233
// runs its setup; the others (continuing) change nothing.
void DIVRunLabelCommand(int command, const std::shared_ptr<DIVStackItem>& item, QWidget* view);

// The shape of a stored text object: a numbering label for the private type "Numbering", a
// marker for "Marker", a text (with its anchor, if any) for none; null for other private
// types (measurement labels) and objects the toolkit cannot read. Box and anchor are taken
// as image pixels whatever their units; the unit texts are kept.
std::shared_ptr<CAnnShapeText> DIVTextShapeFromTextObject(const std::shared_ptr<DIVStackItem>& item,
                                                          DcmItem& object,
                                                          const CString& layerName);
