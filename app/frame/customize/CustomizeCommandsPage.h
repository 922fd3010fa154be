// The customise sheet's commands page: categories of commands (the main menu's menus, "All
// Commands", "Built-in Menus" and "New Menu") on the left, and on the right a bar (the toolbar,
// the menu bar or one of their menus) whose entries the user adds to, removes, moves and, for
// a menu, renames; a bar takes a command once, and Add is refused for a command the bar
// already holds. It edits the sheet's layout in place. User-interface thread only.
#pragma once

#include <QWidget>

#include "app/frame/customize/CustomizeCatalog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class CustomizeCommandsPage : public QWidget {
    Q_OBJECT
public:
    // catalog and layout outlive the page.
    CustomizeCommandsPage(const CustomizeCatalog& catalog, CommandBarsLayout& layout,
                          QWidget* parent = nullptr);

private:
    enum class CategoryKind { Commands, BuiltInMenus, NewMenu };
    struct Category {
        QString name;
        CategoryKind kind;
        std::vector<UINT> commands;
    };

    void ShowCategory();
    void ShowCandidate();
    // Fills the bar list and selects path (the first bar when path is gone).
    void ShowBars(const BarPath& path);
    void ShowItems(int select);
    void ShowSelectedItem();
    BarPath CurrentBar() const;
    BarItems* CurrentItems();
    // The entry the selected candidate makes; false when none is selected.
    bool Candidate(BarItem& item) const;
    void Add(BarItem item);
    void AddSelected();
    void Remove();
    void Move(int step);
    void Rename();
    void Reset();
    QString ItemText(const BarItem& item) const;

    const CustomizeCatalog& m_catalog;
    CommandBarsLayout& m_layout;
    std::vector<Category> m_categories;
    BarItems m_builtInMenus; // the main menu's menus, every level, as they are by default
    std::vector<BarPath> m_bars;
    QListWidget* m_pCategories;
    QListWidget* m_pCommands;
    QLabel* m_pDescription;
    QComboBox* m_pBar;
    QListWidget* m_pItems;
    QPushButton* m_pAdd;
    QPushButton* m_pAddSeparator;
    QPushButton* m_pRemove;
    QPushButton* m_pUp;
    QPushButton* m_pDown;
    QLineEdit* m_pMenuName;
};
