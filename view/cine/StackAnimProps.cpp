/*
 * Edits the three global stack-animation settings in a modal dialog. The constructor builds the
 * controls and fills them from the globals, and the +/- buttons step the rate text in whole
 * numbers within range. OK checks the rate before writing all three globals back, while Set
 * Defaults writes the globals at once.
 */
#include "view/cine/StackAnimProps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "platform/QtText.h"
#include "view/DIVMessageFormat.h"
#include "view/DIVStrings.h"
#include "view/IDicomImageView.h"

namespace {

QString Text(unsigned id) {
    return ToQString(DIVLoadString(id));
}

void SetControlId(QWidget* widget, int id) {
    widget->setProperty("controlId", id);
}

} // namespace

StackAnimProps::StackAnimProps(QWidget* parent) : QDialog(parent) {
    setProperty("controlId", kDialogId);
    setWindowTitle(Text(res::kIdsDivAnimPropsTitle));

    auto* sequencing = new QGroupBox(Text(res::kIdsDivAnimPropsSequencing), this);
    m_pLooping = new QRadioButton(Text(res::kIdsDivAnimPropsLooping), sequencing);
    m_pSweeping = new QRadioButton(Text(res::kIdsDivAnimPropsSweeping), sequencing);
    SetControlId(m_pLooping, 63002);
    SetControlId(m_pSweeping, 63003);
    auto* sequencingLayout = new QVBoxLayout(sequencing);
    sequencingLayout->addWidget(m_pLooping);
    sequencingLayout->addWidget(m_pSweeping);

    auto* rate = new QGroupBox(Text(res::kIdsDivAnimPropsFrameRate), this);
    m_pRate = new QLineEdit(rate);
    m_pUp = new QPushButton(QStringLiteral("+"), rate);
    m_pDown = new QPushButton(QStringLiteral("-"), rate);
    SetControlId(m_pRate, 63007);
    SetControlId(m_pUp, 63004);
    auto* rateLayout = new QHBoxLayout(rate);
    rateLayout->addWidget(m_pRate);
    rateLayout->addWidget(m_pDown);
    rateLayout->addWidget(m_pUp);
    rateLayout->addWidget(new QLabel(Text(res::kIdsDivAnimPropsFps), rate));

    m_pSingleLap = new QCheckBox(Text(res::kIdsDivAnimPropsSingleLap), this);
    SetControlId(m_pSingleLap, 63011);
    m_pDefaults = new QPushButton(Text(res::kIdsDivAnimPropsDefaults), this);
    SetControlId(m_pDefaults, 63008);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(sequencing, 0, 0);
    layout->addWidget(rate, 0, 1);
    layout->addWidget(m_pSingleLap, 1, 0);
    layout->addWidget(m_pDefaults, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);

    connect(buttons, &QDialogButtonBox::accepted, this, &StackAnimProps::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &StackAnimProps::reject);
    connect(m_pDefaults, &QPushButton::clicked, this, &StackAnimProps::OnSetDefaults);
    connect(m_pUp, &QPushButton::clicked, this, [this] { StepRate(1); });
    connect(m_pDown, &QPushButton::clicked, this, [this] { StepRate(-1); });
    Fill();
}

void StackAnimProps::Fill() {
    (g_StackAnimSweep == 1 ? m_pSweeping : m_pLooping)->setChecked(true);
    m_pSingleLap->setChecked(g_StackAnimSingleLap != 0);
    // The rate is shown as a whole number; lround rounds halves away from zero, so 12.5 shows as
    // 13.
    m_pRate->setText(QString::number(static_cast<int>(std::lround(g_StackAnimFrameRate))));
}

void StackAnimProps::StepRate(int step) {
    // Text is read as atof reads it, so text that is not a number counts as 0: '7.6' plus 1 gives
    // 9, and 'abc' minus 1 is clamped to 1.
    const int now = static_cast<int>(std::lround(std::atof(m_pRate->text().toStdString().c_str())));
    const int next =
        std::clamp(now + step, static_cast<int>(kLowestRate), static_cast<int>(kHighestRate));
    m_pRate->setText(QString::number(next));
}

void StackAnimProps::accept() {
    // Surrounding whitespace is trimmed, so a blank field counts as empty.
    const std::string text = m_pRate->text().trimmed().toStdString();
    if (text.empty()) {
        platform::ShowMessageBox(DIVLoadString(res::kIdsDivAnimPropsNoRate));
        return;
    }
    // Read as the C library reads a decimal number: what is not a number counts as 0.
    const double value = std::atof(text.c_str());
    // The negated test also refuses NaN. '12fps' reads as 12 and passes; '0.5', '46' and 'abc' are
    // refused.
    if (!(value >= kLowestRate && value <= kHighestRate)) {
        const std::string lowest = QString::asprintf("%.1f", kLowestRate).toStdString();
        const std::string highest = QString::asprintf("%.1f", kHighestRate).toStdString();
        platform::ShowMessageBox(
            DIVFormatString(res::kIdsDivAnimPropsRateRange, {lowest.c_str(), highest.c_str()}));
        return;
    }
    // The globals are written only after the rate passes, so a refused OK changes nothing.
    g_StackAnimSweep = m_pSweeping->isChecked() ? 1 : 0;
    g_StackAnimSingleLap = m_pSingleLap->isChecked() ? 1 : 0;
    g_StackAnimFrameRate = value;
    QDialog::accept();
}

void StackAnimProps::OnSetDefaults() {
    g_StackAnimFrameRate = 1.0;
    g_StackAnimSweep = 0;
    g_StackAnimSingleLap = 0;
    // Fill redraws every control from the globals, discarding edits not yet accepted.
    Fill();
}

int DIVShowStackAnimProps(QWidget* parent) {
    // The dialog exists only for this modal run and is destroyed on return.
    StackAnimProps dialog(parent);
    return RunModalDialog(dialog);
}
