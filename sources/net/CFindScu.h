#pragma once
// The C-FIND client: asks a DICOM node for studies with one C-FIND (Study Root) and gives the
// answers as flat study-list XML text, "<ROOT>" and one STUDY element per answer, values
// XML-escaped in single quotes.
//
// Waits: the TCP connect and every DIMSE wait end after the seconds of the DicomNetworkTimeout
// setting (CStoreScu::ReadTimeoutSetting), the association set-up after that or 30 s, whichever is
// shorter, so a silent node
// cannot hold the calling thread for ever. The toolkit's own log is left as the process set it
// up (DicomNetworkProcess.h). One object per query, used by one thread; QueryStudies blocks it
// for the whole exchange.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/CString.h"
#include "sources/net/ScuSupport.h"

class CBXLog;
class CSearch;
class DcmDataset;

class CFindScu {
public:
    // One answer: "gggg,eeee,value" texts, one per returned key (kRowKeys, in that order).
    using Row = std::vector<std::string>;

    // logFile: a file (truncated now) for this client's texts, empty for none. log: the
    // system log (category "DCMLIB") or null; it must outlive the object.
    CFindScu(const CString& logFile, CBXLog* log);
    ~CFindScu();
    CFindScu(const CFindScu&) = delete;
    CFindScu& operator=(const CFindScu&) = delete;

    // Runs one C-FIND with the override keys ("gggg,eeee=value"). Returns -1 when keys is empty
    // or holds a bad key, or the network cannot be set up (nothing sent); 1 when the query ran
    // to a good end and the node's final status is success or a warning; 0 when it failed,
    // also when the node answered a failure or refused status (logged with the status). Each
    // answer adds a row to rows and its dataset to datasets (either may be null); values are
    // converted to UTF-8 from the answer's character set.
    int FindScu(const CString& callingAeTitle, const CString& calledAeTitle, const CString& host,
                int port, bool patientRoot, const std::vector<std::string>& keys,
                std::vector<Row>* rows, std::vector<std::unique_ptr<DcmDataset>>* datasets);

    // The studies that match the criteria's patient name, patient ID and accession number
    // (trimmed; at least one must be given) on the node of its calling and called AE titles,
    // host and peer port. Empty without criteria or connection settings (nothing sent) and
    // when the query failed or the node answered a failure status.
    CString QueryStudies(const CSearch* criteria);

    // The flat XML of rows.
    static std::string StudiesXml(const std::vector<Row>& rows);
    // The value of (group,element) in row: everything after a row text's second comma, whose
    // two numbers before it match; empty when none does.
    static std::string RowValue(const Row& row, unsigned group, unsigned element);

private:
    scu::ClientLog m_log;
    // The query tool's options.
    std::uint32_t m_nMaxReceivePDU = 16384;
    int m_nMaxAcseTimeout = 30; // seconds for the association set-up at most
    bool m_bAbortAssociation = false;
};
