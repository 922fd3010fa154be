// The command bars' rules without a window: the registry's defaults, giving keys (one command
// per key, the image keys kept free) and reading a stored form that cannot be trusted.
#include <gtest/gtest.h>

#include "app/frame/FrameCommands.h"
#include "app/frame/customize/CommandBarsLayout.h"
#include "viewers/main/CChildView.h"

namespace {

using namespace frame_cmd;

QKeySequence Ctrl(Qt::Key key) {
    return QKeySequence(QKeyCombination(Qt::ControlModifier, key));
}

std::set<UINT> EveryCommand(const CommandBarsLayout& layout) {
    std::set<UINT> ids;
    for (const BarItems* bar : {&layout.menuBar, &layout.toolbar}) {
        for (UINT id : CommandsOf(*bar)) {
            ids.insert(id);
        }
    }
    for (const auto& [id, keys] : layout.keys) {
        ids.insert(id);
    }
    return ids;
}

int Depth(const BarItems& items) {
    int depth = 0;
    for (const BarItem& item : items) {
        if (item.kind == BarItem::Kind::Popup) {
            depth = std::max(depth, 1 + Depth(item.items));
        }
    }
    return depth;
}

TEST(CommandBarsLayoutTest, DefaultsAreTheRegistrysMenuToolbarAndKeys) {
    const CommandBarsLayout layout = DefaultCommandBars();
    ASSERT_EQ(layout.menuBar.size(), 6u);
    EXPECT_EQ(layout.menuBar[0].text, "&File");
    EXPECT_EQ(layout.menuBar[4].text, "&View");
    const BarItem& toolbars = layout.menuBar[4].items[0];
    EXPECT_EQ(toolbars.text, "&Toolbars");
    EXPECT_EQ(CommandsOf(toolbars.items),
              (std::vector<UINT>{kToolbar, kStatusBar, kThumbnailsBar, kCustomize}));
    ASSERT_EQ(layout.toolbar.size(), MainToolbarIds().size());
    EXPECT_EQ(layout.toolbar[3].kind, BarItem::Kind::Separator);
    EXPECT_EQ(layout.keys.at(cmd::kZoom100),
              QList<QKeySequence>({Ctrl(Qt::Key_3), Ctrl(Qt::Key_0)}));
    EXPECT_EQ(layout.options, BarOptions{});
    // No key of the registry belongs to two commands, and none is an image key.
    for (const auto& [id, keys] : layout.keys) {
        for (const QKeySequence& key : keys) {
            EXPECT_EQ(KeyOwner(layout.keys, key), id) << key.toString().toStdString();
            EXPECT_FALSE(IsReservedKey(key)) << key.toString().toStdString();
        }
    }
}

TEST(CommandBarsLayoutTest, AKeyIsAssignedMovedOrRefusedNeverDoubled) {
    struct Case {
        const char* name;
        UINT id;
        QKeySequence key;
        KeyAssignment::Outcome outcome;
        UINT previousOwner;
    };
    using O = KeyAssignment::Outcome;
    const Case cases[] = {
        {"free key", kThumbnailsBar, Ctrl(Qt::Key_K), O::Assigned, 0},
        {"held by another", kThumbnailsBar, Ctrl(Qt::Key_L), O::Moved, kOpenVirtualCd},
        {"held by itself", kOpenVirtualCd, Ctrl(Qt::Key_L), O::Unchanged, 0},
        {"second key of two", kThumbnailsBar, Ctrl(Qt::Key_0), O::Moved, cmd::kZoom100},
        {"only the first chord", kThumbnailsBar, QKeySequence(Qt::Key_F12, Qt::Key_A), O::Moved,
         cmd::kInvert},
        {"arrow", kThumbnailsBar, QKeySequence(Qt::Key_Right), O::Refused, 0},
        {"keypad arrow", kThumbnailsBar,
         QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_Left)), O::Refused, 0},
        {"tool letter", kThumbnailsBar, QKeySequence(Qt::Key_M), O::Refused, 0},
        {"end", kThumbnailsBar, QKeySequence(Qt::Key_End), O::Refused, 0},
        {"empty", kThumbnailsBar, QKeySequence(), O::Refused, 0},
        {"letter with Ctrl", kThumbnailsBar, Ctrl(Qt::Key_W), O::Assigned, 0},
        {"arrow with Shift", kThumbnailsBar,
         QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_Right)), O::Assigned, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandKeys keys = DefaultCommandBars().keys;
        const CommandKeys before = keys;
        const KeyAssignment result = AssignKey(keys, c.id, c.key);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.previousOwner, c.previousOwner);
        if (c.outcome == O::Refused || c.outcome == O::Unchanged) {
            EXPECT_EQ(keys, before);
            continue;
        }
        const QKeySequence single(c.key[0]);
        EXPECT_EQ(KeyOwner(keys, single), c.id);
        EXPECT_TRUE(keys.at(c.id).contains(single));
        if (c.previousOwner != 0) {
            EXPECT_FALSE(keys.count(c.previousOwner) && keys.at(c.previousOwner).contains(single));
        }
    }
    // Taking a command's last key leaves it without keys; taking a key it lacks does nothing.
    CommandKeys keys = DefaultCommandBars().keys;
    RemoveKey(keys, cmd::kInvert, QKeySequence(Qt::Key_F12));
    EXPECT_EQ(keys.count(cmd::kInvert), 0u);
    const CommandKeys before = keys;
    RemoveKey(keys, cmd::kReset, QKeySequence(Qt::Key_F12));
    EXPECT_EQ(keys, before);
}

