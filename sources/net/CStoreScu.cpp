/*
 * Implements the C-STORE client on the DCMTK toolkit. StoreScu resets the per-call options, reads
 * the time-out, builds a network and association parameters, proposes two presentation contexts
 * per storage SOP class and requests the association. On acceptance it hands a Send record to
 * SendFile, which loads the file, picks an accepted context and runs one C-STORE, leaving the
 * exchange condition in the record and the response status in m_nLastStatus. StoreScu then
 * releases or aborts, destroys the association and network, and turns m_bUnsuccessfulStore and
 * m_nLastStatus into the exit code.
 */
#include "sources/net/CStoreScu.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/dul.h>
#include <dcmtk/ofstd/ofstd.h>

#include "platform/DicomFile.h"
#include "sources/net/ScuSupport.h"
#include "support/CBXLog.h"
#include "support/CBXRegistry.h"

namespace {

constexpr const char* kCategory = "DCMLIB";
// Presentation context ids are one byte and odd, so 255 is the last id AddStorageContexts may hand
// out.
constexpr int kLastContextId = 255;

// Log levels of the system log.
constexpr int kSending = 3;
constexpr int kWarning = 6;

using scu::AssociationPtr;
using scu::kDefaultCalledAeTitle;
using scu::kDefaultCallingAeTitle;
using scu::kFailure;
using scu::kNotice;
using scu::kProgress;
using scu::LocalHostName;
using scu::NetworkPtr;
using scu::ParamsPtr;

// Explicit VR in the local byte order first, then the other two uncompressed syntaxes.
void TransferSyntaxes(const char* (&preferred)[1], const char* (&fallback)[2]) {
    // On a little-endian host the preferred syntax is Explicit VR Little Endian and the fallbacks
    // are Explicit VR Big Endian then Implicit VR Little Endian; a big-endian host swaps the
    // explicit pair.
    const bool little = gLocalByteOrder == EBO_LittleEndian;
    preferred[0] =
        little ? UID_LittleEndianExplicitTransferSyntax : UID_BigEndianExplicitTransferSyntax;
    fallback[0] =
        little ? UID_BigEndianExplicitTransferSyntax : UID_LittleEndianExplicitTransferSyntax;
    fallback[1] = UID_LittleEndianImplicitTransferSyntax;
}

} // namespace

// What one StoreScu call has in hand.
struct CStoreScu::Send {
    // Borrowed, not owned: StoreScu's AssociationPtr keeps the association and path points into
    // the caller's CString, both alive for the whole send.
    T_ASC_Association* association = nullptr;
    const char* path = nullptr;
    bool decompress = false;
    int timeout = kStoreScuDefaultTimeout;
    // Starting as EC_Normal lets StoreScu's repeat loop make its first pass.
    OFCondition result = EC_Normal; // of the exchange, not of the store's status
};

// A log file that cannot be opened leaves m_pLogFile null, and WriteLogFile then writes nothing.
CStoreScu::CStoreScu(const CString& logFile, CBXLog* log) : m_strLogFile(logFile), m_pLog(log) {
    if (!m_strLogFile.IsEmpty()) {
        m_pLogFile = std::fopen(m_strLogFile.GetString(), "w");
    }
}

CStoreScu::~CStoreScu() {
    if (m_pLogFile) {
        std::fclose(m_pLogFile);
    }
}

// StoreScu calls this first, so a reused object starts each file with no failure flag and no last
// status from the previous file.
void CStoreScu::ResetOptions() {
    m_bAbortAssociation = false;
    m_nMaxReceivePDU = 16384;
    m_nNetworkTransferSyntax = EXS_Unknown;
    m_bHaltOnUnsuccessfulStore = true;
    m_bUnsuccessfulStore = false;
    m_nLastStatus = 0;
    m_bProposeOnlyRequired = false;
    m_bCombineTransferSyntaxes = false;
    m_nRepeatCount = 1;
    m_bCorrectUIDPadding = false;
}

