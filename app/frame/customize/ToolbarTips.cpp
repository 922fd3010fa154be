/*
 * Holds the two tip options and answers each tool button's tooltip request from them. TipFor
 * builds the text from the button's default action, and eventFilter shows it, or hides any tip
 * when the text is empty.
 */
#include "ToolbarTips.h"

#include <QAction>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>

void ToolbarTips::SetOptions(bool screenTips, bool shortcutsInTips) {
    m_bScreenTips = screenTips;
    m_bShortcutsInTips = shortcutsInTips;
}

QString ToolbarTips::TipFor(const QAction* action) const {
    if (!m_bScreenTips || !action) {
        return QString();
    }
    QString tip = action->toolTip();
    if (m_bShortcutsInTips && !action->shortcut().isEmpty()) {
        tip += " (" + action->shortcut().toString(QKeySequence::NativeText) + ")";
    }
    return tip;
}

bool ToolbarTips::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return false;
    }
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!button) {
        return false;
    }
    const QString tip = TipFor(button->defaultAction());
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, button);
    }
    // The event is consumed for every tool button, so the button's own tip never appears.
    return true;
}