TEST(CommandBarsLayoutTest, StoredFormComesBackAsItWasWritten) {
    CommandBarsLayout layout = DefaultCommandBars();
    layout.toolbar.erase(layout.toolbar.begin());
    layout.toolbar.push_back(
        BarItem::Popup("Mine <&&> \"x\"", {BarItem::Command(cmd::kReset), BarItem::Separator()}));
    layout.menuBar[5].items.push_back(BarItem::Popup("&Deep", {BarItem::Popup("Deeper")}));
    AssignKey(layout.keys, kThumbnailsBar,
              QKeySequence(
                  QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_BracketLeft)));
    layout.keys.erase(cmd::kReset);
    layout.options = BarOptions{true, false, true};
    const std::set<UINT> known = EveryCommand(DefaultCommandBars());
    EXPECT_EQ(ReadCommandBars(WriteCommandBars(layout), DefaultCommandBars(), known, known),
              layout);
}

TEST(CommandBarsLayoutTest, StoredFormThatCannotBeTrustedIsReadSafely) {
    const CommandBarsLayout defaults = DefaultCommandBars();
    const std::set<UINT> known = EveryCommand(defaults);
    const auto read = [&](const QString& text) {
        return ReadCommandBars(text, defaults, known, known);
    };
    // Nothing to read: the defaults, whole.
    for (const char* text :
         {"", "not a document", "<OTHER><Toolbar/></OTHER>",
          "<ROOT><Toolbar><Command>32798</Command></ROOT>", "<ROOT><Toolbar/></ROOT><Toolbar/>"}) {
        EXPECT_EQ(read(text), defaults) << text;
    }
    // What a part lacks keeps the defaults; what the window does not know is left out.
    {
        const CommandBarsLayout layout =
            read("<ROOT><Toolbar><Command>99999</Command><Command> 32798 </Command><Command>-5"
                 "</Command><Command>x</Command><Separator/><Unknown>1</Unknown></Toolbar></ROOT>");
        EXPECT_EQ(layout.toolbar, (BarItems{BarItem::Command(cmd::kInvert), BarItem::Separator()}));
        EXPECT_EQ(layout.menuBar, defaults.menuBar);
        EXPECT_EQ(layout.keys, defaults.keys);
    }
    // Keys: unreadable, image keys and keys of unknown commands are left out; a key given to
    // two commands stays with the first.
    {
        const CommandBarsLayout layout =
            read("<ROOT><Keys>"
                 "<Entry><Id>32798</Id><Key>Ctrl+K</Key><Key>Right</Key><Key>W</Key>"
                 "<Key>Foo+Bar</Key><Key></Key><Key>Ctrl+K</Key></Entry>"
                 "<Entry><Id>32804</Id><Key>Ctrl+K</Key><Key>F5</Key></Entry>"
                 "<Entry><Id>99999</Id><Key>Ctrl+J</Key></Entry>"
                 "<Entry><Key>Ctrl+Q</Key></Entry>"
                 "</Keys></ROOT>");
        EXPECT_EQ(layout.keys, (CommandKeys{{cmd::kInvert, {Ctrl(Qt::Key_K)}},
                                            {cmd::kReset, {QKeySequence(Qt::Key_F5)}}}));
    }
    // Menus: a menu without title is a new menu; popups nest only so deep.
    {
        QString deep = "<ROOT><MenuBar>";
        for (int i = 0; i < 50; ++i) {
            deep += "<Popup><Text>M</Text><Command>32798</Command>";
        }
        for (int i = 0; i < 50; ++i) {
            deep += "</Popup>";
        }
        deep += "<Popup><Text>  </Text></Popup></MenuBar></ROOT>";
        const CommandBarsLayout layout = read(deep);
        ASSERT_EQ(layout.menuBar.size(), 2u);
        EXPECT_EQ(Depth(layout.menuBar), kMaxBarDepth);
        EXPECT_EQ(layout.menuBar[1], BarItem::Popup("New Menu"));
    }
    // However many entries the text holds, the bars hold at most so many.
    {
        QString many = "<ROOT><Toolbar>";
        for (int i = 0; i < 3 * kMaxBarEntries; ++i) {
            many += "<Command>32798</Command><Separator/>";
        }
        many += "</Toolbar></ROOT>";
        EXPECT_EQ(static_cast<int>(read(many).toolbar.size()), kMaxBarEntries);
    }
    // A bar shows a command once: a later copy on the same bar is left out, a copy on another
    // bar (a popup of it) stays.
    {
        const CommandBarsLayout layout =
            read("<ROOT><Toolbar><Command>32798</Command><Separator/><Command>32804</Command>"
                 "<Command>32798</Command><Popup><Text>P</Text><Command>32798</Command>"
                 "<Command>32798</Command></Popup></Toolbar></ROOT>");
        EXPECT_EQ(layout.toolbar,
                  (BarItems{BarItem::Command(cmd::kInvert), BarItem::Separator(),
                            BarItem::Command(cmd::kReset),
                            BarItem::Popup("P", {BarItem::Command(cmd::kInvert)})}));
    }
    // Switches are on when their number is greater than 0.
    {
        const CommandBarsLayout layout =
            read("<ROOT><Options><LargeIcons>7</LargeIcons><ScreenTips>-1</ScreenTips>"
                 "<ShortcutsInTips>yes</ShortcutsInTips></Options></ROOT>");
        EXPECT_EQ(layout.options, (BarOptions{true, false, false}));
    }
}

} // namespace