void CStoreScu::Log(int level, const char* format, ...) {
    // Texts longer than 2047 characters are cut by vsnprintf, which still ends the buffer with a
    // NUL.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (m_pLog) {
        m_pLog->WriteEntry(level, kCategory, text);
    }
    WriteLogFile(text);
}

void CStoreScu::WriteLogFile(const char* text) {
    if (m_pLogFile) {
        std::fputs(text, m_pLogFile);
        std::fputc('\n', m_pLogFile);
        // Flushing each line puts the text on disk at once, not only when the destructor closes
        // the file.
        std::fflush(m_pLogFile);
    }
}

int CStoreScu::ReadTimeoutSetting() {
    CBXRegistry settings(HKEY_CURRENT_USER, kStoreScuSettingsKey, false, true);
    // strtol gives 0 for an empty or non-numeric value, so "" or "abc" yield
    // kStoreScuDefaultTimeout (120), as does "-5"; "45" gives 45 and "5000" is capped at
    // kStoreScuMaxTimeout (1000).
    const long seconds =
        std::strtol(settings.GetString(kStoreScuTimeoutValue, "").c_str(), nullptr, 10);
    if (seconds <= 0) {
        return kStoreScuDefaultTimeout;
    }
    return seconds < kStoreScuMaxTimeout ? static_cast<int>(seconds) : kStoreScuMaxTimeout;
}

namespace {

// Proposes every storage SOP class of the toolkit's short list twice: with the preferred
// syntax and with the fallbacks. False when a context id would pass 255.
OFCondition AddStorageContexts(T_ASC_Parameters* params, bool& tooMany) {
    const char* preferred[1];
    const char* fallback[2];
    TransferSyntaxes(preferred, fallback);
    // Ids advance by two from 1 and so stay odd: the distinct SOP class k (from 0) gets 4k+1 and
    // 4k+3, class 63 takes 253 and 255, and a further class stops with tooMany.
    int id = 1;
    for (int i = 0; i < numberOfDcmShortSCUStorageSOPClassUIDs; ++i) {
        const char* sopClass = dcmShortSCUStorageSOPClassUIDs[i];
        bool duplicate = false;
        for (int j = 0; j < i && !duplicate; ++j) {
            duplicate = std::string(dcmShortSCUStorageSOPClassUIDs[j]) == sopClass;
        }
        // A SOP class already earlier in the list is proposed only once and uses no further ids.
        if (duplicate) {
            continue;
        }
        for (int pass = 0; pass < 2; ++pass) {
            if (id > kLastContextId) {
                tooMany = true;
                return ASC_BADPRESENTATIONCONTEXTID;
            }
            // Pass 0 offers only the preferred syntax and pass 1 the two fallbacks, so the peer
            // can accept the class on either context.
            const OFCondition cond =
                pass == 0 ? ASC_addPresentationContext(params,
                                                       static_cast<T_ASC_PresentationContextID>(id),
                                                       sopClass, preferred, 1)
                          : ASC_addPresentationContext(params,
                                                       static_cast<T_ASC_PresentationContextID>(id),
                                                       sopClass, fallback, 2);
            if (cond.bad()) {
                return cond;
            }
            id += 2;
        }
    }
    return EC_Normal;
}

} // namespace

