/*
 * All opening goes through one replaceable handler, which is QDesktopServices::openUrl by default.
 * The scoped class swaps the handler for its lifetime, and the recorder installs one that logs
 * URLs.
 */
#include "DesktopOpen.h"

#include <QDesktopServices>
#include <utility>

#include "platform/QtText.h"

namespace {

DesktopOpenHandler& Handler() {
    static DesktopOpenHandler handler = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    return handler;
}

} // namespace

bool IsOpenableLinkAddress(const CString& address) {
    const QUrl url(ToQString(address).trimmed(), QUrl::StrictMode);
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return !url.host().isEmpty();
    }
    if (scheme == QLatin1String("mailto")) {
        return !url.path().isEmpty();
    }
    return false;
}

bool OpenLinkAddress(const CString& address) {
    if (!IsOpenableLinkAddress(address)) {
        return false;
    }
    return OpenUrlWithDesktop(QUrl(ToQString(address).trimmed(), QUrl::StrictMode));
}

bool OpenUrlWithDesktop(const QUrl& url) {
    return Handler()(url);
}

// std::exchange installs the new handler and keeps the old one. Nested scopes must end in reverse
// order for each to restore the right handler.
ScopedDesktopOpenHandler::ScopedDesktopOpenHandler(DesktopOpenHandler handler)
    : m_previous(std::exchange(Handler(), std::move(handler))) {}

ScopedDesktopOpenHandler::~ScopedDesktopOpenHandler() {
    Handler() = std::move(m_previous);
}

RecordedDesktopOpens::RecordedDesktopOpens()
    : m_scope([this](const QUrl& url) {
          std::lock_guard lock(m_mutex);
          m_opened.push_back(url);
          return true;
      }) {}

std::vector<QUrl> RecordedDesktopOpens::Opened() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
}
