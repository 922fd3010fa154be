/*
 * Retrieves a study with one C-MOVE that names this program as the destination, and receives the
 * node's images on sub-associations of the same network. Retrieve checks ports, keys and the
 * output folder, opens an acceptor-requestor network on the local port, requests an association
 * with Patient Root find and move contexts, and hands Session's static callbacks to
 * DIMSE_moveUser. SubOperation either accepts a new sub-association, only from an address the
 * queried host resolves to, or serves one command on an open one. Stored datasets are checked,
 * saved under the output folder and listed in m_receivedFiles. Afterwards the counts come from the
 * final response, and the association and network are closed.
 */
#include "sources/net/CMoveScu.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/ofstd/ofstd.h>

#include "model/CSearch.h"
#include "sources/net/CStoreScu.h"
#include "support/CBXLog.h"
#include "support/TimeStamps.h"

namespace {

// The longest UID used in a file name; DICOM caps UIDs at 64 characters.
constexpr std::size_t kMaxPlainUid = 64;

// Presentation context IDs must be odd, hence 1 and 3.
constexpr T_ASC_PresentationContextID kFindContext = 1;
constexpr T_ASC_PresentationContextID kMoveContext = 3;

using scu::AssociationPtr;
using scu::DefaultTransferSyntaxes;
using scu::kDefaultCalledAeTitle;
using scu::kDefaultCallingAeTitle;
using scu::kFailure;
using scu::kNotice;
using scu::kProgress;
using scu::LocalHostName;
using scu::NetworkPtr;
using scu::ParamsPtr;

// The numeric addresses a host name or address text stands for.
std::set<std::string> NumericAddresses(const std::string& host) {
    // Duplicate results from getaddrinfo collapse in the set. A failed lookup or an empty host
    // gives an empty set, and Accept then refuses every caller.
    std::set<std::string> addresses;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) {
        return addresses;
    }
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = nullptr;
        if (entry->ai_family == AF_INET) {
            address = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        } else if (entry->ai_family == AF_INET6) {
            address = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
        }
        // inet_ntop gives the canonical numeric text, so the node's host and each peer resolve to
        // comparable strings.
        if (address && ::inet_ntop(entry->ai_family, address, text, sizeof text)) {
            addresses.insert(text);
        }
    }
    ::freeaddrinfo(found);
    return addresses;
}

// Digits and dots only, 1 to 64 characters, so a UID used as a name can never carry a slash.
bool IsPlainUid(const std::string& uid) {
    if (uid.empty() || uid.size() > kMaxPlainUid) {
        return false;
    }
    for (const char c : uid) {
        if (!((c >= '0' && c <= '9') || c == '.')) {
            return false;
        }
    }
    return true;
}

