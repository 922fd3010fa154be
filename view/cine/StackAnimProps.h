// StackAnimProps: the dialog that edits the stack-animation settings (g_StackAnimFrameRate,
// g_StackAnimSweep, g_StackAnimSingleLap) that the view frame's stack animation reads.
//
// User-interface thread only.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class StackAnimProps : public QDialog {
public:
    static constexpr int kDialogId = 62001;
    static constexpr double kLowestRate = 1.0;
    static constexpr double kHighestRate = 45.0;

    // Filled from the settings.
    explicit StackAnimProps(QWidget* parent = nullptr);

    // OK: an empty or out-of-range frame rate is refused with a message box and the dialog
    // stays open; otherwise the settings take the controls' values and the dialog closes.
    void accept() override;
    // "Set Defaults": the settings go back to theirs at once (Cancel keeps them) and the
    // controls show them.
    void OnSetDefaults();

    QRadioButton* LoopingButton() const { return m_pLooping; }
    QRadioButton* SweepingButton() const { return m_pSweeping; }
    QLineEdit* RateEdit() const { return m_pRate; }
    QPushButton* RateUp() const { return m_pUp; }
    QPushButton* RateDown() const { return m_pDown; }
    QCheckBox* SingleLapBox() const { return m_pSingleLap; }
    QPushButton* DefaultsButton() const { return m_pDefaults; }

private:
    void Fill();
    void StepRate(int step); // the up-down control: whole numbers within the range

    QRadioButton* m_pLooping = nullptr;
    QRadioButton* m_pSweeping = nullptr;
    QLineEdit* m_pRate = nullptr;
    QPushButton* m_pUp = nullptr;
    QPushButton* m_pDown = nullptr;
    QCheckBox* m_pSingleLap = nullptr;
    QPushButton* m_pDefaults = nullptr;
};

// Shows the dialog modally (through RunModalDialog); returns its result.
int DIVShowStackAnimProps(QWidget* parent);
