#include "sim/rezed-service/RezedService.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmimage/diregist.h" // colour images (a registration of DCMTK's own, no codec)
#include "dcmtk/dcmimgle/dcmimage.h"
#include "dcmtk/dcmjpeg/dipijpeg.h"

namespace rezed {

namespace {

// Longest side of a preview and the piece size of a slow body.
constexpr unsigned long kPreviewSide = 128;
constexpr std::size_t kSlowPiece = 4096;
constexpr std::size_t kMaxRequestBody = 16u << 20;

const char kHtmlErrorPage[] = "<!DOCTYPE html>\n<html><head><title>Service Unavailable</title>"
                              "</head><body><h1>Service Unavailable</h1><p>The server is "
                              "temporarily unable to answer.</p></body></html>\n";

// The path a document's preview answers on: everything from the last "." of its last
// segment replaced by "_s.jpg".
std::string PreviewPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path + "_s.jpg";
    }
    return path.substr(0, dot) + "_s.jpg";
}

std::optional<std::string> ReadWholeFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// A JPEG of the file's first frame, its longest side at most kPreviewSide; nothing when DCMTK
// cannot render the file (e.g. a compressed transfer syntax whose codec the host did not
// register).
std::optional<std::string> RenderPreview(const std::string& file) {
    DicomImage image(file.c_str(), CIF_UsePartialAccessToPixelData, 0, 1);
    if (image.getStatus() != EIS_Normal || image.getWidth() == 0 || image.getHeight() == 0) {
        return std::nullopt;
    }
    if (image.isMonochrome()) {
        if (image.getWindowCount() > 0) {
            image.setWindow(0);
        } else {
            image.setMinMaxWindow();
        }
    }
    const unsigned long width = image.getWidth();
    const unsigned long height = image.getHeight();
    const unsigned long longest = std::max(width, height);
    const unsigned long side = std::min(longest, kPreviewSide);
    const unsigned long scaledWidth = std::max(1UL, width * side / longest);
    const unsigned long scaledHeight = std::max(1UL, height * side / longest);
    std::unique_ptr<DicomImage> scaled(image.createScaledImage(scaledWidth, scaledHeight, 1, 0));
    if (!scaled || scaled->getStatus() != EIS_Normal) {
        return std::nullopt;
    }
    char* buffer = nullptr;
    std::size_t length = 0;
    FILE* stream = ::open_memstream(&buffer, &length);
    if (!stream) {
        return std::nullopt;
    }
    DiJPEGPlugin plugin;
    plugin.setQuality(85);
    const int written = scaled->writePluginFormat(&plugin, stream, 0);
    std::fclose(stream);
    std::string jpeg = buffer ? std::string(buffer, length) : std::string();
    std::free(buffer);
    if (!written || jpeg.empty()) {
        return std::nullopt;
    }
    return jpeg;
}

bool IsConnectionHeader(const std::string& name) {
    // cpp-httplib files the peer's and its own address among the headers; they were not sent.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

} // namespace

struct RezedService::Impl {
    ServiceOptions options;
    std::string error;
    int port = 0;

    std::unique_ptr<httplib::Server> server;
    std::thread thread;

    // Pages, documents, faults and the record.
    mutable std::mutex mutex;
    std::map<std::string, Page> pages;
    std::map<std::string, std::string> documents; // address -> file
    std::map<std::string, std::string> previews;  // preview address -> file
    std::map<std::string, Fault> faults;
    struct Entry {
        std::uint64_t id = 0;
        RecordedRequest record;
    };
    std::vector<Entry> records;
    std::uint64_t nextId = 1;

    // Stop: ends the pauses of delays and slow bodies, then the listening thread.
    std::mutex stateMutex;
    std::condition_variable stateChanged;
    bool stopping = false;
    bool listenEnded = false;

    bool IsHttps() const { return !options.certFile.empty() && !options.keyFile.empty(); }

    // Waits for the pause; false when the service stops meanwhile.
    bool Pause(std::chrono::milliseconds pause) {
        std::unique_lock lock(stateMutex);
        return !stateChanged.wait_for(lock, pause, [this] { return stopping; });
    }

