// The customise sheet's keyboard page: a category of commands, its commands, the keys of the
// chosen command, and a box that takes a new key. A key another command holds moves to the
// chosen one (the page names the holder first); the keys that page the images and pick the
// mouse tools are refused. It edits the sheet's layout in place. User-interface thread only.
#pragma once

#include <QWidget>

#include "app/frame/customize/CustomizeCatalog.h"

class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QListWidget;
class QPushButton;

class CustomizeKeyboardPage : public QWidget {
    Q_OBJECT
public:
    // catalog and layout outlive the page.
    CustomizeKeyboardPage(const CustomizeCatalog& catalog, CommandBarsLayout& layout,
                          QWidget* parent = nullptr);

protected:
    // The box tells of a key only once typing has paused; the page shows its holder at once.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowCategory();
    void ShowCommand();
    void ShowNewKey();
    void Assign();
    void Remove();
    void ResetAll();
    UINT CurrentCommand() const;
    QKeySequence NewKey() const;

    const CustomizeCatalog& m_catalog;
    CommandBarsLayout& m_layout;
    std::vector<CommandCategory> m_categories;
    QComboBox* m_pCategory;
    QListWidget* m_pCommands;
    QListWidget* m_pKeys;
    QKeySequenceEdit* m_pNewKey;
    QLabel* m_pAssignedTo;
    QLabel* m_pDescription;
    QPushButton* m_pAssign;
    QPushButton* m_pRemove;
};