// Creating a file needs both write and search permission on the folder, hence W_OK | X_OK.
bool IsWritableFolder(const std::string& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace

// What one retrieve has in hand while the node's sub-associations come in.
struct CMoveScu::Session {
    CMoveScu& owner;
    std::set<std::string> nodeAddresses; // the queried node's; others are refused
    // Retrieve replaces the default with the configured network time-out.
    int timeout = kStoreScuDefaultTimeout;

    // A sub-association asks to be accepted: only from the node, for verification and storage.
    void Accept(T_ASC_Network* network, T_ASC_Association** association) {
        // With DUL_NOBLOCK, the wait ends after timeout seconds when nothing arrives.
        OFCondition cond =
            ASC_receiveAssociation(network, association, static_cast<long>(owner.m_nMaxPDU),
                                   nullptr, nullptr, OFFalse, DUL_NOBLOCK, timeout);
        if (cond.good()) {
            const std::string peer = (*association)->params->DULparams.callingPresentationAddress;
            bool fromNode = false;
            for (const std::string& address : NumericAddresses(peer)) {
                // Any one shared address is enough.
                fromNode = fromNode || nodeAddresses.count(address) > 0;
            }
            if (!fromNode) {
                owner.m_log.Write(kFailure, "Sub-association from %s refused: not the queried node",
                                  peer.c_str());
                T_ASC_RejectParameters reject = {ASC_RESULT_REJECTEDPERMANENT,
                                                 ASC_SOURCE_SERVICEUSER,
                                                 ASC_REASON_SU_CALLINGAETITLENOTRECOGNIZED};
                ASC_rejectAssociation(*association, &reject);
                // A bad condition here skips the accept steps below and leads to the association
                // being dropped and destroyed at the end.
                cond = DUL_ASSOCIATIONREJECTED;
            }
        }
        const char* syntaxes[3];
        DefaultTransferSyntaxes(syntaxes);
        if (cond.good()) {
            // Verification is accepted, so the node's C-ECHO on the sub-association can be
            // answered.
            const char* verification[] = {UID_VerificationSOPClass};
            cond = ASC_acceptContextsWithPreferredTransferSyntaxes((*association)->params,
                                                                   verification, 1, syntaxes, 3);
        }
        if (cond.good()) {
            // Every storage SOP class the toolkit knows is accepted with the same preferred
            // syntaxes.
            cond = ASC_acceptContextsWithPreferredTransferSyntaxes(
                (*association)->params, dcmAllStorageSOPClassUIDs,
                numberOfDcmAllStorageSOPClassUIDs, syntaxes, 3);
        }
        if (cond.good()) {
            cond = ASC_acknowledgeAssociation(*association);
        }
        // After any failure the association is freed and the slot is nulled, so the next
        // SubOperation call starts a fresh accept.
        if (cond.bad()) {
            if (*association) {
                ASC_dropAssociation(*association);
                ASC_destroyAssociation(association);
            }
            *association = nullptr;
        }
    }

    // One command on an accepted sub-association.
    void Serve(T_ASC_Association** association) {
        // A zero-second poll returns at once when nothing is waiting, so the move loop keeps
        // running.
        if (!ASC_dataWaiting(*association, 0)) {
            return;
        }
        T_DIMSE_Message message{};
        T_ASC_PresentationContextID contextId = 0;
        OFCondition cond = DIMSE_receiveCommand(*association, DIMSE_NONBLOCKING, timeout,
                                                &contextId, &message, nullptr);
        if (cond.good()) {
            switch (message.CommandField) {
            case DIMSE_C_ECHO_RQ:
                owner.m_log.Write(kProgress, "Received Echo Request");
                cond = DIMSE_sendEchoResponse(*association, contextId, &message.msg.CEchoRQ,
                                              STATUS_Success, nullptr);
                if (cond.bad()) {
                    owner.m_log.Write(kFailure, "Echo SCP Failed: %s", cond.text());
                }
                break;
            case DIMSE_C_STORE_RQ:
                // A bad store condition falls through to the handling below, like any other error.
                cond = Store(*association, contextId, message.msg.CStoreRQ);
                break;
            default:
                owner.m_log.Write(kFailure, "cannot handle command: %d",
                                  static_cast<int>(message.CommandField));
                cond = DIMSE_BADCOMMANDTYPE;
                break;
            }
        }
        // A peer release is a normal end: it is acknowledged and the association freed.
        if (cond == DUL_PEERREQUESTEDRELEASE) {
            ASC_acknowledgeRelease(*association);
            ASC_dropSCPAssociation(*association);
            ASC_destroyAssociation(association);
            return;
        }
        if (cond == DUL_PEERABORTEDASSOCIATION) {
            ASC_dropAssociation(*association);
            ASC_destroyAssociation(association);
            return;
        }
        // Any other error aborts only this sub-association; the move itself goes on.
        if (cond.bad()) {
            owner.m_log.Write(kFailure, "DIMSE failure (aborting sub-association): %s",
                              cond.text());
            ASC_abortAssociation(*association);
            ASC_dropAssociation(*association);
            ASC_destroyAssociation(association);
        }
    }

    // DIMSE_moveUser calls this repeatedly with data set to the Session. An empty association slot
    // means no sub-association is open, so a new one is accepted; otherwise one command is served.
    static void SubOperation(void* data, T_ASC_Network* network, T_ASC_Association** association) {
        auto* session = static_cast<Session*>(data);
        if (!network) {
            return;
        }
        if (*association == nullptr) {
            session->Accept(network, association);
        } else {
            session->Serve(association);
        }
    }

    // Logs each move response with the completed count the node reports; it changes no state.
    static void MoveResponse(void* data, T_DIMSE_C_MoveRQ* /*request*/, int responseCount,
                             T_DIMSE_C_MoveRSP* response) {
        auto* session = static_cast<Session*>(data);
        session->owner.m_log.Write(kProgress, "Move Response %d: status 0x%04x, %d completed",
                                   responseCount, static_cast<unsigned>(response->DimseStatus),
                                   static_cast<int>(response->NumberOfCompletedSubOperations));
    }

    // Carries the session and the receiving file through the callback's void pointer; it lives on
    // Store's stack for the one call.
    struct StoreContext {
        Session* session;
        DcmFileFormat* file;
    };

    // The dataset pointer points into the local file, so what is received lands in file and Write
    // saves it with its meta header.
    OFCondition Store(T_ASC_Association* association, T_ASC_PresentationContextID contextId,
                      T_DIMSE_C_StoreRQ& request) {
        const char* modality = dcmSOPClassUIDToModality(request.AffectedSOPClassUID, "OT");
        owner.m_log.Write(kProgress, "Received Store Request: MsgID %d, (%s)",
                          static_cast<int>(request.MessageID), modality);
        DcmFileFormat file;
        DcmDataset* dataset = file.getDataset();
        StoreContext context{this, &file};
        // A null file name receives the dataset into memory; the toolkit sends the store response
        // after StoreCallback has had its chance to change it.
        return DIMSE_storeProvider(association, contextId, &request, nullptr, OFTrue, &dataset,
                                   &StoreCallback, &context, DIMSE_NONBLOCKING, timeout);
    }

    static void StoreCallback(void* data, T_DIMSE_StoreProgress* progress,
                              T_DIMSE_C_StoreRQ* request, char* /*fileName*/, DcmDataset** dataset,
                              T_DIMSE_C_StoreRSP* response, DcmDataset** /*statusDetail*/) {
        // Only the final progress call writes anything.
        if (progress->state != DIMSE_StoreEnd) {
            return;
        }
        auto* context = static_cast<StoreContext*>(data);
        context->session->Write(*request, dataset ? *dataset : nullptr, *context->file, *response);
    }

    // A failure sets response.DimseStatus, which is the status the node receives for this image;
    // only saved paths are listed.
    void Write(const T_DIMSE_C_StoreRQ& request, DcmDataset* dataset, DcmFileFormat& file,
               T_DIMSE_C_StoreRSP& response) {
        // A non-success status or a missing dataset leaves nothing to write.
        if (response.DimseStatus != STATUS_Success || !dataset) {
            return;
        }
        DIC_UI sopClass = {};
        DIC_UI sopInstance = {};
        const std::string uid = request.AffectedSOPInstanceUID;
        const char* modality = dcmSOPClassUIDToModality(request.AffectedSOPClassUID, "OT");
        // E.g. a CT image with UID 1.2.3 and the folder "/data/in" gives "/data/in/CT.1.2.3".
        std::string path = owner.m_strOutputFolder + "/" + ReceivedFileName(modality, uid);
        // The dataset's own SOP class and instance must equal the ones in the request, or the
        // image is answered as not matching.
        if (!DU_findSOPClassAndInstanceInDataSet(dataset, sopClass, sizeof sopClass, sopInstance,
                                                 sizeof sopInstance) ||
            std::strcmp(sopClass, request.AffectedSOPClassUID) != 0 ||
            std::strcmp(sopInstance, request.AffectedSOPInstanceUID) != 0) {
            owner.m_log.Write(kFailure, "bad DICOM file: %s", path.c_str());
            response.DimseStatus = STATUS_STORE_Error_DataSetDoesNotMatchSOPClass;
            return;
        }
        // Whatever already has the name but a plain file (a link, a folder) is left alone.
        struct stat info {};
        // lstat does not follow links, so a link or folder with that name is not regular and a
        // generated name is used instead; an existing regular file is overwritten.
        if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            path = owner.m_strOutputFolder + "/" + ReceivedFileName(modality, std::string());
        }
        // Saves in the transfer syntax the image arrived in, with explicit lengths and
        // recalculated group lengths.
        const OFCondition cond = file.saveFile(path.c_str(), dataset->getOriginalXfer(),
                                               EET_ExplicitLength, EGL_recalcGL, EPD_noChange);
        if (cond.bad()) {
            owner.m_log.Write(kFailure, "cannot write DICOM file: %s", path.c_str());
            response.DimseStatus = STATUS_STORE_Refused_OutOfResources;
            return;
        }
        owner.m_receivedFiles.push_back(path);
    }
};

