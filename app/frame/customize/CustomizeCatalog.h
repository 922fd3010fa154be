// What the customise sheet knows of the window's commands: each command's name, picture and
// description, and the bars, keys and options the window starts with.
#pragma once

#include <QIcon>
#include <QString>
#include <vector>

#include "app/frame/customize/CommandBarsLayout.h"

struct CustomizeCommand {
    UINT id = 0;
    QString name; // the menu text without "&", else the tip; empty: not offered to the user
    QIcon icon;
    QString description; // the status-bar prompt
};

struct CustomizeCatalog {
    std::vector<CustomizeCommand> commands;
    CommandBarsLayout defaults;

    // The command of id; null when the window has none.
    const CustomizeCommand* Find(UINT id) const {
        for (const CustomizeCommand& command : commands) {
            if (command.id == id) {
                return &command;
            }
        }
        return nullptr;
    }
    // The name of id for a message: its name, else its number.
    QString NameOf(UINT id) const {
        const CustomizeCommand* command = Find(id);
        return command && !command->name.isEmpty() ? command->name : QString::number(id);
    }
};

// A category of commands: a menu of the main menu by its plain title, or "All Commands".
struct CommandCategory {
    QString name;
    std::vector<UINT> commands; // named commands only
};
// The main menu's menus, then "All Commands": every named command of the default menus and
// toolbar, by name.
std::vector<CommandCategory> CommandCategories(const CustomizeCatalog& catalog);