int CStoreScu::StoreScu(const CString& callingAeTitle, const CString& calledAeTitle,
                        const CString& host, int port, const CString& path, int /*unused*/,
                        bool decompress) {
    ResetOptions();
    WriteLogFile("EchoScu - Start");
    if (m_pLog) {
        m_pLog->WriteFormat(4, kCategory, "pushToLocalQNR; host - %s, port - %d, sourse - %s",
                            host.GetString(), port, path.GetString());
    }
    const char* calling =
        callingAeTitle.IsEmpty() ? kDefaultCallingAeTitle : callingAeTitle.GetString();
    const char* called =
        calledAeTitle.IsEmpty() ? kDefaultCalledAeTitle : calledAeTitle.GetString();

    if (!dcmDataDict.isDictionaryLoaded()) {
        Log(kWarning, "Warning: no data dictionary loaded, check environment variable: %s",
            DCM_DICT_ENVIRONMENT_VARIABLE);
    }

    const int timeout = ReadTimeoutSetting();
    // The toolkit keeps the connect time-out in one global; every send sets the same setting.
    dcmConnectionTimeout.set(timeout);

    T_ASC_Network* rawNetwork = nullptr;
    // As a requestor with port 0 the network opens no listening socket; NetworkPtr takes whatever
    // the call left, so each early return below frees it.
    OFCondition cond = ASC_initializeNetwork(NET_REQUESTOR, 0, timeout, &rawNetwork);
    NetworkPtr network(rawNetwork);
    if (cond.bad()) {
        Log(kFailure, "Error in ASC_initializeNetwork: %s", cond.text());
        return -1;
    }

    T_ASC_Parameters* rawParams = nullptr;
    cond = ASC_createAssociationParameters(&rawParams, static_cast<long>(m_nMaxReceivePDU));
    // Until an association exists, params owns the parameters and frees them on each early return.
    ParamsPtr params(rawParams);
    if (cond.bad()) {
        Log(kFailure, "Error in ASC_createAssociationParameters: %s", cond.text());
        return -1;
    }
    ASC_setAPTitles(params.get(), calling, called, nullptr);
    cond = ASC_setTransportLayerType(params.get(), OFFalse);
    if (cond.bad()) {
        Log(kFailure, "Error in ASC_setTransportLayerType: %s", cond.text());
        return -1;
    }
    // For host "server" and port 104 the peer address is "server:104".
    const std::string peer = std::string(host.GetString()) + ":" + std::to_string(port);
    ASC_setPresentationAddresses(params.get(), LocalHostName().c_str(), peer.c_str());

    bool tooMany = false;
    cond = AddStorageContexts(params.get(), tooMany);
    if (cond.bad()) {
        if (tooMany) {
            Log(kNotice, "Too many presentation contexts");
        }
        Log(kFailure, "Error in addStoragePresentationContexts: %s", cond.text());
        return -1;
    }

    Log(kProgress, "Requesting Association");
    T_ASC_Association* rawAssociation = nullptr;
    // DUL_NOBLOCK with timeout bounds the wait for the peer's answer by the same seconds as the
    // connect.
    cond = ASC_requestAssociation(network.get(), params.get(), &rawAssociation, nullptr, nullptr,
                                  DUL_NOBLOCK, timeout);
    // An association, made also when the request failed, owns the parameters from now on.
    AssociationPtr association(rawAssociation);
    if (association) {
        // The association frees the parameters from now on, so params gives them up to avoid a
        // second free; the returned pointer is not needed.
        static_cast<void>(params.release());
    }
    if (cond.bad()) {
        // Only a rejection carries reject parameters to print. Both failure kinds mark the store
        // unsuccessful with no status, which ends as exit code 255.
        if (cond == DUL_ASSOCIATIONREJECTED && association) {
            T_ASC_RejectParameters reject;
            ASC_getRejectParameters(association->params, &reject);
            OFString text;
            ASC_printRejectParameters(text, &reject);
            Log(kFailure, "Association Rejected: %s", text.c_str());
        } else {
            Log(kFailure, "Association Request Failed: %s", cond.text());
        }
        m_bUnsuccessfulStore = true;
    } else if (ASC_countAcceptedPresentationContexts(association->params) == 0) {
        Log(kFailure, "No Acceptable Presentation Contexts");
        m_bUnsuccessfulStore = true;
        // The peer accepted the association itself: end it properly.
        ASC_abortAssociation(association.get());
    } else {
        Log(kProgress, "Association Accepted (Max Send PDV: %lu)",
            static_cast<unsigned long>(association->sendPDVLength));
        Send send;
        send.association = association.get();
        send.path = path.GetString();
        send.decompress = decompress;
        send.timeout = timeout;
        // m_nRepeatCount is 1 after ResetOptions, so one file is sent; the loop stops at the first
        // send whose exchange failed.
        for (int i = 0; i < m_nRepeatCount && send.result.good(); ++i) {
            SendFile(send);
        }
        cond = send.result;
        // A good exchange is released even when the store's status was a failure, since
        // send.result tracks only the network exchange.
        if (cond.good() && !m_bAbortAssociation) {
            Log(kProgress, "Releasing Association");
            cond = ASC_releaseAssociation(association.get());
            if (cond.bad()) {
                Log(kFailure, "Association Release Failed: %s", cond.text());
            }
        } else if (cond == DUL_PEERREQUESTEDRELEASE) {
            // A peer asking for release mid-exchange gets an abort, while a peer that aborted
            // needs nothing more from this side.
            Log(kNotice, "Protocol Error: peer requested release (Aborting)");
            Abort(send);
        } else if (cond == DUL_PEERABORTEDASSOCIATION) {
            Log(kProgress, "Peer Aborted Association");
        } else {
            Log(kFailure, "SCU Failed: %s", cond.text());
            Abort(send);
        }
    }

    // Taking the pointers out of the smart pointers hands them to the destroy calls, which take
    // their address, and leaves nothing to free twice.
    T_ASC_Association* ending = association.release();
    if (ending) {
        cond = ASC_destroyAssociation(&ending);
        if (cond.bad()) {
            Log(kNotice, "Error in ASC_destroyAssociation: %s", cond.text());
        }
    }
    T_ASC_Network* dropping = network.release();
    cond = ASC_dropNetwork(&dropping);
    if (cond.bad()) {
        Log(kNotice, "Error in ASC_dropNetwork: %s", cond.text());
    }

    int exitCode = 0;
    // m_bHaltOnUnsuccessfulStore is true after ResetOptions. Traced: status 0xA700 gives 0xA7 =
    // 167; status 0x0000 or 0xB000 never sets the failure flag and gives 0.
    if (m_bUnsuccessfulStore && m_bHaltOnUnsuccessfulStore) {
        if (m_nLastStatus == 0) {
            exitCode = 255;
        } else {
            exitCode = (m_nLastStatus >> 8) & 0xFF;
            if (exitCode == 0xD0) {
                // Kept as success; written down for a peer that means it as a failure.
                g_Log().WriteFormat(kNotice, kCategory,
                                    "C-STORE of %s answered with status 0x%04X, counted as stored",
                                    path.GetString(), static_cast<unsigned>(m_nLastStatus));
                exitCode = 0;
            }
        }
    }
    Log(kNotice, "CSTORE Exit code = %d", exitCode);
    return exitCode;
}

