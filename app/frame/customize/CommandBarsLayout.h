// What the user may change of the main window's command bars: the menu bar and the toolbar
// "Standard" as trees of commands, the keys of every command and the toolbar's options, with
// the rules that keep them sound (one command per key, the image keys kept free) and their
// stored form. No widgets; any thread.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <map>
#include <set>
#include <vector>

#include "platform/WinTypes.h"

// One entry of a bar: a command, a separator, or a popup menu with its own entries.
struct BarItem {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    UINT id = 0;                // Command
    QString text;               // Popup: its title as stored ("&File")
    std::vector<BarItem> items; // Popup

    static BarItem Command(UINT id);
    static BarItem Separator();
    static BarItem Popup(const QString& text, std::vector<BarItem> items = {});
    bool operator==(const BarItem&) const = default;
};
using BarItems = std::vector<BarItem>;

struct BarOptions {
    bool largeIcons = false;      // 24-pixel toolbar pictures instead of 16
    bool screenTips = true;       // the toolbar's buttons show their tips
    bool shortcutsInTips = false; // a tip names the command's key
    bool operator==(const BarOptions&) const = default;
};

// The keys of each command, in the order the command lists them.
using CommandKeys = std::map<UINT, QList<QKeySequence>>;

struct CommandBarsLayout {
    BarItems menuBar;
    BarItems toolbar;
    CommandKeys keys;
    BarOptions options;
    bool operator==(const CommandBarsLayout&) const = default;
};

// The title of a menu the user adds ("New Menu"), also taken by a stored menu without title.
QString NewMenuTitle();
// How deep popups may nest in a bar, and how many entries the bars may hold in all.
inline constexpr int kMaxBarDepth = 6;
inline constexpr int kMaxBarEntries = 2000;

// The registry's bars: the main menu, the toolbar "Standard" and the key table, with the
// default options.
CommandBarsLayout DefaultCommandBars();

// The stored form, an XML document with the document element ROOT.
QString WriteCommandBars(const CommandBarsLayout& layout);
// Reads a stored form. A part the text does not hold, or a text that is no readable document,
// keeps the defaults' part. Commands not in placeable are left out of the bars, a command a
// bar already holds is left out of it (a bar shows each command once), and commands not in
// keyed lose their keys; popups nest at most kMaxBarDepth and the bars hold at most
// kMaxBarEntries; a key that cannot be read, is reserved or was given to an earlier command
// is left out, so no key ever belongs to two commands.
CommandBarsLayout ReadCommandBars(const QString& text, const CommandBarsLayout& defaults,
                                  const std::set<UINT>& placeable, const std::set<UINT>& keyed);

// Keys the main window keeps for itself: the arrows, Home and End page the images and W, Z, M
// and H pick the mouse tools (all without a modifier). An empty sequence counts as reserved.
bool IsReservedKey(const QKeySequence& key);
// The command holding key; 0 when none does.
UINT KeyOwner(const CommandKeys& keys, const QKeySequence& key);

// What became of a key given to a command.
struct KeyAssignment {
    enum class Outcome { Assigned, Moved, Refused, Unchanged } outcome;
    UINT previousOwner = 0; // Moved: the command that held it
};
// Gives key (its first combination only) to id: a reserved key is refused, a key that id
// already has is unchanged, and a key of another command moves from that command to id.
KeyAssignment AssignKey(CommandKeys& keys, UINT id, const QKeySequence& key);
// Takes key from id; nothing when id does not have it.
void RemoveKey(CommandKeys& keys, UINT id, const QKeySequence& key);

// Where a bar is: the toolbar or the menu bar, then the indexes of popups within popups.
struct BarPath {
    bool toolbar = false;
    std::vector<int> popups;
    bool operator==(const BarPath&) const = default;
};
// The entries of the bar at path; null when path leads nowhere.
BarItems* FindBar(CommandBarsLayout& layout, const BarPath& path);
// Every bar of the layout, the toolbar and the menu bar first, then their popups depth first,
// each with its name ("Standard", "Menu Bar", "Menu Bar | File | Print").
std::vector<std::pair<BarPath, QString>> ListBars(const CommandBarsLayout& layout);
// Whether items hold the command themselves (their popups not looked into).
bool HoldsCommand(const BarItems& items, UINT id);
// Every command of items and their popups, in order, each once.
std::vector<UINT> CommandsOf(const BarItems& items);
// A menu title without its "&" marks ("&&" stays one "&").
QString PlainTitle(const QString& text);
