/*
 * Runs one DICOM C-FIND through the toolkit's SCU class and turns the answers into flat rows and
 * study-list XML. FindScu checks the keys and port, builds the query dataset from path keys, sets
 * up a FindSession with the time-outs and one presentation context, then negotiates, queries, and
 * releases or aborts. During the query, FindSession appends each pending answer to the caller's
 * vectors and keeps the final status. That status, together with the network condition, decides
 * the result. QueryStudies builds a Study Root key list from trimmed criteria, and StudiesXml
 * reads rows back by tag through RowValue, so rows and XML attributes need not share an order.
 */
#include "sources/net/CFindScu.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcpath.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scu.h>

#include "model/CSearch.h"
#include "sources/net/CStoreScu.h"
#include "support/TextUtils.h"
#include "support/XmlEscape.h"

namespace {

// The characters passed to Trim for each search criterion.
constexpr const char* kBlanks = " \t\r\n";

// The keys of a row, in order.
const DcmTagKey kRowKeys[] = {
    DCM_AccessionNumber,  DCM_CodeValue,           DCM_ModalitiesInStudy,
    DCM_StudyDescription, DCM_StudyDate,           DCM_PatientName,
    DCM_PatientID,        DCM_PatientBirthDate,    DCM_PatientSex,
    DCM_StudyInstanceUID, DCM_RequestingPhysician, DCM_RequestedProcedureDescription,
};

// The STUDY element's attributes and the keys their values come from.
struct XmlAttribute {
    // Written into each STUDY element exactly as it stands.
    const char* name;
    DcmTagKey key;
};
// StudiesXml writes attributes in this order and looks each key up in the row by tag, so a key
// missing from kRowKeys would always come out as an empty value.
const XmlAttribute kXmlAttributes[] = {
    {"T00100010", DCM_PatientName},         {"T00100020", DCM_PatientID},
    {"T00100030", DCM_PatientBirthDate},    {"T00100040", DCM_PatientSex},
    {"T00321032", DCM_RequestingPhysician}, {"T00321060", DCM_RequestedProcedureDescription},
    {"T00080100", DCM_CodeValue},           {"T00080050", DCM_AccessionNumber},
    {"T0020000D", DCM_StudyInstanceUID},    {"T00080061", DCM_ModalitiesInStudy},
    {"T00081030", DCM_StudyDescription},    {"T00080020", DCM_StudyDate},
};

// One C-FIND exchange: each pending answer becomes a row and a copy of its dataset, and the
// final response's status is kept.
class FindSession : public DcmSCU {
public:
    // Either pointer may be null, and answers are then not collected into it; the vectors must
    // outlive the session, and they are appended to, never cleared.
    FindSession(std::vector<CFindScu::Row>* rows,
                std::vector<std::unique_ptr<DcmDataset>>* datasets)
        : m_rows(rows), m_datasets(datasets) {}

    // The final response's status; false when none arrived.
    bool FinalStatus(Uint16* status) const {
        *status = m_finalStatus;
        // m_finalStatus stays 0 when no final response came, and 0 is also the success value, so
        // callers must test the returned flag before the status.
        return m_finished;
    }

protected:
    // The toolkit calls this for each response to sendFINDRequest, and setting waitForNextResponse
    // keeps it reading. A pending status carries one match; any other status ends the exchange.
    OFCondition handleFINDResponse(const T_ASC_PresentationContextID /*presID*/,
                                   QRResponse* response, OFBool& waitForNextResponse) override {
        // A null response stops the wait and yields an error condition instead of a status.
        if (!response) {
            waitForNextResponse = OFFalse;
            return DIMSE_NULLKEY;
        }
        // A pending response without a dataset is still waited past and adds nothing.
        if (DICOM_PENDING_STATUS(response->m_status)) {
            if (response->m_dataset) {
                AddAnswer(*response->m_dataset);
            }
            waitForNextResponse = OFTrue;
            return EC_Normal;
        }
        // Success, warning, cancel and failure statuses all land here; FindScu judges the kept
        // value.
        m_finalStatus = response->m_status;
        m_finished = true;
        waitForNextResponse = OFFalse;
        return EC_Normal;
    }

private:
    // One copy is converted to UTF-8 and serves both the row and the kept dataset, so the two
    // always agree.
    void AddAnswer(const DcmDataset& identifiers) {
        auto copy = std::make_unique<DcmDataset>(identifiers);
        // Left as they came when the character set cannot be converted.
        static_cast<void>(copy->convertToUTF8());
        if (m_rows) {
            CFindScu::Row row;
            row.reserve(std::size(kRowKeys));
            for (const DcmTagKey& key : kRowKeys) {
                // Each text starts with the tag in lower-case hex, e.g. (0010,0020) gives
                // "0010,0020,", which is 10 characters plus the terminator in 16 bytes.
                char prefix[16];
                std::snprintf(prefix, sizeof prefix, "%04x,%04x,", key.getGroup(),
                              key.getElement());
                OFString value;
                // OFFalse searches the top level only; a missing or unreadable element gives an
                // empty value, so every row holds exactly one text per key.
                if (copy->findAndGetOFStringArray(key, value, OFFalse).bad()) {
                    value.clear();
                }
                // Built from pointer and length, so the whole OFString is copied.
                row.push_back(prefix + std::string(value.c_str(), value.length()));
            }
            m_rows->push_back(std::move(row));
        }
        if (m_datasets) {
            m_datasets->push_back(std::move(copy));
        }
    }

