/*
 * Builds, stores, reads back and edits the command bars' layout. DefaultCommandBars turns the
 * registry's menu rows, toolbar ids and key table into a layout, and WriteCommandBars writes a
 * layout as XML. ReadCommandBars parses text into a capped tree of Node, then rebuilds each part
 * the text holds. The key functions keep one owner per key while the sheet edits keys, and FindBar
 * and ListBars let the pages address and name bars by BarPath.
 */
#include "CommandBarsLayout.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cstdlib>

#include "app/frame/FrameCommands.h"
#include "res/StringTable.h"

// An id missing from the string table gives an empty title.
QString NewMenuTitle() {
    return QString::fromStdString(res::FindString(res::kIdsCustomizeNewMenu).value_or(""));
}

BarItem BarItem::Command(UINT id) {
    BarItem item;
    item.id = id;
    return item;
}

BarItem BarItem::Separator() {
    BarItem item;
    item.kind = Kind::Separator;
    return item;
}

BarItem BarItem::Popup(const QString& text, std::vector<BarItem> items) {
    BarItem item;
    item.kind = Kind::Popup;
    item.text = text;
    item.items = std::move(items);
    return item;
}

CommandBarsLayout DefaultCommandBars() {
    CommandBarsLayout layout;
    // open is a stack of the bars being filled: a Popup row appends its item and pushes that
    // item's entries, and End pops back to the parent. The rows must nest, with each Popup closed
    // by one End; a parent is not appended to while a child is open, so the pointers stay valid.
    std::vector<BarItems*> open{&layout.menuBar};
    for (const MenuRow& row : MainMenuRows()) {
        switch (row.kind) {
        case MenuRow::Popup:
            open.back()->push_back(BarItem::Popup(QString::fromUtf8(row.text)));
            open.push_back(&open.back()->back().items);
            break;
        case MenuRow::End:
            open.pop_back();
            break;
        case MenuRow::Separator:
            open.back()->push_back(BarItem::Separator());
            break;
        case MenuRow::Item:
            open.back()->push_back(BarItem::Command(row.id));
            break;
        }
    }
    for (UINT id : MainToolbarIds()) {
        layout.toolbar.push_back(id == 0 ? BarItem::Separator() : BarItem::Command(id));
    }
    for (const AcceleratorRow& row : MainAccelerators()) {
        // Several rows of one id append in table order.
        layout.keys[row.id].append(QKeySequence(row.key));
    }
    return layout;
}

// --- Stored form ---------------------------------------------------------------------------

namespace {

// Recursive: a popup is written as <Popup><Text>&File</Text> followed by its entries, the shape
// ReadItems reads back.
void WriteItems(QXmlStreamWriter& out, const BarItems& items) {
    for (const BarItem& item : items) {
        switch (item.kind) {
        case BarItem::Kind::Command:
            out.writeTextElement("Command", QString::number(item.id));
            break;
        case BarItem::Kind::Separator:
            out.writeEmptyElement("Separator");
            break;
        case BarItem::Kind::Popup:
            out.writeStartElement("Popup");
            out.writeTextElement("Text", item.text);
            WriteItems(out, item.items);
            out.writeEndElement();
            break;
        }
    }
}

// An element of the stored document; values are the text of elements without children.
struct Node {
    QString name;
    QString text;
    std::vector<Node> children;
};

// Trace: ROOT's children are checked at depth 1, a bar's entries at 2, and a popup at nesting
// level k at 2 + k. The deepest popup ReadItems accepts (level 5) sits at 7, and its Text and
// entries at 8, still below 9.
constexpr int kMaxNodeDepth = kMaxBarDepth + 3; // ROOT, the bar, then the popups
// The cap counts elements across the whole document, whatever their kind.
constexpr int kMaxNodes = 4 * kMaxBarEntries;
// Characters kept per element; longer text is cut, not refused.
constexpr qsizetype kMaxText = 200;

// Reads the children of the element just started; elements past the depth or the count are
// passed over. False when the document cannot be read.
bool ReadChildren(QXmlStreamReader& reader, Node& node, int depth, int& count) {
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (depth >= kMaxNodeDepth || count >= kMaxNodes) {
                // skipCurrentElement consumes the element up to its end tag, so that end tag does
                // not close node early.
                reader.skipCurrentElement();
            } else {
                // count is shared by the whole recursion, so the cap applies to all elements, not
                // to each parent.
                ++count;
                node.children.push_back(Node{reader.name().toString(), {}, {}});
                if (!ReadChildren(reader, node.children.back(), depth + 1, count)) {
                    return false;
                }
            }
            break;
        case QXmlStreamReader::Characters:
            if (node.text.size() < kMaxText) {
                // A node's text also gathers the whitespace between its children; the readers trim
                // it.
                node.text += reader.text().left(kMaxText - node.text.size());
            }
            break;
        case QXmlStreamReader::EndElement:
            return true;
        default:
            break;
        }
    }
    return !reader.hasError();
}