    std::uint64_t Record(Request request) {
        std::lock_guard lock(mutex);
        const std::uint64_t id = nextId++;
        records.push_back({id, {std::move(request), false}});
        return id;
    }

    void MarkFinished(std::uint64_t id) {
        std::lock_guard lock(mutex);
        for (Entry& entry : records) {
            if (entry.id == id) {
                entry.record.finished = true;
                break;
            }
        }
    }

    // The address's own answer: a page, a document, a preview, or 404.
    Reply Answer(const Request& request) {
        Page page;
        std::string document;
        std::string preview;
        {
            std::lock_guard lock(mutex);
            if (auto it = pages.find(request.path); it != pages.end()) {
                page = it->second;
            } else if (auto doc = documents.find(request.path); doc != documents.end()) {
                document = doc->second;
            } else if (auto pre = previews.find(request.path); pre != previews.end()) {
                preview = pre->second;
            }
        }
        Reply reply;
        if (page) {
            return page(request);
        }
        if (!document.empty() && request.method == "GET") {
            if (auto bytes = ReadWholeFile(document)) {
                reply.contentType = "application/dicom";
                reply.body = std::move(*bytes);
                return reply;
            }
        } else if (!preview.empty() && request.method == "GET") {
            if (auto jpeg = RenderPreview(preview)) {
                reply.contentType = "image/jpeg";
                reply.body = std::move(*jpeg);
                return reply;
            }
        }
        reply.status = 404;
        reply.body = "Not Found";
        return reply;
    }

    void Handle(const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.method = in.method;
        request.path = in.path;
        if (const std::size_t mark = in.target.find('?'); mark != std::string::npos) {
            request.query = in.target.substr(mark + 1);
        }
        for (const auto& [name, value] : in.headers) {
            if (!IsConnectionHeader(name)) {
                request.headers.emplace_back(name, value);
            }
        }
        request.body = in.body;

        Fault fault;
        {
            std::lock_guard lock(mutex);
            if (auto it = faults.find(request.path); it != faults.end()) {
                fault = it->second;
            }
        }
        const std::uint64_t id = Record(request);

        if (fault.delay.count() > 0 && !Pause(fault.delay)) {
            out.status = 503;
            return;
        }

        Reply reply;
        if (!fault.redirectTo.empty()) {
            reply.status = fault.redirectStatus;
            reply.body = "Moved";
            out.set_header("Location", fault.redirectTo);
        } else if (fault.status != 0) {
            reply.status = fault.status;
            reply.body = "Fault " + std::to_string(fault.status);
        } else if (fault.htmlPage) {
            reply.contentType = "text/html";
            reply.body = kHtmlErrorPage;
        } else {
            reply = Answer(request);
        }
        Send(id, fault, std::move(reply), out);
    }

    // Writes the reply through a provider, so that the record learns when the whole answer has
    // gone out; a cut-short body stops at half its bytes and the connection closes.
    void Send(std::uint64_t id, const Fault& fault, Reply reply, httplib::Response& out) {
        out.status = reply.status;
        auto body = std::make_shared<std::string>(std::move(reply.body));
        const std::size_t total = body->size();
        const std::size_t limit = fault.cutShort ? total / 2 : total;
        const std::chrono::milliseconds pause = fault.bodyPause;
        if (total == 0) {
            out.set_content(std::string(), reply.contentType);
            MarkFinished(id);
            return;
        }
        out.set_content_provider(
            total, reply.contentType,
            [this, body, limit, pause](std::size_t offset, std::size_t length,
                                       httplib::DataSink& sink) {
                if (offset >= limit) {
                    return false;
                }
                std::size_t piece = std::min(length, limit - offset);
                if (pause.count() > 0) {
                    if (offset > 0 && !Pause(pause)) {
                        return false;
                    }
                    piece = std::min(piece, kSlowPiece);
                }
                return sink.write(body->data() + offset, piece);
            },
            [this, id, cut = fault.cutShort](bool success) {
                if (success && !cut) {
                    MarkFinished(id);
                }
            });
    }
};

