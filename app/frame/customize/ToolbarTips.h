// The tips of a toolbar's buttons as the bars' options want them: none, the command's tip, or
// the tip followed by the command's first key in brackets. Install it on each button.
// User-interface thread only.
#pragma once

#include <QObject>

class QAction;

class ToolbarTips : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void SetOptions(bool screenTips, bool shortcutsInTips);
    // The tip a button of action shows; empty when tips are off.
    QString TipFor(const QAction* action) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_bScreenTips = true;
    bool m_bShortcutsInTips = false;
};