bool ReadDocument(const QString& text, Node& root) {
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            // Only a document element named ROOT is read; any other makes ReadCommandBars fall
            // back to the defaults.
            if (reader.name() != QLatin1String("ROOT")) {
                return false;
            }
            int count = 0;
            root.name = "ROOT";
            if (!ReadChildren(reader, root, 1, count)) {
                return false;
            }
            // Whatever follows the document element must be well formed too.
            while (!reader.atEnd()) {
                reader.readNext();
            }
            return !reader.hasError();
        }
    }
    return false;
}

// The first child of that name; later ones are not looked at.
const Node* Child(const Node& node, const char* name) {
    for (const Node& child : node.children) {
        if (child.name == QLatin1String(name)) {
            return &child;
        }
    }
    return nullptr;
}

bool ReadId(const QString& text, UINT& id) {
    bool ok = false;
    id = text.trimmed().toUInt(&ok);
    // 0 is refused, because 0 stands for a separator among the toolbar ids and for no owner in
    // KeyOwner; text that is no unsigned number fails too.
    return ok && id != 0;
}

// entries is shared with the caller, so the menu bar, read first, uses the budget before the
// toolbar does. A command counts only when it is kept; a popup counts one entry, plus the entries
// inside it.
BarItems ReadItems(const Node& bar, const std::set<UINT>& placeable, int level, int& entries) {
    BarItems items;
    std::set<UINT> held; // a bar shows a command once
    for (const Node& node : bar.children) {
        if (entries >= kMaxBarEntries) {
            break;
        }
        UINT id = 0;
        // held belongs to this bar only, so a popup may repeat a command of its parent. A repeat
        // within the bar, an unplaceable id or a zero id is dropped without using an entry.
        if (node.name == QLatin1String("Command") && ReadId(node.text, id) &&
            placeable.contains(id) && held.insert(id).second) {
            items.push_back(BarItem::Command(id));
        } else if (node.name == QLatin1String("Separator")) {
            items.push_back(BarItem::Separator());
        } else if (node.name == QLatin1String("Popup") && level < kMaxBarDepth) {
            const Node* title = Child(node, "Text");
            QString text = title ? title->text.trimmed() : QString();
            if (text.isEmpty()) {
                // A missing or blank title becomes the new-menu title.
                text = NewMenuTitle();
            }
            ++entries;
            items.push_back(BarItem::Popup(text, ReadItems(node, placeable, level + 1, entries)));
            continue;
        } else {
            continue;
        }
        ++entries;
    }
    return items;
}

// A key of the stored form: one combination of a real key.
bool ReadKey(const QString& text, QKeySequence& key) {
    const QKeySequence read = QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
    // count() is the number of combinations: empty text gives 0 and "Ctrl+K, Ctrl+C" gives 2, and
    // both are refused.
    if (read.count() != 1) {
        return false;
    }
    key = read;
    return !IsReservedKey(key);
}

CommandKeys ReadKeys(const Node& keys, const std::set<UINT>& keyed) {
    // read starts empty, so a stored Keys part replaces every default key; a command the part does
    // not list has no keys.
    CommandKeys read;
    for (const Node& entry : keys.children) {
        const Node* idNode = Child(entry, "Id");
        UINT id = 0;
        if (entry.name != QLatin1String("Entry") || !idNode || !ReadId(idNode->text, id) ||
            !keyed.contains(id)) {
            continue;
        }
        for (const Node& keyNode : entry.children) {
            QKeySequence key;
            if (keyNode.name == QLatin1String("Key") && ReadKey(keyNode.text, key) &&
                KeyOwner(read, key) == 0) {
                read[id].append(key);
            }
        }
    }
    return read;
}

