// Checks that a shown window's command prompts appear in its status bar's text pane while the
// other panes stay in place: a tool button hovered with the mouse and a menu item made current
// (both send Qt's status tips) show their prompt in the text pane, the logo and information
// panes stay visible with their texts, and when the prompt ends the text pane shows its own
// text again; a prompt far longer than the bar leaves the window's width alone. For suites
// that drive windows.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <vector>

namespace testenv {

// What a rich-text pane shows, as plain text.
inline QString PaneShownText(const QLabel* pane) {
    if (pane->textFormat() == Qt::PlainText) {
        return pane->text();
    }
    QTextDocument document;
    document.setHtml(pane->text());
    return document.toPlainText();
}

// The first tool button of the window's tool bars whose action has a prompt.
inline QToolButton* ButtonWithPrompt(QMainWindow* window) {
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        for (QAction* action : bar->actions()) {
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            if (button && button->isVisible() && !action->statusTip().isEmpty()) {
                return button;
            }
        }
    }
    return nullptr;
}

// The first item of the window's menu bar menus with a prompt that differs from except.
inline QAction* MenuItemWithPrompt(QMainWindow* window, const QString& except) {
    for (QAction* top : window->menuBar()->actions()) {
        if (!top->menu()) {
            continue;
        }
        for (QAction* item : top->menu()->actions()) {
            if (!item->statusTip().isEmpty() && item->statusTip() != except) {
                return item;
            }
        }
    }
    return nullptr;
}

// The window is shown; textPane is its text pane, others every other pane of the bar.
inline void ExpectPromptsInTextPane(QMainWindow* window, QLabel* textPane,
                                    const std::vector<QLabel*>& others) {
    ASSERT_NE(textPane, nullptr);
    ASSERT_TRUE(window->isVisible());
    QApplication::processEvents();
    const QString ownText = textPane->text();
    std::vector<QString> otherTexts;
    for (QLabel* pane : others) {
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(pane->isVisible());
        otherTexts.push_back(pane->text());
    }
    const auto expectPrompt = [&](const QString& prompt) {
        SCOPED_TRACE(prompt.toStdString());
        QApplication::processEvents();
        EXPECT_TRUE(textPane->isVisible());
        EXPECT_EQ(PaneShownText(textPane), prompt);
        EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
        for (std::size_t i = 0; i < others.size(); ++i) {
            EXPECT_TRUE(others[i]->isVisible()) << i;
            EXPECT_EQ(others[i]->text(), otherTexts[i]) << i;
        }
    };
    const auto expectOwnText = [&] {
        QApplication::processEvents();
        EXPECT_EQ(textPane->text(), ownText);
        for (std::size_t i = 0; i < others.size(); ++i) {
            EXPECT_TRUE(others[i]->isVisible()) << i;
        }
    };

    // The mouse rests on a tool button, then leaves it for the status bar.
    QToolButton* button = ButtonWithPrompt(window);
    ASSERT_NE(button, nullptr);
    const QString buttonPrompt = button->defaultAction()->statusTip();
    QTest::mouseMove(window->statusBar(), QPoint(2, 2));
    QTest::mouseMove(button, button->rect().center());
    expectPrompt(buttonPrompt);
    QTest::mouseMove(window->statusBar(), QPoint(2, 2));
    expectOwnText();

    // A menu item made current sends its prompt to the widget that opened its menu; the menu
    // closing sends an empty one.
    QAction* item = MenuItemWithPrompt(window, buttonPrompt);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->showStatusText(window->menuBar()));
    expectPrompt(item->statusTip());
    QStatusTipEvent next(buttonPrompt);
    QApplication::sendEvent(window->menuBar(), &next);
    expectPrompt(buttonPrompt);
    QStatusTipEvent end{QString()};
    QApplication::sendEvent(window->menuBar(), &end);
    expectOwnText();

    // A prompt longer than the bar is cut in its pane; the window keeps its width.
    const int width = window->width();
    QStatusTipEvent longTip(QString(400, QLatin1Char('x')));
    QApplication::sendEvent(window->menuBar(), &longTip);
    QApplication::processEvents();
    EXPECT_EQ(window->width(), width);
    EXPECT_LE(window->minimumSizeHint().width(), width);
    for (std::size_t i = 0; i < others.size(); ++i) {
        EXPECT_TRUE(others[i]->isVisible()) << i;
        EXPECT_GE(others[i]->width(), others[i]->minimumSizeHint().width()) << i;
    }
    QApplication::sendEvent(window->menuBar(), &end);
    expectOwnText();
}

} // namespace testenv