    std::vector<CFindScu::Row>* m_rows;
    std::vector<std::unique_ptr<DcmDataset>>* m_datasets;
    Uint16 m_finalStatus = 0;
    bool m_finished = false;
};

} // namespace

// All of this client's log texts go through m_log, to the file and to the system log.
CFindScu::CFindScu(const CString& logFile, CBXLog* log) : m_log(logFile, log) {}

CFindScu::~CFindScu() = default;

namespace {

// A whole text of hexadecimal digits as a number; -1 for anything else or more than 8 digits.
long HexNumber(std::string_view text) {
    // Empty text, or more than 8 digits, is refused, which keeps any value within 32 bits.
    if (text.empty() || text.size() > 8) {
        return -1;
    }
    long value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return -1;
        }
        // E.g. "0D": 0*16+0 = 0, then 0*16+13 = 13.
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

// Scans in row order and returns the value of the first text whose first two comma fields equal
// the group and element. Digits compare by value, so "0020,000d" and "0020,000D" both match (0x20,
// 0x0D). Texts with fewer than two commas, or fields that are not hex, are skipped.
std::string CFindScu::RowValue(const Row& row, unsigned group, unsigned element) {
    for (const std::string& text : row) {
        const std::size_t first = text.find(',');
        const std::size_t second =
            first == std::string::npos ? std::string::npos : text.find(',', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::string_view view(text);
        if (HexNumber(view.substr(0, first)) == static_cast<long>(group) &&
            HexNumber(view.substr(first + 1, second - first - 1)) == static_cast<long>(element)) {
            // The value may itself hold commas; only the first two separate fields.
            return text.substr(second + 1);
        }
    }
    return std::string();
}

// Each row becomes one self-closing STUDY element carrying all twelve attributes, empty ones
// included; an empty rows vector gives "<ROOT></ROOT>".
std::string CFindScu::StudiesXml(const std::vector<Row>& rows) {
    std::string out = "<ROOT>";
    for (const Row& row : rows) {
        out += "<STUDY";
        for (const XmlAttribute& attribute : kXmlAttributes) {
            out += ' ';
            out += attribute.name;
            out += "='";
            // The value is passed through AppendXmlEscaped before it goes inside the single
            // quotes.
            AppendXmlEscaped(out,
                             RowValue(row, attribute.key.getGroup(), attribute.key.getElement()));
            out += '\'';
        }
        out += " />";
    }
    return out + "</ROOT>";
}

// Setup failures return -1 before anything is sent; once the network is initialized, the result is
// only 1 or 0.
int CFindScu::FindScu(const CString& callingAeTitle, const CString& calledAeTitle,
                      const CString& host, int port, bool patientRoot,
                      const std::vector<std::string>& keys, std::vector<Row>* rows,
                      std::vector<std::unique_ptr<DcmDataset>>* datasets) {
    m_log.WriteFileLine("FindScu - Start");
    m_log.Write(4, "Query SCU; host - %s, port - %d", host.GetString(), port);
    if (keys.empty()) {
        m_log.Write(1, "Missing input parameters (search criteria)");
        return -1;
    }
    // The port is narrowed to Uint16 below, so it must be checked here; 70000 would otherwise wrap
    // to 4464.
    if (port <= 0 || port > 65535) {
        m_log.Write(1, "Bad port: %d", port);
        return -1;
    }
    DcmDataset query;
    // Each key is applied as a path with a value, e.g. "0010,0020=123" sets the query's Patient ID
    // to 123, while "0010,0030=" adds an empty return key. The first bad key ends the call.
    DcmPathProcessor keyProcessor;
    for (const std::string& key : keys) {
        const OFCondition applied = keyProcessor.applyPathWithValue(&query, OFString(key.c_str()));
        if (applied.bad()) {
            m_log.Write(1, "Bad override key/path: %s: %s", key.c_str(), applied.text());
            return -1;
        }
    }
    // Only a warning; the query still runs.
    if (!dcmDataDict.isDictionaryLoaded()) {
        m_log.Write(6, "Warning: no data dictionary loaded, check environment variable: %s",
                    DCM_DICT_ENVIRONMENT_VARIABLE);
    }
    // The same network time-out setting that CStoreScu reads, in seconds.
    const int timeout = CStoreScu::ReadTimeoutSetting();
    // A shorter setting bounds the association set-up too.
    const int acseTimeout = std::min(m_nMaxAcseTimeout, timeout);
    // patientRoot picks the information model; the same UID is then used to find the accepted
    // context.
    const char* model = patientRoot ? UID_FINDPatientRootQueryRetrieveInformationModel
                                    : UID_FINDStudyRootQueryRetrieveInformationModel;
    FindSession session(rows, datasets);
    session.setAETitle(callingAeTitle.GetString());
    session.setPeerAETitle(calledAeTitle.GetString());
    session.setPeerHostName(host.GetString());
    session.setPeerPort(static_cast<Uint16>(port));
    session.setMaxReceivePDULength(m_nMaxReceivePDU);
    // The toolkit keeps the connect time-out in one global; every client sets the same setting.
    session.setConnectionTimeout(timeout);
    session.setACSETimeout(static_cast<Uint32>(acseTimeout));
    // Non-blocking mode is what makes the DIMSE time-out below apply to each wait.
    session.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    session.setDIMSETimeout(static_cast<Uint32>(timeout));
    // DefaultTransferSyntaxes fills exactly three entries, which is the size this array and the
    // loop assume.
    const char* syntaxes[3];
    scu::DefaultTransferSyntaxes(syntaxes);
    OFList<OFString> transferSyntaxes;
    for (const char* syntax : syntaxes) {
        transferSyntaxes.push_back(syntax);
    }
    // Only this one presentation context is proposed.
    session.addPresentationContext(model, transferSyntaxes);

    OFCondition cond = session.initNetwork();
    if (cond.bad()) {
        m_log.Write(1, "Error in ASC_initializeNetwork: %s", cond.text());
        return -1;
    }
    cond = session.negotiateAssociation();
    if (cond.good()) {
        // Asks for the context the node accepted for the model; 0 means none was accepted, and
        // this is turned into a bad condition so that the association is aborted.
        const T_ASC_PresentationContextID context = session.findPresentationContextID(model, "");
        cond = context == 0 ? NET_EC_NoAcceptablePresentationContexts
                            : session.sendFINDRequest(context, &query, nullptr);
        // m_bAbortAssociation forces an abort even after a good query.
        if (cond.good() && !m_bAbortAssociation) {
            static_cast<void>(session.releaseAssociation());
        } else {
            static_cast<void>(session.abortAssociation());
        }
    }
    if (cond.bad()) {
        m_log.Write(1, "Failed in performQuery - %s", cond.text());
    }
    // The node's final status decides: a failed or refused query found nothing.
    Uint16 status = 0;
    // E.g. a final status of 0x0000 or 0xB000 (a warning) counts as good, while 0xA700 or 0xC000
    // counts as a failure.
    const bool finished = session.FinalStatus(&status);
    const bool statusGood = finished && (status == STATUS_Success || DICOM_WARNING_STATUS(status));
    // Only the status is logged here; a bad condition was already logged above.
    if (cond.good() && !statusGood) {
        if (finished) {
            m_log.Write(1, "C-FIND failed: status 0x%04x (%s)", static_cast<unsigned>(status),
                        DU_cfindStatusString(status));
        } else {
            m_log.Write(1, "C-FIND failed: no final response");
        }
    }
    // A good exchange whose final status failed still returns 0, not -1.
    const int result = cond.good() && statusGood ? 1 : 0;
    m_log.Write(2, "C-FIND Exit code = %d", result);
    return result;
}

// At study level, this asks for the studies that match the trimmed name, ID and accession, and
// returns them as StudiesXml text.
CString CFindScu::QueryStudies(const CSearch* criteria) {
    if (!criteria) {
        return CString();
    }
    const std::string name = Trim(criteria->m_strCriteria1.str(), kBlanks);
    const std::string id = Trim(criteria->m_strCriteria5.str(), kBlanks);
    const std::string accession = Trim(criteria->m_strCriteria7.str(), kBlanks);
    // At least one criterion must be non-empty, or nothing is sent.
    if (name.empty() && id.empty() && accession.empty()) {
        return CString();
    }
    if (criteria->m_strCallingAE.IsEmpty() || criteria->m_strCalledAE.IsEmpty() ||
        criteria->m_strHost.IsEmpty() || criteria->m_nPeerPort <= 0) {
        return CString();
    }
    // The first key sets the query level, and the three criteria carry the match values; an empty
    // value matches anything under DICOM matching. The rest are empty return keys. Keys with no
    // row entry, e.g. (0040,0010), are asked for but not kept in rows.
    const std::vector<std::string> keys = {
        "0008,0052=STUDY",   "0008,0050=" + accession,
        "0010,0010=" + name, "0010,0020=" + id,
        "0010,0030=",        "0010,0040=",
        "0020,000D=",        "0008,0100=",
        "0008,0061=",        "0008,1030=",
        "0008,0020=",        "0032,1032=",
        "0032,1060=",        "0040,0010=",
        "0040,0001=",        "0008,0060=",
        "0040,0002=",
    };
    std::vector<Row> rows;
    // false selects Study Root; no datasets are kept.
    const int result =
        FindScu(criteria->m_strCallingAE, criteria->m_strCalledAE, criteria->m_strHost,
                criteria->m_nPeerPort, false, keys, &rows, nullptr);
    // A result of 0 or -1 gives an empty text, the same as missing criteria; a good query with no
    // matches gives "<ROOT></ROOT>".
    return result > 0 ? CString(StudiesXml(rows)) : CString();
}