// Trailing slashes are stripped, but a lone "/" is kept, e.g. "/data/in//" becomes "/data/in" and
// "/" stays "/".
CMoveScu::CMoveScu(std::string outputFolder, const CString& logFile, CBXLog* log)
    : m_strOutputFolder(std::move(outputFolder)), m_log(logFile, log) {
    while (m_strOutputFolder.size() > 1 && m_strOutputFolder.back() == '/') {
        m_strOutputFolder.pop_back();
    }
}

CMoveScu::~CMoveScu() = default;

std::string CMoveScu::ReceivedFileName(const char* modality, const std::string& sopInstanceUid) {
    const std::string prefix = modality && *modality ? modality : "OT";
    return prefix + "." + (IsPlainUid(sopInstanceUid) ? sopInstanceUid : MakeGeneratedKey());
}

// Moves one study at study level, with criterion 5 as the Patient ID and criterion 7 as the Study
// Instance UID. Returns -1 without criteria, connection settings or a local port, and otherwise
// returns Retrieve's result.
int CMoveScu::RetrieveStudy(const CSearch* criteria) {
    if (!criteria || criteria->m_strCallingAE.IsEmpty() || criteria->m_strCalledAE.IsEmpty() ||
        criteria->m_strHost.IsEmpty() || criteria->m_nPeerPort <= 0 ||
        criteria->m_nLocalPort <= 0) {
        return -1;
    }
    const std::vector<std::string> keys = {
        "0008,0052=STUDY",
        "0010,0020=" + criteria->m_strCriteria5.str(),
        "0020,000D=" + criteria->m_strCriteria7.str(),
    };
    return Retrieve(criteria->m_strCallingAE, criteria->m_nLocalPort, criteria->m_strCalledAE,
                    criteria->m_strHost, criteria->m_nPeerPort, keys);
}

