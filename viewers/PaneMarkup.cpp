/*
 * Builds the small markup of the status panes, converts it to Qt rich text, gives status bars
 * their dark face and redirects menu prompts into a pane. The builders escape the caller's text
 * and wrap it in TextBlock, Bold and Run elements. MarkupToRichText scans for elements, decodes
 * entities in the text between them, re-escapes that text for HTML and maps each element through
 * ElementToHtml. PanePrompt, a filter on the main window, swallows every StatusTip event and shows
 * the tip in the pane, saving the pane's own text and minimum width so that an empty tip restores
 * them.
 */
#include "viewers/PaneMarkup.h"

#include <QColor>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <algorithm>
#include <string>

#include "platform/QtText.h"

namespace {

// The face of the status bars and the colour of text without a colour of its own. Every
// colour the markup uses (#3399ff the darkest) reads on the face at a contrast above 5:1.
constexpr QRgb kStatusFace = 0x1c1f24;
constexpr QRgb kStatusText = 0xf0f0f0;

// Only the five named entities are read; numeric ones such as "&#60;" stay as literal text.
QString DecodeEntities(QString text) {
    static const struct {
        const char* entity;
        const char* text;
    } kEntities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
    for (const auto& entity : kEntities) {
        text.replace(QLatin1String(entity.entity), QLatin1String(entity.text));
    }
    // Last, so that "&amp;lt;" stays the text "&lt;".
    return text.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// The Foreground attribute's colour as #rrggbb; empty when absent or not a colour.
QString ForegroundOf(const QString& tag) {
    // The backreference makes the closing quote match the opening one, and the value is 1 to 32
    // letters, digits or '#'. For example, Foreground='#3399ff' captures "#3399ff".
    static const QRegularExpression attribute(
        QStringLiteral("Foreground\\s*=\\s*(['\"])([#A-Za-z0-9]{1,32})\\1"));
    const QRegularExpressionMatch match = attribute.match(tag);
    if (!match.hasMatch()) {
        return {};
    }
    // QColor accepts colour names as well as hex, and name() always returns lowercase #rrggbb, so
    // "Red" becomes "#ff0000".
    const QColor colour = QColor::fromString(match.captured(2));
    return colour.isValid() ? colour.name() : QString();
}

QString ElementToHtml(const QString& tag) {
    const bool closing = tag.startsWith(QLatin1Char('/'));
    // The name is the first word after an optional '/', so "Run Foreground='#fff'" gives "Run" and
    // "/Bold" gives "Bold". TextBlock and any unknown name fall through to the empty result, which
    // drops the element but keeps its text.
    const QString name = tag.mid(closing ? 1 : 0).section(QLatin1Char(' '), 0, 0).trimmed();
    if (name == QLatin1String("Bold")) {
        return closing ? QStringLiteral("</b>") : QStringLiteral("<b>");
    }
    if (name == QLatin1String("Italic")) {
        return closing ? QStringLiteral("</i>") : QStringLiteral("<i>");
    }
    if (name == QLatin1String("Run")) {
        if (closing) {
            return QStringLiteral("</span>");
        }
        const QString colour = ForegroundOf(tag);
        return colour.isEmpty() ? QStringLiteral("<span>")
                                : QStringLiteral("<span style=\"color:%1\">").arg(colour);
    }
    return {};
}

// Takes the window's status tips before QMainWindow turns them into a bar-wide message.
class PanePrompt : public QObject {
public:
    PanePrompt(QMainWindow* window, QLabel* pane) : QObject(window), m_pane(pane) {}

    // Every StatusTip is consumed, even after the pane is deleted (the QPointer is then null), so
    // QMainWindow never shows its bar-wide message.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::StatusTip) {
            return QObject::eventFilter(watched, event);
        }
        if (m_pane) {
            const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
            if (tip.isEmpty()) {
                EndPrompt();
            } else {
                ShowPrompt(tip);
            }
        }
        return true;
    }

private:
    void ShowPrompt(const QString& tip) {
        // Only the first tip of a run saves the pane's own text and minimum width; later tips just
        // replace the prompt.
        if (!m_bShowing) {
            m_ownText = m_pane->text();
            m_nOwnMinimum = m_pane->minimumWidth();
            // The least width the pane's own text asked for, so the prompt's does not count.
            m_pane->setMinimumWidth(
                std::max({1, m_nOwnMinimum, m_pane->minimumSizeHint().width()}));
            m_bShowing = true;
        } else if (m_pane->text() != m_shownPrompt) {
            m_ownText = m_pane->text(); // the owner gave the pane a new text meanwhile
        }
        // For a rich-text pane the tip is escaped so that a '<' in a prompt shows as itself.
        // m_shownPrompt keeps exactly what was set so it can be compared with the pane's text
        // later.
        m_shownPrompt = m_pane->textFormat() == Qt::PlainText ? tip : tip.toHtmlEscaped();
        m_pane->setText(m_shownPrompt);
    }