void CStoreScu::Abort(Send& send) {
    Log(kProgress, "Aborting Association");
    const OFCondition cond = ASC_abortAssociation(send.association);
    if (cond.bad()) {
        Log(kFailure, "Association Abort Failed: %s", cond.text());
    }
}

void CStoreScu::SendFile(Send& send) {
    // Post-incrementing the association's counter gives each C-STORE on it its own message id.
    const DIC_US messageId = send.association->nextMsgID++;
    Log(kSending, "Sending file: %s", send.path);

    DcmFileFormat file;
    OFCondition cond = platform::LoadDicomFile(file, send.path);
    if (cond.bad()) {
        Log(kFailure, "Bad DICOM file: %s: %s", send.path, cond.text());
        m_bUnsuccessfulStore = true;
        send.result = cond;
        return;
    }
    DcmDataset* dataset = file.getDataset();
    DIC_UI sopClass = {};
    DIC_UI sopInstance = {};
    if (!DU_findSOPClassAndInstanceInDataSet(dataset, sopClass, sizeof sopClass, sopInstance,
                                             sizeof sopInstance, m_bCorrectUIDPadding)) {
        Log(kFailure, "No SOP Class & Instance UIDs in file: %s", send.path);
        m_bUnsuccessfulStore = true;
        send.result = DIMSE_BADDATA;
        return;
    }

    // The syntax the file was read in is kept before any decompression; the first context search
    // below matches against it.
    const DcmXfer stored(dataset->getOriginalXfer());
    if (send.decompress) {
        // Success is judged by canWriteXfer, not by chooseRepresentation's result: with no decoder
        // able to convert, the dataset cannot be written as Explicit VR Little Endian.
        dataset->chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
        if (!dataset->canWriteXfer(EXS_LittleEndianExplicit)) {
            Log(kFailure, "Failed to decompress: %s", send.path);
            m_bUnsuccessfulStore = true;
            send.result = EC_CannotChangeRepresentation;
            return;
        }
    }

    // A context in the file's own syntax when there is one, else any for its SOP class.
    T_ASC_PresentationContextID contextId =
        ASC_findAcceptedPresentationContextID(send.association, sopClass, stored.getXferID());
    // 0 means no accepted context matched; the second lookup takes any accepted syntax for the SOP
    // class.
    if (contextId == 0) {
        contextId = ASC_findAcceptedPresentationContextID(send.association, sopClass);
    }
    if (contextId == 0) {
        Log(kFailure, "No presentation context for: (%s) %s",
            dcmFindNameOfUID(sopClass, "unknown SOP class"), sopClass);
        m_bUnsuccessfulStore = true;
        send.result = DIMSE_NOVALIDPRESENTATIONCONTEXTID;
        return;
    }
    T_ASC_PresentationContext context;
    ASC_findAcceptedPresentationContext(send.association->params, contextId, &context);
    const DcmXfer accepted(context.acceptedTransferSyntax);
    Log(kProgress, "Transfer: %s -> %s", stored.getXferName(), accepted.getXferName());

    T_DIMSE_C_StoreRQ request = {};
    request.MessageID = messageId;
    OFStandard::strlcpy(request.AffectedSOPClassUID, sopClass, sizeof request.AffectedSOPClassUID);
    OFStandard::strlcpy(request.AffectedSOPInstanceUID, sopInstance,
                        sizeof request.AffectedSOPInstanceUID);
    request.DataSetType = DIMSE_DATASET_PRESENT;
    request.Priority = DIMSE_PRIORITY_LOW;
    Log(kProgress, "Store SCU RQ: MsgID %d, (%s)", static_cast<int>(messageId),
        dcmFindNameOfUID(sopClass, "unknown SOP class"));

    T_DIMSE_C_StoreRSP response = {};
    DcmDataset* rawDetail = nullptr;
    cond = DIMSE_storeUser(send.association, contextId, &request, nullptr, dataset, nullptr,
                           nullptr, DIMSE_NONBLOCKING, send.timeout, &response, &rawDetail, nullptr,
                           OFStandard::getFileSize(send.path));
    // Frees the status detail dataset the toolkit may return, whatever the outcome.
    const std::unique_ptr<DcmDataset> detail(rawDetail);
    if (cond.good()) {
        const Uint16 status = response.DimseStatus;
        // Success or any 0xBxxx warning counts as stored; the OR keeps a failure from an earlier
        // send of the same call.
        m_bUnsuccessfulStore =
            m_bUnsuccessfulStore || !(status == STATUS_Success || (status & 0xF000) == 0xB000);
    } else {
        m_bUnsuccessfulStore = true;
        Log(kFailure, "Store Failed, file: %s:; error: %s", send.path, cond.text());
    }
    // The response was zeroed before the call, so a failed exchange that filled in no status
    // leaves 0, which StoreScu turns into exit code 255.
    m_nLastStatus = response.DimseStatus;
    send.result = cond;
}