namespace {

// Fills the identifier from "gggg,eeee=value" keys (or a dictionary name before "="); false
// after a key that cannot be used, which is logged.
template <typename LogFn>
bool AddKeys(DcmDataset& identifier, const std::vector<std::string>& keys, LogFn log) {
    // Text before the first "=" names the tag and the rest is the value; without "=" the value is
    // empty. E.g. "0010,0020=123" and "PatientID=123" both set (0010,0020) to "123".
    for (const std::string& key : keys) {
        const std::size_t equals = key.find('=');
        const std::string name = key.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : key.substr(equals + 1);
        unsigned group = 0;
        unsigned element = 0;
        DcmTagKey tagKey;
        // Two hex numbers, each at most 0xFFFF, name the tag directly; anything else is looked up
        // as a dictionary name.
        if (std::sscanf(name.c_str(), "%x,%x", &group, &element) == 2 && group <= 0xFFFF &&
            element <= 0xFFFF) {
            tagKey = DcmTagKey(static_cast<Uint16>(group), static_cast<Uint16>(element));
        } else {
            DcmTag found;
            if (DcmTag::findTagFromName(name.c_str(), found).bad()) {
                log(std::string("bad key format or dictionary name not found in dictionary: ") +
                    key);
                return false;
            }
            tagKey = found;
        }
        const DcmTag tag(tagKey);
        // A tag the dictionary does not know is refused even when given in hex.
        if (tag.error().bad()) {
            char text[64];
            std::snprintf(text, sizeof text, "unknown tag: (%04x,%04x)", tagKey.getGroup(),
                          tagKey.getElement());
            log(text);
            return false;
        }
        if (identifier.putAndInsertString(tag, value.c_str()).bad()) {
            char text[64];
            std::snprintf(text, sizeof text,
                          "cannot put tag value: (%04x,%04x)=", tagKey.getGroup(),
                          tagKey.getElement());
            log(std::string(text) + "\"" + value + "\"");
            return false;
        }
    }
    return true;
}

} // namespace

