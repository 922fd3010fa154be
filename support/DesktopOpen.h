// Handing addresses to the desktop to open (QDesktopServices::openUrl, that is xdg-open),
// through one seam that tests can script.
#pragma once

#include <QUrl>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/CString.h"

// True for an http or https address with a host, or a mailto address with a recipient.
bool IsOpenableLinkAddress(const CString& address);
// Opens a link address (see IsOpenableLinkAddress) with the desktop; false, opening nothing,
// for any other address or when the desktop refused it. User-interface thread only.
bool OpenLinkAddress(const CString& address);
// Hands any URL to the desktop as it is: callers check it first. User-interface thread only.
bool OpenUrlWithDesktop(const QUrl& url);

using DesktopOpenHandler = std::function<bool(const QUrl&)>;

// Replaces the desktop for the life of the object and restores the previous handler after.
class ScopedDesktopOpenHandler {
public:
    explicit ScopedDesktopOpenHandler(DesktopOpenHandler handler);
    ~ScopedDesktopOpenHandler();
    ScopedDesktopOpenHandler(const ScopedDesktopOpenHandler&) = delete;
    ScopedDesktopOpenHandler& operator=(const ScopedDesktopOpenHandler&) = delete;

private:
    DesktopOpenHandler m_previous;
};

// A desktop for tests: records every URL handed to it and reports success.
class RecordedDesktopOpens {
public:
    RecordedDesktopOpens();
    std::vector<QUrl> Opened() const;

private:
    mutable std::mutex m_mutex;
    std::vector<QUrl> m_opened;
    ScopedDesktopOpenHandler m_scope;
};