    void EndPrompt() {
        if (!m_bShowing) {
            return;
        }
        m_bShowing = false;
        // When the owner set a new text while the prompt showed, that text is left in place
        // instead of the saved one.
        if (m_pane->text() == m_shownPrompt) {
            m_pane->setText(m_ownText);
        }
        m_pane->setMinimumWidth(m_nOwnMinimum);
        m_ownText.clear();
        m_shownPrompt.clear();
    }

    QPointer<QLabel> m_pane;
    bool m_bShowing = false;
    QString m_ownText;
    QString m_shownPrompt;
    int m_nOwnMinimum = 0;
};

} // namespace

CString EscapeMarkupText(const CString& text) {
    return FromQString(ToQString(text).toHtmlEscaped());
}

CString LogoPaneMarkup(const CString& makerName, int tabs) {
    // A negative tabs value counts as 0. The maker's name is escaped; the literal runs are not.
    return "<TextBlock VerticalAlignment='Center'><Bold><Run Foreground='#3399ff'>" +
           EscapeMarkupText(makerName) + " </Run> " +
           CString(std::string(std::max(tabs, 0), '\t')) +
           "<Run Foreground='#6699ff'> Software</Run></Bold></TextBlock>";
}

CString RunPaneMarkup(const char* colour, const CString& text) {
    return CString("<TextBlock VerticalAlignment='Center'><Run Foreground='") + colour + "'>" +
           EscapeMarkupText(text) + "</Run></TextBlock>";
}

CString ImageInfoPaneMarkup(const CString& text) {
    return RunPaneMarkup("#ffff33", text);
}

CString ExtraInfoPaneMarkup(const CString& text) {
    return RunPaneMarkup("#99ffff", text);
}

void SetStatusBarFace(QStatusBar* bar) {
    if (!bar) {
        return;
    }
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor(kStatusFace));
    palette.setColor(QPalette::WindowText, QColor(kStatusText));
    bar->setPalette(palette);
    // Without auto-fill the palette's Window colour is never painted behind the bar.
    bar->setAutoFillBackground(true);
}

// Example: "a<b" has no '>', so it is all text and gives "a&lt;b". "<Bold>x</Bold>" gives
// "<b>x</b>". An entity "&lt;" is decoded and then escaped again, so it still displays as "<".
QString MarkupToRichText(const CString& markup) {
    const QString text = ToQString(markup);
    QString html;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('>'), open);
        const qsizetype textEnd = close < 0 ? text.size() : open;
        html += DecodeEntities(text.mid(at, textEnd - at)).toHtmlEscaped();
        if (close < 0) {
            break;
        }
        html += ElementToHtml(text.mid(open + 1, close - open - 1));
        at = close + 1;
    }
    return html;
}

void ShowPromptsInPane(QMainWindow* window, QLabel* pane) {
    if (window && pane) {
        // The filter's parent is the window, so it is deleted together with the window.
        window->installEventFilter(new PanePrompt(window, pane));
    }
}
