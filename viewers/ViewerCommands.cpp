#include "ViewerCommands.h"

#include <QAction>

#include "res/StringTable.h"
#include "viewers/container/CDicomImageViewContainer.h"

void ApplyCommandPrompt(QAction* action, UINT id) {
    const auto prompt = res::FindString(id);
    if (!prompt) {
        return;
    }
    const QString both = QString::fromStdString(*prompt);
    const qsizetype split = both.indexOf('\n');
    action->setStatusTip(split < 0 ? both : both.left(split));
    action->setToolTip(split < 0 ? both : both.mid(split + 1));
}

bool TriggerIfEnabled(QAction* action, const std::function<void()>& update) {
    if (!action) {
        return false;
    }
    update();
    if (!action->isEnabled()) {
        return false;
    }
    action->trigger();
    return true;
}

int ToolLetterMode(int key) {
    switch (key) {
    case Qt::Key_W:
        return 1; // window/level
    case Qt::Key_Z:
        return 3; // zoom/pan
    case Qt::Key_M:
        return 5; // magnifier
    case Qt::Key_H:
        return 4; // pan
    default:
        return 0;
    }
}

bool RouteImageKey(CDicomImageViewContainer& container, int key, bool homeAndEnd, bool letters) {
    if (container.IsTextEditing()) {
        return false;
    }
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        container.ShowNextImageSet();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
        container.ShowPreviousImageSet();
        return true;
    case Qt::Key_Home:
        if (homeAndEnd) {
            container.ShowFirstImageSet();
        }
        return homeAndEnd;
    case Qt::Key_End:
        if (homeAndEnd) {
            container.ShowLastImageSet();
        }
        return homeAndEnd;
    default:
        break;
    }
    const int mode = letters ? ToolLetterMode(key) : 0;
    if (mode == 0) {
        return false;
    }
    container.SetMouseMode(mode, 1);
    return true;
}
