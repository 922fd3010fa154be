/*
 * Builds the commands page and keeps its widgets in step with the sheet's layout, which it edits
 * in place. The left list picks a category and fills the middle list of candidates; the combo
 * picks a bar from ListBars, and the right list shows that bar's entries. Add, Add Separator,
 * Remove, Move Up and Down, the menu name box and Reset change the layout's BarItems directly.
 * They then call ShowBars when the set or names of bars may change, and ShowItems, which refills
 * the entries and refreshes the buttons and description through ShowSelectedItem and
 * ShowCandidate. m_bars holds the BarPath of each combo row, in the same order.
 */
#include "CustomizeCommandsPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

#include "app/frame/customize/PageParts.h"
#include "res/StringTable.h"

namespace {

// A resource string by id; an id with no string gives an empty text.
QString Text(unsigned id) {
    return QString::fromStdString(res::FindString(id).value_or(""));
}

// Appends the popups in items depth-first, each popup before the popups nested in it, so a bar
// holding File (with Recent inside) and Edit gives File, Recent, Edit. Items that are not popups
// are skipped without looking at their children.
void CollectMenus(const BarItems& items, BarItems& out) {
    for (const BarItem& item : items) {
        if (item.kind == BarItem::Kind::Popup) {
            out.push_back(item);
            CollectMenus(item.items, out);
        }
    }
}

// How many levels of popups item is: 0 for a command or separator.
int Depth(const BarItem& item) {
    // Example: a popup holding a popup that holds a command is 2, because the inner popup gets 0
    // from its command and adds 1, and the outer popup adds 1 to that.
    int inner = 0;
    for (const BarItem& child : item.items) {
        inner = std::max(inner, Depth(child));
    }
    return item.kind == BarItem::Kind::Popup ? inner + 1 : 0;
}

// A command's description, with a note when the bar holds the command already.
QString DescriptionText(const QString& description, bool held) {
    // The note is appended when the candidate command is already on the current bar.
    const QString note = "Already on this bar.";
    if (!held) {
        return description;
    }
    // With no description the note stands alone, not after an empty first line.
    return description.isEmpty() ? note : description + '\n' + note;
}

// A wrapped text as tall as the tallest of the texts it may show, so that the controls beside it
// stay in place whichever it shows, an empty one too.
class DescriptionLabel : public QLabel {
public:
    // texts holds every text setText may later be given, so that heightForWidth can measure them
    // all.
    DescriptionLabel(QStringList texts, QWidget* parent)
        : QLabel(parent), m_texts(std::move(texts)) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    // Wraps each text to the width left inside the contents margins and the label's margin on both
    // sides, keeps the tallest, and adds those margins back. The QLabel's own answer wins if it is
    // larger, so the text actually shown is never cut off.
    int heightForWidth(int width) const override {
        const QMargins margins = contentsMargins();
        const int frame = 2 * margin();
        // The floor of 1 keeps the measuring rectangle valid when the label is narrower than its
        // margins.
        const QRect room(0, 0, std::max(width - margins.left() - margins.right() - frame, 1),
                         QWIDGETSIZE_MAX);
        int tallest = 0;
        for (const QString& text : m_texts) {
            tallest = std::max(tallest,
                               fontMetrics().boundingRect(room, Qt::TextWordWrap, text).height());
        }
        return std::max(QLabel::heightForWidth(width),
                        tallest + margins.top() + margins.bottom() + frame);
    }

private:
    QStringList m_texts;
};

} // namespace