RezedService::RezedService(ServiceOptions options) : m_impl(std::make_unique<Impl>()) {
    m_impl->options = std::move(options);
}

RezedService::~RezedService() {
    Stop();
}

bool RezedService::Start() {
    Impl& impl = *m_impl;
    if (impl.thread.joinable()) {
        return true;
    }
    if (impl.IsHttps()) {
        auto tls = std::make_unique<httplib::SSLServer>(impl.options.certFile.c_str(),
                                                        impl.options.keyFile.c_str());
        if (!tls->is_valid()) {
            impl.error = "the certificate or key could not be read: " + impl.options.certFile +
                         ", " + impl.options.keyFile;
            return false;
        }
        impl.server = std::move(tls);
    } else {
        impl.server = std::make_unique<httplib::Server>();
    }
    auto handler = [&impl](const httplib::Request& in, httplib::Response& out) {
        impl.Handle(in, out);
    };
    // Request bodies are small forms; a larger one is refused rather than held in memory.
    impl.server->set_payload_max_length(kMaxRequestBody);
    // The library's default is SO_REUSEPORT, which lets a second service listen on a port that
    // another one holds and take half its requests. SO_REUSEADDR only lets a port left in
    // TIME_WAIT be taken again; one that another socket listens on fails to bind.
    impl.server->set_socket_options([](int sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    impl.server->Get(".*", handler);
    impl.server->Post(".*", handler);

    const std::string& host = impl.options.host;
    int port = -1;
    if (impl.options.port == 0) {
        port = impl.server->bind_to_any_port(host);
    } else if (impl.server->bind_to_port(host, impl.options.port)) {
        port = impl.options.port;
    }
    if (port <= 0) {
        impl.error = "cannot listen on " + host + ":" + std::to_string(impl.options.port);
        impl.server.reset();
        return false;
    }
    impl.port = port;
    {
        std::lock_guard lock(impl.stateMutex);
        impl.stopping = false;
        impl.listenEnded = false;
    }
    // The socket listens from here on: the system queues connections until the accept loop
    // takes them.
    impl.thread = std::thread([&impl] {
        impl.server->listen_after_bind();
        {
            std::lock_guard lock(impl.stateMutex);
            impl.listenEnded = true;
        }
        impl.stateChanged.notify_all();
    });
    return true;
}

void RezedService::Stop() {
    Impl& impl = *m_impl;
    if (!impl.thread.joinable()) {
        return;
    }
    {
        std::unique_lock lock(impl.stateMutex);
        impl.stopping = true;
        impl.stateChanged.notify_all();
        // stop() acts only once the accept loop has begun, which the listening thread
        // may not have reached yet: repeat it until the loop has ended.
        while (!impl.listenEnded) {
            impl.server->stop();
            impl.stateChanged.wait_for(lock, std::chrono::milliseconds(20),
                                       [&impl] { return impl.listenEnded; });
        }
    }
    impl.thread.join();
    impl.server.reset();
}

const std::string& RezedService::ErrorText() const {
    return m_impl->error;
}

int RezedService::Port() const {
    return m_impl->port;
}

std::string RezedService::BaseAddress() const {
    return std::string(m_impl->IsHttps() ? "https" : "http") + "://" + m_impl->options.host + ":" +
           std::to_string(m_impl->port);
}

void RezedService::SetPage(const std::string& path, Page page) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->pages[path] = std::move(page);
}

void RezedService::AddDocument(const std::string& path, const std::string& file) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->documents[path] = file;
    m_impl->previews[PreviewPath(path)] = file;
}

void RezedService::SetFault(const std::string& path, Fault fault) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults[path] = std::move(fault);
}

void RezedService::ClearFaults() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
}

std::vector<RecordedRequest> RezedService::Requests() const {
    std::lock_guard lock(m_impl->mutex);
    std::vector<RecordedRequest> copy;
    copy.reserve(m_impl->records.size());
    for (const Impl::Entry& entry : m_impl->records) {
        copy.push_back(entry.record);
    }
    return copy;
}

void RezedService::ClearRequests() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->records.clear();
}

} // namespace rezed
