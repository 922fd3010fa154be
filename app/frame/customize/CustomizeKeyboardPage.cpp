/*
 * Builds the keyboard page, which edits the layout's key table in place. The category combo fills
 * the command list, and the selected command fills its keys list through ShowCommand. ShowNewKey
 * checks the typed key against the reserved keys and its present owner. Assign, Remove and Reset
 * All change m_layout.keys and then redraw through ShowCommand, which disables Remove until a key
 * row is picked.
 */
#include "CustomizeKeyboardPage.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "app/frame/customize/PageParts.h"

namespace {

// Shown both for a reserved key typed into the box and when AssignKey refuses a key.
constexpr const char* kReservedText =
    "This key pages the images or picks a mouse tool; choose another.";

} // namespace

CustomizeKeyboardPage::CustomizeKeyboardPage(const CustomizeCatalog& catalog,
                                             CommandBarsLayout& layout, QWidget* parent)
    : QWidget(parent), m_catalog(catalog), m_layout(layout),
      m_categories(CommandCategories(catalog)) {
    m_pCategory = new QComboBox(this);
    m_pCategory->setObjectName("KeyCategory");
    for (const CommandCategory& category : m_categories) {
        m_pCategory->addItem(category.name);
    }
    m_pCommands = MakeCommandList("KeyCommands", this);
    m_pKeys = new QListWidget(this);
    m_pKeys->setObjectName("CurrentKeys");
    m_pNewKey = new QKeySequenceEdit(this);
    m_pNewKey->setObjectName("NewKey");
    m_pAssignedTo = new QLabel(this);
    m_pAssignedTo->setObjectName("AssignedTo");
    m_pAssignedTo->setWordWrap(true);
    m_pDescription = new QLabel(this);
    m_pDescription->setObjectName("KeyDescription");
    m_pDescription->setWordWrap(true);
    m_pAssign = MakePageButton("&Assign", "Assign", this);
    m_pRemove = MakePageButton("&Remove", "RemoveKey", this);
    auto* reset = MakePageButton("Reset A&ll", "ResetKeys", this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Category:", this), 0, 0);
    grid->addWidget(m_pCategory, 1, 0);
    grid->addWidget(new QLabel("Commands:", this), 2, 0);
    grid->addWidget(m_pCommands, 3, 0, 5, 1);
    grid->addWidget(new QLabel("Current Keys:", this), 0, 1);
    grid->addWidget(m_pKeys, 1, 1, 3, 1);
    grid->addWidget(m_pRemove, 1, 2);
    grid->addWidget(new QLabel("Press new shortcut key:", this), 4, 1);
    grid->addWidget(m_pNewKey, 5, 1);
    grid->addWidget(m_pAssign, 5, 2);
    grid->addWidget(m_pAssignedTo, 6, 1, 1, 2);
    grid->addWidget(reset, 7, 2);
    grid->addWidget(new QLabel("Description:", this), 8, 0);
    grid->addWidget(m_pDescription, 9, 0, 1, 3);
    grid->setRowStretch(3, 1);

    connect(m_pCategory, &QComboBox::currentIndexChanged, this,
            &CustomizeKeyboardPage::ShowCategory);
    connect(m_pCommands, &QListWidget::currentRowChanged, this,
            &CustomizeKeyboardPage::ShowCommand);
    connect(m_pKeys, &QListWidget::currentRowChanged, this,
            [this](int row) { m_pRemove->setEnabled(row >= 0); });
    connect(m_pNewKey, &QKeySequenceEdit::keySequenceChanged, this,
            &CustomizeKeyboardPage::ShowNewKey);
    m_pNewKey->installEventFilter(this);
    connect(m_pAssign, &QPushButton::clicked, this, &CustomizeKeyboardPage::Assign);
    connect(m_pRemove, &QPushButton::clicked, this, &CustomizeKeyboardPage::Remove);
    connect(reset, &QPushButton::clicked, this, &CustomizeKeyboardPage::ResetAll);
    // The first addItem set index 0 before the signal was connected, so the first fill is done by
    // hand.
    ShowCategory();
}

// Always returns false, so the box still receives every key event.
bool CustomizeKeyboardPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pNewKey && event->type() == QEvent::KeyRelease) {
        // The press before it has been taken into the box's sequence.
        ShowNewKey();
    }
    return false;
}