bool ReadSwitch(const Node& options, const char* name, bool fallback) {
    const Node* node = Child(options, name);
    // atoi makes "1" or "2" true, and "0", a negative number or a non-number false; a value that
    // is present but unreadable gives false, not the fallback.
    return node ? std::atoi(node->text.trimmed().toUtf8().constData()) > 0 : fallback;
}

} // namespace

QString WriteCommandBars(const CommandBarsLayout& layout) {
    QString text;
    QXmlStreamWriter out(&text);
    out.writeStartElement("ROOT");
    out.writeStartElement("MenuBar");
    WriteItems(out, layout.menuBar);
    out.writeEndElement();
    out.writeStartElement("Toolbar");
    WriteItems(out, layout.toolbar);
    out.writeEndElement();
    out.writeStartElement("Keys");
    // Entries are written in ascending id, the map's order; a command with an empty key list is
    // not written.
    for (const auto& [id, keys] : layout.keys) {
        if (keys.isEmpty()) {
            continue;
        }
        out.writeStartElement("Entry");
        out.writeTextElement("Id", QString::number(id));
        for (const QKeySequence& key : keys) {
            out.writeTextElement("Key", key.toString(QKeySequence::PortableText));
        }
        out.writeEndElement();
    }
    out.writeEndElement();
    out.writeStartElement("Options");
    out.writeTextElement("LargeIcons", layout.options.largeIcons ? "1" : "0");
    out.writeTextElement("ScreenTips", layout.options.screenTips ? "1" : "0");
    out.writeTextElement("ShortcutsInTips", layout.options.shortcutsInTips ? "1" : "0");
    out.writeEndElement();
    out.writeEndElement();
    return text;
}

CommandBarsLayout ReadCommandBars(const QString& text, const CommandBarsLayout& defaults,
                                  const std::set<UINT>& placeable, const std::set<UINT>& keyed) {
    Node root;
    // Unreadable text gives the defaults whole. Readable text replaces only the parts it holds,
    // each part wholly, so an empty <Toolbar/> leaves an empty toolbar.
    if (text.isEmpty() || !ReadDocument(text, root)) {
        return defaults;
    }
    CommandBarsLayout layout = defaults;
    int entries = 0;
    if (const Node* bar = Child(root, "MenuBar")) {
        layout.menuBar = ReadItems(*bar, placeable, 0, entries);
    }
    if (const Node* bar = Child(root, "Toolbar")) {
        layout.toolbar = ReadItems(*bar, placeable, 0, entries);
    }
    if (const Node* keys = Child(root, "Keys")) {
        layout.keys = ReadKeys(*keys, keyed);
    }
    if (const Node* options = Child(root, "Options")) {
        BarOptions& o = layout.options;
        o.largeIcons = ReadSwitch(*options, "LargeIcons", o.largeIcons);
        o.screenTips = ReadSwitch(*options, "ScreenTips", o.screenTips);
        o.shortcutsInTips = ReadSwitch(*options, "ShortcutsInTips", o.shortcutsInTips);
    }
    return layout;
}

// --- Keys ----------------------------------------------------------------------------------

