/*
 * Builds the modal customise dialog around a working copy of the bars. The constructor copies
 * current into m_layout and gives it to the Commands and Keyboard pages. It builds the Options
 * page itself, whose check boxes write into m_layout.options as soon as they toggle. OK and Cancel
 * only accept or reject; the caller then reads Layout().
 */
#include "CCustomizeSheet.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/frame/customize/CustomizeCommandsPage.h"
#include "app/frame/customize/CustomizeKeyboardPage.h"

CCustomizeSheet::CCustomizeSheet(const CustomizeCatalog& catalog, const CommandBarsLayout& current,
                                 QWidget* parent)
    : QDialog(parent), m_layout(current) {
    setWindowTitle("Customize");
    setModal(true);
    m_pPages = new QTabWidget(this);
    m_pPages->addTab(new CustomizeCommandsPage(catalog, m_layout, m_pPages), "&Commands");
    m_pPages->addTab(new CustomizeKeyboardPage(catalog, m_layout, m_pPages), "&Keyboard");
    // MakeOptionsPage parents its page on m_pPages, so it must run after m_pPages is created.
    m_pPages->addTab(MakeOptionsPage(), "&Options");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pPages, 1);
    layout->addWidget(buttons);
}

QWidget* CCustomizeSheet::MakeOptionsPage() {
    auto* page = new QWidget(m_pPages);
    auto* layout = new QVBoxLayout(page);
    // Each switch is named by a pointer to a BarOptions member, so one lambda both seeds the box
    // from m_layout and writes every toggle back to that same field.
    auto option = [&](const char* text, const char* name, bool BarOptions::*field) {
        auto* box = new QCheckBox(text, page);
        box->setObjectName(name);
        box->setChecked(m_layout.options.*field);
        connect(box, &QCheckBox::toggled, this,
                [this, field](bool on) { m_layout.options.*field = on; });
        layout->addWidget(box);
        return box;
    };
    option("&Large icons", "LargeIcons", &BarOptions::largeIcons);
    QCheckBox* tips = option("Show Screen&Tips on toolbars", "ScreenTips", &BarOptions::screenTips);
    QCheckBox* keys = option("Show shortcut &keys in ScreenTips", "ShortcutsInTips",
                             &BarOptions::shortcutsInTips);
    // The key switch can be used only while tips are on; disabling it keeps its checked state and
    // its value in m_layout.
    keys->setEnabled(tips->isChecked());
    connect(tips, &QCheckBox::toggled, keys, &QCheckBox::setEnabled);
    layout->addStretch(1);
    return page;
}