// 0 stands for no command selected; ShowNewKey and Assign both test for it.
UINT CustomizeKeyboardPage::CurrentCommand() const {
    const QListWidgetItem* item = m_pCommands->currentItem();
    return item ? item->data(Qt::UserRole).toUInt() : 0;
}

// Keeps only the first key typed: a sequence of Ctrl+K then Ctrl+D becomes Ctrl+K.
QKeySequence CustomizeKeyboardPage::NewKey() const {
    const QKeySequence typed = m_pNewKey->keySequence();
    return typed.isEmpty() ? QKeySequence() : QKeySequence(typed[0]);
}

// ShowCommand also runs directly, so the page is redrawn even when the current row does not
// change, as with an empty category.
void CustomizeKeyboardPage::ShowCategory() {
    m_pCommands->clear();
    const int index = m_pCategory->currentIndex();
    if (index >= 0 && index < static_cast<int>(m_categories.size())) {
        for (UINT id : m_categories[static_cast<std::size_t>(index)].commands) {
            // Assumes every id in a category is found in the catalog.
            AddCommandItem(m_pCommands, *m_catalog.Find(id));
        }
    }
    m_pCommands->setCurrentRow(0);
    ShowCommand();
}

// Each key row shows native text but stores the portable text, which Remove parses back.
void CustomizeKeyboardPage::ShowCommand() {
    m_pKeys->clear();
    const UINT id = CurrentCommand();
    if (const auto it = m_layout.keys.find(id); it != m_layout.keys.end()) {
        for (const QKeySequence& key : it->second) {
            auto* item = new QListWidgetItem(key.toString(QKeySequence::NativeText), m_pKeys);
            item->setData(Qt::UserRole, key.toString(QKeySequence::PortableText));
        }
    }
    const CustomizeCommand* command = m_catalog.Find(id);
    m_pDescription->setText(command ? command->description : QString());
    m_pRemove->setEnabled(false);
    ShowNewKey();
}

// The Assign button is on for a selected command whose key is not reserved, an empty key included;
// Assign itself ignores an empty key.
void CustomizeKeyboardPage::ShowNewKey() {
    const QKeySequence key = NewKey();
    if (key.isEmpty()) {
        m_pAssignedTo->clear();
    } else if (IsReservedKey(key)) {
        m_pAssignedTo->setText(kReservedText);
    } else if (const UINT owner = KeyOwner(m_layout.keys, key)) {
        m_pAssignedTo->setText("Assigned to: " + m_catalog.NameOf(owner));
    } else {
        m_pAssignedTo->setText("Assigned to: [Unassigned]");
    }
    m_pAssign->setEnabled(CurrentCommand() != 0 && !IsReservedKey(key));
}

// A refused key keeps the typed key and shows the reserved text. Otherwise the box is cleared and
// the keys are redrawn, and a key moved from another command names that command in place of the
// text ShowCommand set.
void CustomizeKeyboardPage::Assign() {
    const UINT id = CurrentCommand();
    const QKeySequence key = NewKey();
    if (id == 0 || key.isEmpty()) {
        return;
    }
    const KeyAssignment result = AssignKey(m_layout.keys, id, key);
    if (result.outcome == KeyAssignment::Outcome::Refused) {
        m_pAssignedTo->setText(kReservedText);
        return;
    }
    m_pNewKey->clear();
    ShowCommand();
    if (result.outcome == KeyAssignment::Outcome::Moved) {
        m_pAssignedTo->setText("Moved from: " + m_catalog.NameOf(result.previousOwner));
    }
}

// Removes the selected key from the current command, parsed from the portable text stored in the
// row.
void CustomizeKeyboardPage::Remove() {
    const QListWidgetItem* item = m_pKeys->currentItem();
    if (!item) {
        return;
    }
    RemoveKey(
        m_layout.keys, CurrentCommand(),
        QKeySequence::fromString(item->data(Qt::UserRole).toString(), QKeySequence::PortableText));
    ShowCommand();
}

// Restores the catalog's default keys for every command, not only the one shown.
void CustomizeKeyboardPage::ResetAll() {
    m_layout.keys = m_catalog.defaults.keys;
    ShowCommand();
}
