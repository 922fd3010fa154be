#pragma once
// The C-MOVE client: asks a DICOM node to send one study to this program's AE title and
// receives the images itself, as a storage acceptor on the retrieve port, on the
// sub-associations the node opens. Sub-associations are accepted only from the queried node's
// address. Each received image becomes a file with a meta header in the output folder, named
// "<modality>.<SOP Instance UID>" when the UID is plain (digits and dots, at most 64
// characters), else by a generated key; nothing is written outside the folder.
//
// Waits: the TCP connect and every DIMSE wait end after the seconds of the DicomNetworkTimeout
// setting (CStoreScu::ReadTimeoutSetting), association set-up after that or 30 s, whichever is
// shorter. One object per
// retrieve, used by one thread; RetrieveStudy blocks it for the whole exchange.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/CString.h"
#include "sources/net/ScuSupport.h"

class CBXLog;
class CSearch;

class CMoveScu {
public:
    // outputFolder: where received files go. logFile: a file (truncated now) for this client's
    // texts, empty for none. log: the system log (category "DCMLIB") or null; it must outlive
    // the object.
    CMoveScu(std::string outputFolder, const CString& logFile, CBXLog* log);
    ~CMoveScu();
    CMoveScu(const CMoveScu&) = delete;
    CMoveScu& operator=(const CMoveScu&) = delete;

    // Retrieves the study of the criteria's patient ID (m_strCriteria5) and Study Instance
    // UID (m_strCriteria7) from the node of its called AE title, host and peer port, with its
    // calling AE title as the move destination and its local port as the retrieve port.
    // -1 when an AE title, the host or a port is missing (nothing sent), when the output
    // folder is missing or not writable, when the network cannot be set up (a port below 1024
    // needs a right the program may not have) or the association fails or cannot be ended
    // cleanly; otherwise the number of images the node reports as sent (0 for an unknown study).
    int RetrieveStudy(const CSearch* criteria);

    // The retrieve itself with override keys ("gggg,eeee=value"); as RetrieveStudy.
    int Retrieve(const CString& callingAeTitle, int localPort, const CString& calledAeTitle,
                 const CString& host, int peerPort, const std::vector<std::string>& keys);

    // The name a received file gets: "<modality>.<uid>" for a plain UID, else a generated one.
    static std::string ReceivedFileName(const char* modality, const std::string& sopInstanceUid);

    int CompletedCount() const { return m_nCompleted; }
    int FailedCount() const { return m_nFailed; }
    // The files written by the last retrieve.
    const std::vector<std::string>& ReceivedFiles() const { return m_receivedFiles; }

private:
    struct Session;
    friend struct Session;

    std::string m_strOutputFolder;
    scu::ClientLog m_log;
    std::uint32_t m_nMaxPDU = 16384;
    int m_nMaxAcseTimeout = 30; // seconds for the association set-up at most
    bool m_bIgnorePendingDatasets = true;
    int m_nCompleted = 0;
    int m_nFailed = 0;
    std::vector<std::string> m_receivedFiles;
};