CustomizeCommandsPage::CustomizeCommandsPage(const CustomizeCatalog& catalog,
                                             CommandBarsLayout& layout, QWidget* parent)
    : QWidget(parent), m_catalog(catalog), m_layout(layout) {
    // Each catalog category becomes a Commands category, and its ids are moved into it. The two
    // special categories always come after these, so a row of the categories list is also an index
    // into m_categories.
    for (CommandCategory& category : CommandCategories(catalog)) {
        m_categories.push_back(
            {category.name, CategoryKind::Commands, std::move(category.commands)});
    }
    m_categories.push_back({Text(res::kIdsCustomizeBuiltInMenus), CategoryKind::BuiltInMenus, {}});
    m_categories.push_back({Text(res::kIdsCustomizeNewMenu), CategoryKind::NewMenu, {}});
    // Built-in menus come from the catalog's defaults, not the layout, so the list stays the same
    // however the bars are edited; ShowCategory stores each one's index in its row.
    CollectMenus(catalog.defaults.menuBar, m_builtInMenus);

    m_pCategories = new QListWidget(this);
    m_pCategories->setObjectName("Categories");
    for (const Category& category : m_categories) {
        m_pCategories->addItem(category.name);
    }
    m_pCommands = MakeCommandList("Commands", this);
    // Each command is measured with the note appended, the longest form its description can take,
    // so the label is tall enough for any candidate.
    QStringList descriptions;
    for (const CustomizeCommand& command : catalog.commands) {
        descriptions.push_back(DescriptionText(command.description, true));
    }
    m_pDescription = new DescriptionLabel(descriptions, this);
    m_pDescription->setObjectName("Description");
    m_pBar = new QComboBox(this);
    m_pBar->setObjectName("Bar");
    m_pItems = MakeCommandList("BarItems", this);
    m_pAdd = MakePageButton("&Add", "Add", this);
    m_pAddSeparator = MakePageButton("Add &Separator", "AddSeparator", this);
    m_pRemove = MakePageButton("&Remove", "Remove", this);
    m_pUp = MakePageButton("Move &Up", "MoveUp", this);
    m_pDown = MakePageButton("Move &Down", "MoveDown", this);
    auto* reset = MakePageButton("R&eset", "ResetBars", this);
    m_pMenuName = new QLineEdit(this);
    m_pMenuName->setObjectName("MenuName");

    // There are three columns. Categories and candidates span rows 1 to 4, and the bar column
    // stacks the combo, the entries (the only stretching row), the buttons and the menu name; the
    // description spans the full width below them.
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Categories:", this), 0, 0);
    grid->addWidget(new QLabel("Commands:", this), 0, 1);
    grid->addWidget(new QLabel("Bar:", this), 0, 2);
    grid->addWidget(m_pCategories, 1, 0, 4, 1);
    grid->addWidget(m_pCommands, 1, 1, 4, 1);
    grid->addWidget(m_pBar, 1, 2);
    grid->addWidget(m_pItems, 2, 2);
    auto* buttons = new QGridLayout;
    buttons->addWidget(m_pAdd, 0, 0);
    buttons->addWidget(m_pAddSeparator, 0, 1);
    buttons->addWidget(m_pRemove, 0, 2);
    buttons->addWidget(m_pUp, 1, 0);
    buttons->addWidget(m_pDown, 1, 1);
    buttons->addWidget(reset, 1, 2);
    grid->addLayout(buttons, 3, 2);
    auto* name = new QHBoxLayout;
    name->addWidget(new QLabel("Menu name:", this));
    name->addWidget(m_pMenuName, 1);
    grid->addLayout(name, 4, 2);
    grid->addWidget(m_pDescription, 5, 0, 1, 3);
    grid->setRowStretch(2, 1);

    connect(m_pCategories, &QListWidget::currentRowChanged, this,
            &CustomizeCommandsPage::ShowCategory);
    connect(m_pCommands, &QListWidget::currentRowChanged, this,
            &CustomizeCommandsPage::ShowCandidate);
    // A newly chosen bar shows its entries with none selected.
    connect(m_pBar, &QComboBox::currentIndexChanged, this, [this] { ShowItems(-1); });
    connect(m_pItems, &QListWidget::currentRowChanged, this,
            &CustomizeCommandsPage::ShowSelectedItem);
    connect(m_pAdd, &QPushButton::clicked, this, &CustomizeCommandsPage::AddSelected);
    connect(m_pAddSeparator, &QPushButton::clicked, this, [this] { Add(BarItem::Separator()); });
    connect(m_pRemove, &QPushButton::clicked, this, &CustomizeCommandsPage::Remove);
    connect(m_pUp, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(m_pDown, &QPushButton::clicked, this, [this] { Move(1); });
    connect(m_pMenuName, &QLineEdit::editingFinished, this, &CustomizeCommandsPage::Rename);
    connect(reset, &QPushButton::clicked, this, &CustomizeCommandsPage::Reset);

    // Selecting the first category fills the candidates through ShowCategory. Then the bar path
    // {true, no popups} is shown, the same path CurrentBar falls back to.
    m_pCategories->setCurrentRow(0);
    ShowBars(BarPath{true, {}});
    ShowItems(-1);
}

// Refills the candidates for the chosen category and selects the first row, which runs
// ShowCandidate through currentRowChanged. Command rows carry command ids, built-in menu rows
// carry indexes into m_builtInMenus, and the new-menu category has one row; Candidate reads these
// back according to the same category kind.
void CustomizeCommandsPage::ShowCategory() {
    m_pCommands->clear();
    const int row = m_pCategories->currentRow();
    if (row < 0 || row >= static_cast<int>(m_categories.size())) {
        return;
    }
    const Category& category = m_categories[static_cast<std::size_t>(row)];
    switch (category.kind) {
    case CategoryKind::Commands:
        for (UINT id : category.commands) {
            // Assumes every id in a category is found in the catalog.
            AddCommandItem(m_pCommands, *m_catalog.Find(id));
        }
        break;
    case CategoryKind::BuiltInMenus:
        for (std::size_t i = 0; i < m_builtInMenus.size(); ++i) {
            auto* item = new QListWidgetItem(PlainTitle(m_builtInMenus[i].text), m_pCommands);
            item->setData(Qt::UserRole, static_cast<int>(i));
        }
        break;
    case CategoryKind::NewMenu:
        m_pCommands->addItem(NewMenuTitle());
        break;
    }
    m_pCommands->setCurrentRow(0);
}

// Only a command candidate has a description and can be held already. Menus and new menus are not
// held here, though Add may still refuse them for depth.
void CustomizeCommandsPage::ShowCandidate() {
    BarItem item;
    const CustomizeCommand* command = nullptr;
    if (Candidate(item) && item.kind == BarItem::Kind::Command) {
        command = m_catalog.Find(item.id);
    }
    // A bar shows a command once: a second copy on the same bar is refused.
    const BarItems* items = CurrentItems();
    const bool held = command && items && HoldsCommand(*items, item.id);
    m_pDescription->setText(DescriptionText(command ? command->description : QString(), held));
    // Add needs a candidate row and is off for a command already on the current bar.
    m_pAdd->setEnabled(m_pCommands->currentRow() >= 0 && !held);
}

// Gives a fresh command entry, a copy of a default built-in menu with everything under it, or a
// popup titled for a new menu, according to the category kind.
bool CustomizeCommandsPage::Candidate(BarItem& item) const {
    const int category = m_pCategories->currentRow();
    const QListWidgetItem* chosen = m_pCommands->currentItem();
    if (category < 0 || !chosen) {
        return false;
    }
    switch (m_categories[static_cast<std::size_t>(category)].kind) {
    case CategoryKind::Commands:
        item = BarItem::Command(chosen->data(Qt::UserRole).toUInt());
        return true;
    case CategoryKind::BuiltInMenus:
        // The row's data is the index ShowCategory stored.
        item = m_builtInMenus[chosen->data(Qt::UserRole).toUInt()];
        return true;
    case CategoryKind::NewMenu:
        item = BarItem::Popup(NewMenuTitle());
        return true;
    }
    return false;
}

// Signals are blocked so that clearing and refilling the combo does not run ShowItems for each
// change; callers run ShowItems themselves afterwards.
void CustomizeCommandsPage::ShowBars(const BarPath& path) {
    const QSignalBlocker block(m_pBar);
    m_pBar->clear();
    m_bars.clear();
    int current = 0;
    for (const auto& [barPath, name] : ListBars(m_layout)) {
        // Example: if path is the third bar listed, m_bars holds two paths when it is met, so
        // current becomes 2.
        if (barPath == path) {
            current = static_cast<int>(m_bars.size());
        }
        m_bars.push_back(barPath);
        m_pBar->addItem(name);
    }
    m_pBar->setCurrentIndex(current);
}

// Falls back to the path {true, no popups} when the combo has no valid row.
BarPath CustomizeCommandsPage::CurrentBar() const {
    const int index = m_pBar->currentIndex();
    return index >= 0 && index < static_cast<int>(m_bars.size())
               ? m_bars[static_cast<std::size_t>(index)]
               : BarPath{true, {}};
}

// Points into the layout itself, so changes through it edit the layout; callers check for null.
BarItems* CustomizeCommandsPage::CurrentItems() {
    return FindBar(m_layout, CurrentBar());
}

QString CustomizeCommandsPage::ItemText(const BarItem& item) const {
    switch (item.kind) {
    case BarItem::Kind::Command:
        return m_catalog.NameOf(item.id);
    case BarItem::Kind::Separator:
        return "----------";
    case BarItem::Kind::Popup:
        // The trailing marker sets a menu apart from a command in the list.
        return PlainTitle(item.text) + "  >";
    }
    return QString();
}

// Rebuilds the entry list with signals blocked and then selects row select (-1 for none). The
// blocked list sends no currentRowChanged, so the buttons are refreshed by hand. ShowCandidate is
// rerun because whether the candidate is held depends on this bar.
void CustomizeCommandsPage::ShowItems(int select) {
    const QSignalBlocker block(m_pItems);
    m_pItems->clear();
    if (const BarItems* items = CurrentItems()) {
        for (const BarItem& item : *items) {
            const CustomizeCommand* command =
                item.kind == BarItem::Kind::Command ? m_catalog.Find(item.id) : nullptr;
            // Only commands get an icon; separators and menus have none.
            m_pItems->addItem(
                new QListWidgetItem(command ? command->icon : QIcon(), ItemText(item)));
        }
    }
    m_pItems->setCurrentRow(select);
    ShowSelectedItem();
    ShowCandidate();
}

// Remove is enabled for any selected entry, Up unless the entry is first, Down unless it is last.
// The name box is enabled only for a popup and shows its title. Example: with three entries and
// row 2 selected, Remove and Up are on and Down is off, since 3 < 3 fails.
void CustomizeCommandsPage::ShowSelectedItem() {
    const BarItems* items = CurrentItems();
    const int row = m_pItems->currentRow();
    const int count = items ? static_cast<int>(items->size()) : 0;
    const bool selected = row >= 0 && row < count;
    m_pRemove->setEnabled(selected);
    m_pUp->setEnabled(selected && row > 0);
    m_pDown->setEnabled(selected && row + 1 < count);
    const bool popup =
        selected && (*items)[static_cast<std::size_t>(row)].kind == BarItem::Kind::Popup;
    m_pMenuName->setEnabled(popup);
    m_pMenuName->setText(popup ? (*items)[static_cast<std::size_t>(row)].text : QString());
}

// Does nothing when no candidate is selected.
void CustomizeCommandsPage::AddSelected() {
    BarItem item;
    if (Candidate(item)) {
        Add(std::move(item));
    }
}

// Refuses quietly when there is no bar, when the bar's popup depth plus the item's depth passes
// kMaxBarDepth, or when the command is already on the bar. Example: a popup holding a popup (depth
// 2) added inside one menu (path depth 1) gives 3.
void CustomizeCommandsPage::Add(BarItem item) {
    const BarPath path = CurrentBar();
    BarItems* items = FindBar(m_layout, path);
    // The new entry's popups may not nest deeper than the bars allow.
    if (!items || static_cast<int>(path.popups.size()) + Depth(item) > kMaxBarDepth ||
        (item.kind == BarItem::Kind::Command && HoldsCommand(*items, item.id))) {
        return;
    }
    const int row = m_pItems->currentRow();
    // The item goes after the selected entry, or at the end when none is selected. Example: with
    // four entries, row 1 selected gives at 2, and no selection gives at 4.
    const int at = row >= 0 && row < static_cast<int>(items->size())
                       ? row + 1
                       : static_cast<int>(items->size());
    const bool popup = item.kind == BarItem::Kind::Popup;
    items->insert(items->begin() + at, std::move(item));
    // A new popup adds a bar, so the combo is rebuilt with the current bar still selected.
    if (popup) {
        ShowBars(path);
    }
    ShowItems(at);
}

// Selects the entry that took the removed one's place, or the new last entry. Removing the only
// entry gives min(0, -1) = -1, so nothing is selected. Removing a popup rebuilds the combo, since
// its bars are gone.
void CustomizeCommandsPage::Remove() {
    const BarPath path = CurrentBar();
    BarItems* items = FindBar(m_layout, path);
    const int row = m_pItems->currentRow();
    if (!items || row < 0 || row >= static_cast<int>(items->size())) {
        return;
    }
    const bool popup = (*items)[static_cast<std::size_t>(row)].kind == BarItem::Kind::Popup;
    items->erase(items->begin() + row);
    if (popup) {
        ShowBars(path);
    }
    ShowItems(std::min(row, static_cast<int>(items->size()) - 1));
}

void CustomizeCommandsPage::Move(int step) {
    const BarPath path = CurrentBar();
    BarItems* items = FindBar(m_layout, path);
    const int row = m_pItems->currentRow();
    const int to = row + step;
    // Moving the first entry up or the last one down does nothing, as do the disabled buttons.
    if (!items || row < 0 || to < 0 || to >= static_cast<int>(items->size())) {
        return;
    }
    std::swap((*items)[static_cast<std::size_t>(row)], (*items)[static_cast<std::size_t>(to)]);
    // The combo is rebuilt after every move, popup or not, and keeps the current bar.
    ShowBars(path);
    ShowItems(to);
}

// Runs when editing in the name box finishes. An empty or unchanged trimmed text puts the popup's
// title back in the box and changes nothing. A new title rebuilds the combo from the layout and
// reselects the same row.
void CustomizeCommandsPage::Rename() {
    const BarPath path = CurrentBar();
    BarItems* items = FindBar(m_layout, path);
    const int row = m_pItems->currentRow();
    if (!items || row < 0 || row >= static_cast<int>(items->size()) ||
        (*items)[static_cast<std::size_t>(row)].kind != BarItem::Kind::Popup) {
        return;
    }
    const QString text = m_pMenuName->text().trimmed();
    BarItem& popup = (*items)[static_cast<std::size_t>(row)];
    if (text.isEmpty() || text == popup.text) {
        m_pMenuName->setText(popup.text);
        return;
    }
    popup.text = text;
    ShowBars(path);
    ShowItems(row);
}

// Puts the default menu bar and toolbar back; the layout's keys are left alone, since the keyboard
// page resets those. The bar path {true, no popups} is then shown with nothing selected.
void CustomizeCommandsPage::Reset() {
    m_layout.menuBar = m_catalog.defaults.menuBar;
    m_layout.toolbar = m_catalog.defaults.toolbar;
    ShowBars(BarPath{true, {}});
    ShowItems(-1);
}
