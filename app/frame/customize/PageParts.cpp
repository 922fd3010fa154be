/*
 * Makes the buttons and command lists both customise pages use, and fills command rows whose
 * UserRole data holds the command id the pages read back as the selected command.
 */
#include "PageParts.h"

#include <QListWidget>
#include <QPushButton>

QPushButton* MakePageButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QListWidget* MakeCommandList(const char* name, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setIconSize(QSize(16, 16));
    list->setUniformItemSizes(true);
    return list;
}

void AddCommandItem(QListWidget* list, const CustomizeCommand& command) {
    auto* item = new QListWidgetItem(command.icon, command.name, list);
    item->setData(Qt::UserRole, command.id);
}
