#pragma once
// The C-STORE client: sends one DICOM file to a DICOM node on an association of its own
// (opened, used for the one C-STORE and released, or aborted on a failure) and returns an exit
// code. The push performer makes one object per push request and calls StoreScu once per file.
//
// Exit codes of StoreScu: 0 when the file was stored (status 0 or a warning 0xBxxx) or the
// response status's high byte was 0xD0 (that status is written to g_Log() at level 2, so a peer
// that means it as a failure can be diagnosed); -1 when the association could not be prepared
// (nothing was sent); 255 when the association was rejected or failed, no presentation context
// was accepted, or the send failed without a response status (a bad file, no context for its
// SOP class, a file that cannot be decompressed, a time-out, an abort); otherwise the high byte
// of the response's failure status (167 for 0xA7xx, 192 for 0xC0xx, 1 for 0x0122).
//
// Time-out: the TCP connect, the wait for the association answer and every DIMSE wait end
// after the seconds of the per-user store's value kStoreScuTimeoutValue under
// kStoreScuSettingsKey (read at each StoreScu call; kStoreScuDefaultTimeout when missing or not
// a positive number, at most kStoreScuMaxTimeout). The abort after a failed exchange waits for
// the peer to close for up to that time again, so a peer that neither answers nor closes holds
// a send for at most twice the setting.
//
// The process must have been set up once before its first association (DicomNetworkProcess.h:
// Nagle's algorithm off, the toolkit's log discarded) and compressed files are decompressed by
// the decoders DIVInitialize registers. StoreScu blocks the calling thread for the whole
// exchange; one object is used by one thread at a time, and objects on different threads do
// not share state but the toolkit's connect time-out, which every call sets to the same setting.
#include <cstdint>
#include <cstdio>

#include "platform/CString.h"

class CBXLog;

inline constexpr const char* kStoreScuSettingsKey = "Software\\Nortavisk\\Zentrovia Rezed";
inline constexpr const char* kStoreScuTimeoutValue = "DicomNetworkTimeout";
inline constexpr int kStoreScuDefaultTimeout = 120;
inline constexpr int kStoreScuMaxTimeout = 1000;

class CStoreScu {
public:
    // logFile: a file (truncated now) that receives this client's texts, one per line, flushed
    // after each; empty for none. log: the system log for the texts (category "DCMLIB"), or
    // null; it must outlive the object. Neither changes the toolkit's process-wide log.
    CStoreScu(const CString& logFile, CBXLog* log);
    virtual ~CStoreScu();
    CStoreScu(const CStoreScu&) = delete;
    CStoreScu& operator=(const CStoreScu&) = delete;

    // Sends the file at path to host:port. Empty AE titles become "PACS_X" (calling) and
    // "ANY-SCP" (called). unused is accepted for the performer's call and ignored; decompress
    // converts the dataset to Explicit VR Little Endian before the send ("Failed to decompress"
    // when no registered decoder can).
    int StoreScu(const CString& callingAeTitle, const CString& calledAeTitle, const CString& host,
                 int port, const CString& path, int unused, bool decompress);

    // The DIMSE status of the last C-STORE response (0 before the first and after a send that
    // got none).
    std::int32_t GetLastStatus() const { return m_nLastStatus; }

    // The time-out in seconds that StoreScu uses, read from the per-user store now.
    static int ReadTimeoutSetting();

private:
    struct Send;

    void ResetOptions();
    // Sends the file on the open association; the outcome is left in send.
    void SendFile(Send& send);
    // Aborts the association after a failure, logging the steps.
    void Abort(Send& send);
    // Writes one text to the system log (level, "DCMLIB") and to the log file.
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Writes one text to the log file only, as a line.
    void WriteLogFile(const char* text);

    bool m_bAbortAssociation = false;
    std::uint32_t m_nMaxReceivePDU = 16384;
    int m_nNetworkTransferSyntax = -1; // EXS_Unknown: the local byte order's explicit VR syntax
    bool m_bHaltOnUnsuccessfulStore = true;
    bool m_bUnsuccessfulStore = false;
    std::int32_t m_nLastStatus = 0;
    bool m_bProposeOnlyRequired = false;
    bool m_bCombineTransferSyntaxes = false;
    std::int32_t m_nRepeatCount = 1;
    bool m_bCorrectUIDPadding = false;
    CString m_strLogFile;
    CBXLog* m_pLog = nullptr;
    std::FILE* m_pLogFile = nullptr; // m_strLogFile, open for the object's life
};
