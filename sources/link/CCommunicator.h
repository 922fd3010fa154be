// The link to the study-list companion: each operation sends one message ("KEYWORD|field|...",
// fields as they are, no line end) on a connection of its own and tells a failure in a box.
// Reports are handed over in a file of the private temporary folder, named by the local time
// stamp and left for the companion.
//
// Threads: any; one lock makes the operations run one at a time, so messages never
// interleave. Boxes are shown through the box handler on the calling thread with the lock
// held; the owner's handler posts to the user-interface thread when called from a worker.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/CString.h"
#include "sources/link/CNamedPipe.h"

class ICommunicator {
public:
    virtual ~ICommunicator() = default;
    virtual void UpdateReport(CString argument, CString report) = 0;
    virtual void SaveReport(CString argument, CString report) = 0;
    virtual void SaveDictation(CString first, CString second) = 0;
    virtual void SaveAnnotation(CString argument) = 0;
};

// A box of the link: its string-table id and its text with the insert filled in.
using LinkBoxHandler = std::function<void(unsigned id, const CString& text)>;

class CCommunicator : public ICommunicator {
public:
    // Without a handler, boxes are written to g_Log().
    explicit CCommunicator(LinkBoxHandler boxes = nullptr);
    ~CCommunicator() override = default;
    CCommunicator(const CCommunicator&) = delete;
    CCommunicator& operator=(const CCommunicator&) = delete;

    void UpdateReport(CString argument, CString report) override;
    void SaveReport(CString argument, CString report) override;
    void SaveDictation(CString first, CString second) override;
    void SaveAnnotation(CString argument) override;

private:
    struct ReportIds {
        const char* keyword;
        unsigned notResponding;
        unsigned fileFailed;
        unsigned writeFailed;
    };
    void SendReport(const ReportIds& ids, const CString& argument, const CString& report);
    void Send(CNamedPipe& pipe, unsigned notResponding, unsigned writeFailed,
              const std::string& message);
    void ShowBox(unsigned id, const std::string& insert);

    CNamedPipe m_Pipe;
    std::mutex m_Lock;
    LinkBoxHandler m_boxes;
};

// Writes text to a new file in the private temporary folder named by the local time stamp
// and ".txt" (a suffix is added when that name is taken); returns its path, or empty with
// the path tried in failedPath. The file is private to the user.
std::string WriteLinkReportFile(const std::string& text, std::string& failedPath);
