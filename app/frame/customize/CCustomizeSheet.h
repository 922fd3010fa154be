// CCustomizeSheet: the main window's modal customise sheet. Its pages edit one copy of the
// window's command bars: "Commands" (what the toolbar and the menus hold), "Keyboard" (the
// keys of the commands) and "Options" (toolbar picture size and tips). OK keeps the copy for
// the caller, Cancel drops it. User-interface thread only.
#pragma once

#include <QDialog>

#include "app/frame/customize/CustomizeCatalog.h"

class QTabWidget;

class CCustomizeSheet : public QDialog {
    Q_OBJECT
public:
    // catalog outlives the sheet; current is what the window shows now.
    CCustomizeSheet(const CustomizeCatalog& catalog, const CommandBarsLayout& current,
                    QWidget* parent = nullptr);

    // The bars as the pages left them.
    const CommandBarsLayout& Layout() const { return m_layout; }
    QTabWidget* Pages() const { return m_pPages; }

private:
    QWidget* MakeOptionsPage();

    CommandBarsLayout m_layout;
    QTabWidget* m_pPages;
};
