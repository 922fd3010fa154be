// Collects, for the life of the object, the messages Qt logs when a widget is painted while a
// paint is in progress: the recursive repaint and the paint device a second painter could not
// open. Other messages go on to the handler installed before.
#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QtGlobal>

class PaintWatch {
public:
    PaintWatch() {
        Current() = this;
        m_previous = qInstallMessageHandler(&PaintWatch::Handle);
    }
    ~PaintWatch() {
        qInstallMessageHandler(m_previous);
        Current() = nullptr;
    }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    // The paint messages logged so far.
    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    static PaintWatch*& Current() {
        static PaintWatch* current = nullptr;
        return current;
    }
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        PaintWatch* watch = Current();
        if (watch && (text.contains(QStringLiteral("Recursive repaint")) ||
                      text.contains(QStringLiteral("Paint device returned engine")))) {
            watch->m_messages.push_back(text.toStdString());
            return;
        }
        if (watch && watch->m_previous) {
            watch->m_previous(type, context, text);
        }
    }

    QtMessageHandler m_previous = nullptr;
    std::vector<std::string> m_messages;
};