// Counts and received files are reset first, so a call that fails early leaves them empty. Returns
// -1 on a setup, association or ending failure; otherwise it returns the completed count.
int CMoveScu::Retrieve(const CString& callingAeTitle, int localPort, const CString& calledAeTitle,
                       const CString& host, int peerPort, const std::vector<std::string>& keys) {
    m_nCompleted = 0;
    m_nFailed = 0;
    m_receivedFiles.clear();
    // Empty AE titles fall back to the shared defaults; calling is also the move destination
    // below.
    const char* calling =
        callingAeTitle.IsEmpty() ? kDefaultCallingAeTitle : callingAeTitle.GetString();
    const char* called =
        calledAeTitle.IsEmpty() ? kDefaultCalledAeTitle : calledAeTitle.GetString();
    // Both ports must lie between 1 and 65535.
    if (localPort <= 0 || localPort > 65535 || peerPort <= 0 || peerPort > 65535) {
        m_log.Write(kFailure, "Bad port: %d, %d", localPort, peerPort);
        return -1;
    }
    DcmDataset identifier;
    if (!AddKeys(identifier, keys,
                 [this](const std::string& text) { m_log.Write(kFailure, "%s", text.c_str()); })) {
        return -1;
    }
    struct stat info {};
    if (::stat(m_strOutputFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        m_log.Write(kFailure, "specified output directory does not exist");
        return -1;
    }
    if (!IsWritableFolder(m_strOutputFolder)) {
        m_log.Write(kFailure, "specified output directory is not writable");
        return -1;
    }
    if (!dcmDataDict.isDictionaryLoaded()) {
        m_log.Write(kProgress, "Warning: no data dictionary loaded, check environment variable: %s",
                    DCM_DICT_ENVIRONMENT_VARIABLE);
    }

    // The node's addresses are resolved once, before any sub-association can arrive.
    Session session{*this, NumericAddresses(host.str()), CStoreScu::ReadTimeoutSetting()};
    // The toolkit keeps the connect time-out in one global; every client sets the same setting.
    dcmConnectionTimeout.set(session.timeout);

    // A shorter setting bounds the association set-up too.
    const int acseTimeout = std::min(m_nMaxAcseTimeout, session.timeout);
    T_ASC_Network* rawNetwork = nullptr;
    // An acceptor-requestor network both requests the association and listens on localPort for the
    // node's sub-associations.
    OFCondition cond =
        ASC_initializeNetwork(NET_ACCEPTORREQUESTOR, localPort, acseTimeout, &rawNetwork);
    NetworkPtr network(rawNetwork);
    if (cond.bad()) {
        m_log.Write(kFailure, "cannot create network: %s", cond.text());
        return -1;
    }
    T_ASC_Parameters* rawParams = nullptr;
    cond = ASC_createAssociationParameters(&rawParams, static_cast<long>(m_nMaxPDU));
    ParamsPtr params(rawParams);
    if (cond.bad()) {
        m_log.Write(kFailure, "Failed in ASC_createAssociationParameters: %s", cond.text());
        return -1;
    }
    ASC_setAPTitles(params.get(), calling, called, nullptr);
    const std::string peer = host.str() + ":" + std::to_string(peerPort);
    // The local host name is used as the calling address, and "host:port" as the called one.
    ASC_setPresentationAddresses(params.get(), LocalHostName().c_str(), peer.c_str());
    const char* syntaxes[3];
    DefaultTransferSyntaxes(syntaxes);
    // The find context (ID 1) is proposed alongside the move context (ID 3), though only the move
    // context is used below.
    cond = ASC_addPresentationContext(
        params.get(), kFindContext, UID_FINDPatientRootQueryRetrieveInformationModel, syntaxes, 3);
    if (cond.good()) {
        cond = ASC_addPresentationContext(params.get(), kMoveContext,
                                          UID_MOVEPatientRootQueryRetrieveInformationModel,
                                          syntaxes, 3);
    }
    if (cond.bad()) {
        m_log.Write(kFailure, "Failed in addPresentationContext - %s", cond.text());
        return -1;
    }

    m_log.Write(kProgress, "Requesting Association");
    T_ASC_Association* rawAssociation = nullptr;
    cond = ASC_requestAssociation(network.get(), params.get(), &rawAssociation, nullptr, nullptr,
                                  DUL_NOBLOCK, acseTimeout);
    AssociationPtr association(rawAssociation);
    // Even a rejected request can yield an association, and its parameters give the reject reason
    // below.
    if (association) {
        static_cast<void>(params.release()); // the association owns them now
    }
    if (cond.bad()) {
        if (cond == DUL_ASSOCIATIONREJECTED && association) {
            T_ASC_RejectParameters reject;
            ASC_getRejectParameters(association->params, &reject);
            OFString text;
            ASC_printRejectParameters(text, &reject);
            m_log.Write(kFailure, "Association Rejected: %s", text.c_str());
        } else {
            m_log.Write(kFailure, "Association Request Failed: %s", cond.text());
        }
        return -1;
    }
    // A node that accepted no context at all is aborted at once.
    if (ASC_countAcceptedPresentationContexts(association->params) == 0) {
        m_log.Write(kFailure, "No Acceptable Presentation Contexts");
        ASC_abortAssociation(association.get());
        return -1;
    }
    m_log.Write(kProgress, "Association Accepted (Max Send PDV: %lu)",
                static_cast<unsigned long>(association->sendPDVLength));

    const T_ASC_PresentationContextID contextId = ASC_findAcceptedPresentationContextID(
        association.get(), UID_MOVEPatientRootQueryRetrieveInformationModel);
    if (contextId == 0) {
        m_log.Write(kFailure, "No presentation context for the move");
        ASC_abortAssociation(association.get());
        return -1;
    }
    T_DIMSE_C_MoveRQ request{};
    // Message IDs come from the association's counter, which is advanced for each request.
    request.MessageID = association->nextMsgID++;
    OFStandard::strlcpy(request.AffectedSOPClassUID,
                        UID_MOVEPatientRootQueryRetrieveInformationModel,
                        sizeof request.AffectedSOPClassUID);
    request.Priority = DIMSE_PRIORITY_MEDIUM;
    request.DataSetType = DIMSE_DATASET_PRESENT;
    // The node sends images to whatever address it has for this AE title, and Accept takes them
    // only from the node's own addresses.
    OFStandard::strlcpy(request.MoveDestination, calling, sizeof request.MoveDestination);

    T_DIMSE_C_MoveRSP response{};
    DcmDataset* rawDetail = nullptr;
    DcmDataset* rawIdentifiers = nullptr;
    // Runs until the final move response, while SubOperation serves the sub-associations on the
    // same network in between. m_bIgnorePendingDatasets is passed as it stands.
    cond = DIMSE_moveUser(association.get(), contextId, &request, &identifier,
                          &Session::MoveResponse, &session, DIMSE_NONBLOCKING, session.timeout,
                          network.get(), &Session::SubOperation, &session, &response, &rawDetail,
                          &rawIdentifiers, m_bIgnorePendingDatasets);
    // These take ownership of the status detail and identifiers the toolkit may return.
    const std::unique_ptr<DcmDataset> detail(rawDetail);
    const std::unique_ptr<DcmDataset> identifiers(rawIdentifiers);
    if (cond.good()) {
        m_log.Write(kProgress, "Move Response: status 0x%04x",
                    static_cast<unsigned>(response.DimseStatus));
        // The final response holds the totals; without them, what was written here counts.
        m_nCompleted = (response.opts & O_MOVE_NUMBEROFCOMPLETEDSUBOPERATIONS)
                           ? response.NumberOfCompletedSubOperations
                           : static_cast<int>(m_receivedFiles.size());
        // A final response without a failed count gives 0, e.g. 5 completed with no failed field
        // gives 5 and 0.
        m_nFailed = (response.opts & O_MOVE_NUMBEROFFAILEDSUBOPERATIONS)
                        ? response.NumberOfFailedSubOperations
                        : 0;
    } else {
        m_log.Write(kFailure, "Move Request Failed: %s", cond.text());
    }

    // E.g. 5 completed stays 5 unless releasing, destroying or dropping fails below.
    int result = m_nCompleted;
    if (cond.good()) {
        m_log.Write(kProgress, "Releasing Association");
        cond = ASC_releaseAssociation(association.get());
        if (cond.bad()) {
            m_log.Write(kFailure, "Association Release Failed: %s", cond.text());
            result = -1;
        }
    } else if (cond == DUL_PEERREQUESTEDRELEASE) {
        // A release request from the peer in the middle of the move is treated as an error, and
        // the association is aborted.
        m_log.Write(kNotice, "Protocol Error: Peer requested release (Aborting)");
        ASC_abortAssociation(association.get());
        result = -1;
    } else if (cond == DUL_PEERABORTEDASSOCIATION) {
        // The association is gone already, so nothing is aborted here.
        m_log.Write(kProgress, "Peer Aborted Association");
        result = -1;
    } else {
        m_log.Write(kFailure, "Move SCU Failed: %s", cond.text());
        m_log.Write(kProgress, "Aborting Association");
        ASC_abortAssociation(association.get());
        result = -1;
    }
    // Released from the holder so that the destroy result can be checked and logged here.
    T_ASC_Association* ending = association.release();
    if (ASC_destroyAssociation(&ending).bad()) {
        m_log.Write(kFailure, "Failed in ASC_destroyAssociation");
        result = -1;
    }
    // Dropped explicitly for the same reason, after the association is gone.
    T_ASC_Network* dropping = network.release();
    if (ASC_dropNetwork(&dropping).bad()) {
        m_log.Write(kFailure, "Failed in ASC_dropNetwork");
        result = -1;
    }
    m_log.Write(kNotice, "C-MOVE Exit code = %d", result);
    return result;
}
