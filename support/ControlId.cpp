/*
 * Stores and reads control ids as a widget property and finds a parent's direct children by that
 * id.
 */
#include "ControlId.h"

#include <QVariant>
#include <QWidget>

void SetDlgCtrlID(QWidget* widget, UINT id) {
    if (widget) {
        widget->setProperty(kControlIdProperty, QVariant::fromValue(id));
    }
}

UINT GetDlgCtrlID(const QWidget* widget) {
    return widget ? widget->property(kControlIdProperty).toUInt() : 0;
}

QWidget* GetDlgItem(const QWidget* parent, UINT id) {
    // Id 0 is refused because every widget without an id reads as 0.
    if (!parent || id == 0) {
        return nullptr;
    }
    for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (GetDlgCtrlID(child) == id) {
            return child;
        }
    }
    return nullptr;
}
