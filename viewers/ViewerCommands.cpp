/*
 * Helpers that the viewer windows share for their commands. They take status and tool tips from
 * the string table, trigger an action only after refreshing its state, and route arrow, Home/End
 * and tool-letter keys to the image container. They also look up rows of a ViewerCommand table,
 * run a row against the container and refresh every action's enabled and checked state from it.
 */
#include "ViewerCommands.h"

#include <QAction>

#include "res/StringTable.h"
#include "viewers/container/CDicomImageViewContainer.h"

// A string-table entry "prompt\ntip" gives the status tip before the first newline and the tooltip
// after it; without a newline both get the whole text. An unknown id leaves the action unchanged.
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

// update runs first so the enabled state checked below is current. A null action returns false
// without calling update.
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
        return kViewerModeWindowLevel;
    case Qt::Key_Z:
        return kViewerModeZoomPan;
    case Qt::Key_M:
        return kViewerModeMagnifier;
    case Qt::Key_H:
        return kViewerModePan;
    default:
        return 0;
    }
}

// Returns false while text is being edited, so the editor keeps its keys. Home and End are
// consumed only when homeAndEnd is set, while arrows are always consumed.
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
    // With letters off, or for any key outside W, Z, M and H, the key is left to the caller.
    const int mode = letters ? ToolLetterMode(key) : 0;
    if (mode == 0) {
        return false;
    }
    container.SetMouseMode(mode, 1);
    return true;
}

const ViewerCommand* FindViewerCommand(std::span<const ViewerCommand> table, UINT id) {
    for (const ViewerCommand& command : table) {
        if (command.id == id) {
            return &command;
        }
    }
    return nullptr;
}

// Layout rows are not run here and give false; so does any action value outside the cases listed.
bool RunViewerCommand(CDicomImageViewContainer& container, const ViewerCommand& command) {
    switch (command.action) {
    case ViewerAction::ToolMode:
        container.SetMouseMode(command.value, 1);
        return true;
    case ViewerAction::Zoom:
        container.SetZoom(command.value, 0);
        return true;
    case ViewerAction::Layout:
        return false;
    case ViewerAction::Invert:
        container.Invert(0);
        return true;
    case ViewerAction::FitToViewport:
        container.FitToViewport(0, 0);
        return true;
    case ViewerAction::FlipHorizontal:
        container.FlipHorizontal(0);
        return true;
    case ViewerAction::FlipVertical:
        container.FlipVertical(0);
        return true;
    case ViewerAction::RotateCw:
        container.Rotate(0, 0);
        return true;
    case ViewerAction::RotateCcw:
        container.Rotate(1, 0);
        return true;
    case ViewerAction::Rotate180:
        container.Rotate(2, 0);
        return true;
    }
    return false;
}

// actions.at throws std::out_of_range when an id in the table has no action, so the map must hold
// every id. Layout rows stay enabled and are checked for the current layout; ToolMode rows need
// content and are checked for the current mode; other rows only follow content.
void UpdateViewerCommands(std::span<const ViewerCommand> table,
                          const std::map<UINT, QAction*>& actions, bool content, int mode,
                          int layout) {
    for (const ViewerCommand& command : table) {
        QAction* action = actions.at(command.id);
        switch (command.action) {
        case ViewerAction::Layout:
            action->setEnabled(true);
            action->setChecked(layout == command.value);
            break;
        case ViewerAction::ToolMode:
            action->setEnabled(content);
            action->setChecked(mode == command.value);
            break;
        default:
            action->setEnabled(content);
            break;
        }
    }
}