bool IsReservedKey(const QKeySequence& key) {
    if (key.isEmpty()) {
        return true;
    }
    const QKeyCombination combination = key[0];
    switch (combination.key()) {
    case Qt::Key_unknown:
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        // Presses of a modifier alone are reserved whatever modifiers come with them.
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_W:
    case Qt::Key_Z:
    case Qt::Key_M:
    case Qt::Key_H:
        // These keys are reserved only when pressed alone; the keypad flag is masked off, so a
        // keypad arrow is reserved too, while Ctrl+W or Shift+Home is free.
        return (combination.keyboardModifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    default:
        return false;
    }
}

UINT KeyOwner(const CommandKeys& keys, const QKeySequence& key) {
    for (const auto& [id, list] : keys) {
        if (list.contains(key)) {
            return id;
        }
    }
    return 0;
}

KeyAssignment AssignKey(CommandKeys& keys, UINT id, const QKeySequence& key) {
    if (IsReservedKey(key)) {
        return {KeyAssignment::Outcome::Refused};
    }
    // Only the first combination is used from here on: "Ctrl+K, Ctrl+C" assigns Ctrl+K.
    const QKeySequence single(key[0]);
    const UINT owner = KeyOwner(keys, single);
    if (owner == id) {
        return {KeyAssignment::Outcome::Unchanged};
    }
    if (owner != 0) {
        // The key is taken from its old owner before the append, which may erase that owner's
        // entry. For example, Ctrl+P held by command 5 and given to command 7 leaves 5 without it
        // and reports Moved with previousOwner 5.
        RemoveKey(keys, owner, single);
    }
    keys[id].append(single);
    return owner != 0 ? KeyAssignment{KeyAssignment::Outcome::Moved, owner}
                      : KeyAssignment{KeyAssignment::Outcome::Assigned};
}

void RemoveKey(CommandKeys& keys, UINT id, const QKeySequence& key) {
    const auto it = keys.find(id);
    if (it == keys.end()) {
        return;
    }
    it->second.removeAll(key);
    // An emptied list is erased, so the map never keeps a command with zero keys.
    if (it->second.isEmpty()) {
        keys.erase(it);
    }
}

// --- Bars ----------------------------------------------------------------------------------

BarItems* FindBar(CommandBarsLayout& layout, const BarPath& path) {
    // Each index steps into a popup of the current bar; an index out of range or pointing at a
    // non-popup gives null, and an empty list gives the top bar itself. The pointer is valid only
    // until the vectors above it change.
    BarItems* bar = path.toolbar ? &layout.toolbar : &layout.menuBar;
    for (int index : path.popups) {
        if (index < 0 || index >= static_cast<int>(bar->size()) ||
            (*bar)[static_cast<std::size_t>(index)].kind != BarItem::Kind::Popup) {
            return nullptr;
        }
        bar = &(*bar)[static_cast<std::size_t>(index)].items;
    }
    return bar;
}

namespace {

void ListPopups(const BarItems& items, BarPath path, const QString& name,
                std::vector<std::pair<BarPath, QString>>& out) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind != BarItem::Kind::Popup) {
            continue;
        }
        BarPath inner = path;
        inner.popups.push_back(static_cast<int>(i));
        // Names join plain titles: "Menu Bar" with "&File" gives "Menu Bar | File".
        const QString innerName = name + " | " + PlainTitle(items[i].text);
        out.emplace_back(inner, innerName);
        ListPopups(items[i].items, inner, innerName, out);
    }
}

void CollectCommands(const BarItems& items, std::vector<UINT>& out) {
    for (const BarItem& item : items) {
        if (item.kind == BarItem::Kind::Popup) {
            CollectCommands(item.items, out);
        } else if (item.kind == BarItem::Kind::Command &&
                   std::find(out.begin(), out.end(), item.id) == out.end()) {
            out.push_back(item.id);
        }
    }
}

} // namespace

std::vector<std::pair<BarPath, QString>> ListBars(const CommandBarsLayout& layout) {
    std::vector<std::pair<BarPath, QString>> bars;
    bars.emplace_back(BarPath{true, {}}, "Standard");
    bars.emplace_back(BarPath{false, {}}, "Menu Bar");
    ListPopups(layout.menuBar, BarPath{false, {}}, "Menu Bar", bars);
    // The menu bar's popups are listed before the toolbar's.
    ListPopups(layout.toolbar, BarPath{true, {}}, "Standard", bars);
    return bars;
}

bool HoldsCommand(const BarItems& items, UINT id) {
    return std::any_of(items.begin(), items.end(), [id](const BarItem& item) {
        return item.kind == BarItem::Kind::Command && item.id == id;
    });
}

std::vector<UINT> CommandsOf(const BarItems& items) {
    std::vector<UINT> ids;
    CollectCommands(items, ids);
    return ids;
}

QString PlainTitle(const QString& text) {
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A "&" takes the next character as it is: "&File" gives "File" and "A&&B" gives "A&B". A
        // "&" at the end stays, since nothing follows it.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
        }
        plain += text[i];
    }
    return plain;
}
