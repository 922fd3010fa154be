// The C-STORE client against real peers on 127.0.0.1: the toolkit's storescp in its refusing,
// implicit-only, aborting, sleeping and no-storage forms, a stub SCP that answers with a chosen
// status and records what it was asked, and listeners that never answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/scp.h>

#include "sources/net/CStoreScu.h"
#include "support/CBXLog.h"
#include "support/CBXRegistry.h"
#include "tests/common/CraftedDicomFiles.h"
#include "tests/common/DcmqrscpProcess.h"
#include "tests/common/LoopbackPort.h"
#include "tests/common/NetworkTimeoutSetting.h"
#include "tests/common/SanitizerWatch.h"
#include "tests/common/StorescpProcess.h"
#include "tests/common/TestEnvironment.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// storescp writing what it receives into a folder of its own.
class Storescp {
public:
    // Members are initialized in declaration order, so m_folder, declared before m_process,
    // already holds the new temporary folder when WithFolder reads it to build storescp's
    // arguments; swapping the two declarations would start the process with an empty output
    // folder.
    explicit Storescp(const std::vector<std::string>& options)
        : m_folder(testenv::MakeTempDir("scp")), m_process(WithFolder(m_folder, options)) {}

    bool Running() const { return m_process.Running(); }
    int Port() const { return m_process.Port(); }
    // The files it stored.
    std::vector<std::string> Received() const {
        std::vector<std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_folder)) {
            files.push_back(entry.path().string());
        }
        return files;
    }

private:
    // Puts "-od" and the folder ahead of the caller's options, so {"+xi"} becomes {"-od", folder,
    // "+xi"}.
    static std::vector<std::string> WithFolder(const std::string& folder,
                                               const std::vector<std::string>& options) {
        std::vector<std::string> all = {"-od", folder};
        all.insert(all.end(), options.begin(), options.end());
        return all;
    }

    // Must stay declared before m_process, because the constructor's initializer for m_process
    // reads it.
    std::string m_folder;
    testenv::StorescpProcess m_process;
};

// A storage SCP in this process that answers every C-STORE with status() and records the AE
// titles of each association and the number of stores.
class StubScp : public DcmSCP {
public:
    // One record for each association request, in arrival order; stores is raised by
    // handleIncomingCommand for every C-STORE received that succeeds.
    struct Association {
        std::string calling;
        std::string called;
        int stores = 0;
    };

    // Accepts every short-SCU storage SOP class in both little-endian syntaxes, then tries up to 5
    // times to listen. Each attempt replaces m_hold with a fresh PortHold, takes its port and
    // opens the listen socket. m_listening is true only when the port is positive and
    // openListenPort succeeded. The accept thread is started only in that case, so a failed start
    // leaves no thread for the destructor to join.
    StubScp() {
        const char* syntaxes[] = {UID_LittleEndianExplicitTransferSyntax,
                                  UID_LittleEndianImplicitTransferSyntax};
        for (int i = 0; i < numberOfDcmShortSCUStorageSOPClassUIDs; ++i) {
            addPresentationContext(dcmShortSCUStorageSOPClassUIDs[i],
                                   OFList<OFString>{syntaxes[0], syntaxes[1]});
        }
        // Non-blocking, so that the accept loop looks at the stop switch every second.
        setConnectionBlockingMode(DUL_NOBLOCK);
        setConnectionTimeout(1);
        for (int attempt = 0; attempt < 5 && !m_listening; ++attempt) {
            m_hold.emplace();
            m_port = m_hold->Port();
            setPort(static_cast<Uint16>(m_port));
            m_listening = m_port > 0 && openListenPort().good();
        }
        if (m_listening) {
            // acceptAssociations keeps running on this thread until stopAfterConnectionTimeout
            // returns true.
            m_thread = std::thread([this] { acceptAssociations(); });
        }
    }
    // m_stop is set before the join; the accept loop reads it only after a connection timeout, so
    // destruction can wait about one timeout period before the join returns.
    ~StubScp() override {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    bool Listening() const { return m_listening; }
    int Port() const { return m_port; }
    // Atomic, so the test thread can change the answer while the accept thread is reading it in
    // handleIncomingCommand.
    void SetStatus(Uint16 status) { m_status = status; }
    // Returns a copy taken under the lock, so the caller can inspect it while the accept thread
    // keeps appending.
    std::vector<Association> Associations() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_associations;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_associations.clear();
    }

protected:
    // The base class decides the action first. A record is appended for every request, including
    // any the base class refuses, with its store count starting at 0.
    void notifyAssociationRequest(const T_ASC_Parameters& params,
                                  DcmSCPActionType& desiredAction) override {
        DcmSCP::notifyAssociationRequest(params, desiredAction);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_associations.push_back(
            {params.DULparams.callingAPTitle, params.DULparams.calledAPTitle, 0});
    }
    // Other commands, such as an echo, go to the base class. A C-STORE has its dataset received
    // and then discarded, is counted, and is answered with whatever status is set at that moment.
    OFCondition handleIncomingCommand(T_DIMSE_Message* message,
                                      const DcmPresentationContextInfo& info) override {
        if (message->CommandField != DIMSE_C_STORE_RQ) {
            return DcmSCP::handleIncomingCommand(message, info);
        }
        T_DIMSE_C_StoreRQ& request = message->msg.CStoreRQ;
        DcmDataset* dataset = nullptr;
        const OFCondition cond = receiveSTORERequest(request, info.presentationContextID, dataset);
        // Runs before the condition check, so a dataset is freed even when the receive fails;
        // deleting a null pointer does nothing.
        delete dataset;
        if (cond.bad()) {
            return cond;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The count goes to the newest record, which is the association in progress as long as
            // the tests send one at a time, as they do here.
            if (!m_associations.empty()) {
                ++m_associations.back().stores;
            }
        }
        return sendSTOREResponse(info.presentationContextID, request, m_status.load());
    }
    // Consulted after each connection timeout; returning true ends acceptAssociations.
    OFBool stopAfterConnectionTimeout() override { return m_stop.load(); }

private:
    // Starts at success, and the fixture's SetUp puts it back to success before each test.
    std::atomic<Uint16> m_status{STATUS_Success};
    std::atomic<bool> m_stop{false};
    // Kept for the life of the SCP, not dropped once the port number has been read.
    std::optional<testenv::PortHold> m_hold;
    bool m_listening = false;
    int m_port = 0;
    std::mutex m_mutex;
    std::vector<Association> m_associations;
    std::thread m_thread;
};

using testenv::ScopedTimeout;
using testenv::SilentListener;

// A quiet system log of its own, in a folder of the test, taking every level.
class TestLog {
public:
    // Text reads the whole log file back, and gives an empty string when the file cannot be
    // opened.
    TestLog() : m_log(true) {
        m_log.SetFolder(testenv::MakeTempDir("log"));
        m_log.SetThreshold(9);
    }
    CBXLog* Get() { return &m_log; }
    std::string Text() {
        std::ifstream in(m_log.GetFilePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    CBXLog m_log;
};

// meta selects the file meta information, where the transfer syntax UID lives, instead of the
// dataset. The result is empty when loading fails or the tag is absent, so comparing two failed
// reads would also give equal strings.
std::string ReadTag(const std::string& path, const DcmTagKey& tag, bool meta) {
    DcmFileFormat file;
    OFString value;
    if (file.loadFile(path.c_str()).good()) {
        DcmItem* item = meta ? static_cast<DcmItem*>(file.getMetaInfo()) : file.getDataset();
        item->findAndGetOFString(tag, value);
    }
    return value.c_str();
}

// A Segmentation Storage object: a SOP class outside the client's proposed list.
std::string WriteSegmentation(const std::string& folder) {
    // Writes only four attributes, with a fresh SOP instance UID on each call; DcmFileFormat saves
    // it with a meta header in explicit little endian.
    const std::string path = folder + "/seg.dcm";
    DcmFileFormat file;
    DcmDataset* dataset = file.getDataset();
    // Room enough for a UID of at most 64 characters plus its terminator.
    char uid[100];
    dataset->putAndInsertString(DCM_SOPClassUID, UID_SegmentationStorage);
    dataset->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
    dataset->putAndInsertString(DCM_Modality, "SEG");
    dataset->putAndInsertString(DCM_PatientName, "Seg^Test");
    EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
    return path;
}

// Plain text with no preamble or DICOM prefix; the client is expected to log "Bad DICOM file" and
// send nothing.
std::string WriteTextFile(const std::string& folder) {
    const std::string path = folder + "/notes.txt";
    std::ofstream(path) << "This is a text file, not a DICOM file.\n";
    return path;
}

// options are appended after storescp's "-od folder"; exitCode is what StoreScu must return.
struct StorescpCase {
    const char* name;
    std::vector<std::string> options;
    std::string file;
    int exitCode;
    const char* arrivingSyntax; // transfer syntax of the stored copy; null: nothing stored
    const char* logText;        // a text the system log must hold
};

// The only profile, "None", offers verification alone, so storescp rejects every storage
// presentation context that the client proposes; the test selects it with "-xf path None".
std::string NoStorageConfig() {
    const std::string path = testenv::MakeTempDir("cfg") + "/nostorage.cfg";
    std::ofstream(path) << "[[TransferSyntaxes]]\n[Uncompressed]\n"
                           "TransferSyntax1 = LocalEndianExplicit\n"
                           "TransferSyntax2 = LittleEndianImplicit\n"
                           "[[PresentationContexts]]\n[VerificationOnly]\n"
                           "PresentationContext1 = VerificationSOPClass\\Uncompressed\n"
                           "[[Profiles]]\n[None]\nPresentationContexts = VerificationOnly\n";
    return path;
}

// Each case gets a new storescp and a new log, so the stored files and the log text belong to that
// case alone.
TEST(StoreScu, ExitCodesAndArrivalsOverStorescp) {
    const std::string folder = testenv::MakeTempDir("files");
    const std::string ct = testenv::PydicomFile("CT_small.dcm");
    const std::string mr = testenv::PydicomFile("MR_small.dcm");
    // Every failure here is expected to return 255. In the three compressed cases that succeed,
    // the stored copy arrives in explicit little endian, so the client sends them decompressed;
    // RLE and JPEG-LS are expected to fail before anything is stored.
    const StorescpCase cases[] = {
        {"stored", {}, ct, 0, UID_LittleEndianExplicitTransferSyntax, "Releasing Association"},
        {"implicit only: the fallback context",
         {"+xi"},
         ct,
         0,
         UID_LittleEndianImplicitTransferSyntax,
         "Transfer: Little Endian Explicit -> Little Endian Implicit"},
        {"refused", {"--refuse"}, ct, 255, nullptr, "Association Rejected"},
        {"aborted during the store",
         {"--abort-during"},
         ct,
         255,
         nullptr,
         "CSTORE Exit code = 255"},
        {"no storage class accepted",
         {"-xf", NoStorageConfig(), "None"},
         ct,
         255,
         nullptr,
         "No Acceptable Presentation Contexts"},
        {"JPEG baseline decompressed",
         {},
         testenv::PydicomFile("SC_rgb_jpeg_dcmtk.dcm"),
         0,
         UID_LittleEndianExplicitTransferSyntax,
         "Transfer: JPEG Baseline"},
        {"JPEG extended decompressed",
         {},
         testenv::PydicomFile("JPEG-lossy.dcm"),
         0,
         UID_LittleEndianExplicitTransferSyntax,
         "Transfer: JPEG Extended"},
        {"JPEG 2000 lossless decompressed",
         {},
         testenv::PydicomFile("MR_small_jp2klossless.dcm"),
         0,
         UID_LittleEndianExplicitTransferSyntax,
         "Transfer: JPEG 2000 (Lossless only)"},
        // The context in the file's own syntax is preferred: the fallback one.
        {"big endian",
         {},
         testenv::PydicomFile("MR_small_bigendian.dcm"),
         0,
         UID_BigEndianExplicitTransferSyntax,
         "Transfer: Big Endian Explicit -> Big Endian Explicit"},
        {"RLE has no decoder",
         {},
         testenv::PydicomFile("MR_small_RLE.dcm"),
         255,
         nullptr,
         "Failed to decompress"},
        {"JPEG-LS has no decoder",
         {},
         testenv::PydicomFile("MR_small_jpeg_ls_lossless.dcm"),
         255,
         nullptr,
         "Failed to decompress"},
        {"a text file", {}, WriteTextFile(folder), 255, nullptr, "Bad DICOM file"},
        {"a SOP class outside the proposal",
         {},
         WriteSegmentation(folder),
         255,
         nullptr,
         "No presentation context for: (SegmentationStorage)"},
        {"MR", {}, mr, 0, UID_LittleEndianExplicitTransferSyntax, "Association Accepted"},
    };
    for (const StorescpCase& c : cases) {
        SCOPED_TRACE(c.name);
        Storescp scp(c.options);
        ASSERT_TRUE(scp.Running());
        TestLog log;
        CStoreScu client("", log.Get());
        // Empty calling and called titles take the defaults shown in
        // AeTitlesArriveWithTheirDefaults.
        EXPECT_EQ(client.StoreScu("", "", "127.0.0.1", scp.Port(), c.file.c_str(), 120, true),
                  c.exitCode);
        EXPECT_NE(log.Text().find(c.logText), std::string::npos) << log.Text();
        const std::vector<std::string> received = scp.Received();
        // A null syntax means the case must store nothing; the content checks below are skipped.
        if (!c.arrivingSyntax) {
            EXPECT_TRUE(received.empty());
            continue;
        }
        ASSERT_EQ(received.size(), 1u);
        // The stored copy must carry the expected transfer syntax in its meta header and the same
        // SOP instance UID as the source file, which shows the file arrived whole and not some
        // other object.
        EXPECT_EQ(ReadTag(received[0], DCM_TransferSyntaxUID, true), c.arrivingSyntax);
        EXPECT_EQ(ReadTag(received[0], DCM_SOPInstanceUID, false),
                  ReadTag(c.file, DCM_SOPInstanceUID, false));
    }
}

// A file the toolkit throws on while reading it is a bad file: the send fails with the
// exception's text and nothing leaves.
TEST(StoreScu, AFileTheToolkitThrowsOnIsABadFile) {
    const std::string path =
        crafted::WriteThrowingRecord(testenv::MakeTempDir("throwing") + "/record.dcm");
    Storescp scp({});
    ASSERT_TRUE(scp.Running());
    TestLog log;
    CStoreScu client("", log.Get());
    // The ignore lasts until the end of this scope, which covers the send and the checks that
    // follow.
    const sanwatch::ScopedLeaksIgnored ignored; // the toolkit's objects of its throw
    EXPECT_EQ(client.StoreScu("", "", "127.0.0.1", scp.Port(), path.c_str(), 120, true), 255);
    // The logged reason carries the full path followed by the exception's text.
    EXPECT_NE(log.Text().find("Bad DICOM file: " + path + ": Exception while reading the file"),
              std::string::npos)
        << log.Text();
    EXPECT_TRUE(scp.Received().empty());
}

// One StubScp is shared by every test of the suite: it is created once before the first test and
// deleted after the last. SetUp clears its records and resets its status, so each test starts with
// no associations and a success answer.
class StoreScuStub : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_scp = new StubScp; }
    static void TearDownTestSuite() {
        delete s_scp;
        s_scp = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_scp->Listening());
        s_scp->Clear();
        s_scp->SetStatus(STATUS_Success);
    }
    // Always sends CT_small.dcm to the stub; the AE titles default to empty.
    int Send(CStoreScu& client, const char* calling = "", const char* called = "") {
        return client.StoreScu(calling, called, "127.0.0.1", s_scp->Port(),
                               testenv::PydicomFile("CT_small.dcm").c_str(), 120, true);
    }
    static StubScp* s_scp;
};
StubScp* StoreScuStub::s_scp = nullptr;

// The failing codes map to their high byte: 0xA700 gives 0xA7 = 167, 0xA900 gives 169 and 0xC000
// gives 192. 0x0000, 0xB000, 0xB007 and 0xD000 give 0, and 0x0122 gives 1. GetLastStatus must
// return the raw status in every case.
TEST_F(StoreScuStub, ExitCodeFollowsTheResponseStatus) {
    const struct {
        Uint16 status;
        int exitCode;
    } cases[] = {{0x0000, 0},   {0xB000, 0},   {0xB007, 0}, {0xA700, 167},
                 {0xA900, 169}, {0xC000, 192}, {0xD000, 0}, {0x0122, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        s_scp->SetStatus(c.status);
        CStoreScu client("", nullptr);
        EXPECT_EQ(Send(client), c.exitCode);
        EXPECT_EQ(client.GetLastStatus(), c.status);
    }
}

// The global log's threshold is lowered only around the send and restored before any expectation
// runs, so a failure cannot leave it changed for later tests.
TEST_F(StoreScuStub, StatusD0IsLoggedThoughCountedAsStored) {
    CBXLog& log = g_Log();
    const int threshold = log.GetThreshold();
    log.SetThreshold(2);
    s_scp->SetStatus(0xD000);
    CStoreScu client("", nullptr);
    const int exitCode = Send(client);
    log.SetThreshold(threshold);
    EXPECT_EQ(exitCode, 0);
    std::ifstream in(log.GetFilePath());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("status 0xD000"), std::string::npos) << text.str();
}

// Empty titles arrive as "PACS_X" for the calling title and "ANY-SCP" for the called one; a given
// title replaces its default independently of the other.
TEST_F(StoreScuStub, AeTitlesArriveWithTheirDefaults) {
    const struct {
        const char* calling;
        const char* called;
        const char* arrivingCalling;
        const char* arrivingCalled;
    } cases[] = {{"", "", "PACS_X", "ANY-SCP"},
                 {"VIEWER", "", "VIEWER", "ANY-SCP"},
                 {"", "ARCHIVE", "PACS_X", "ARCHIVE"},
                 {"VIEWER", "ARCHIVE", "VIEWER", "ARCHIVE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.calling) + "/" + c.called);
        // Cleared so that exactly this case's association is counted.
        s_scp->Clear();
        CStoreScu client("", nullptr);
        EXPECT_EQ(Send(client, c.calling, c.called), 0);
        const std::vector<StubScp::Association> associations = s_scp->Associations();
        ASSERT_EQ(associations.size(), 1u);
        EXPECT_EQ(associations[0].calling, c.arrivingCalling);
        EXPECT_EQ(associations[0].called, c.arrivingCalled);
    }
}

// One client object sends three times. A failure status on the first send must not change the next
// two. Each send must open its own association carrying exactly one store.
TEST_F(StoreScuStub, EachCallOpensAnAssociationOfItsOwn) {
    const std::string logFile = testenv::MakeTempDir("toolkitlog") + "/storescu.log";
    CStoreScu client(logFile.c_str(), nullptr);
    s_scp->SetStatus(0xA700);
    EXPECT_EQ(Send(client), 167);
    s_scp->SetStatus(STATUS_Success);
    EXPECT_EQ(Send(client), 0); // the failure before does not stick to the object
    EXPECT_EQ(Send(client), 0);
    const std::vector<StubScp::Association> associations = s_scp->Associations();
    ASSERT_EQ(associations.size(), 3u);
    for (const StubScp::Association& association : associations) {
        EXPECT_EQ(association.stores, 1);
    }
    std::ifstream in(logFile);
    std::stringstream text;
    text << in.rdbuf();
    // rfind with position 0 tests only whether the text starts with that line.
    EXPECT_EQ(text.str().rfind("EchoScu - Start\n", 0), 0u) << text.str();
    EXPECT_NE(text.str().find("CSTORE Exit code = 167\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("CSTORE Exit code = 0\n"), std::string::npos) << text.str();
}

TEST(StoreScu, UnreachablePeerFails) {
    // No SCP serves the port taken by the PortHold, so the association request itself is expected
    // to fail.
    const testenv::PortHold unreachable;
    ASSERT_GT(unreachable.Port(), 0);
    TestLog log;
    CStoreScu client("", log.Get());
    EXPECT_EQ(client.StoreScu("", "", "127.0.0.1", unreachable.Port(),
                              testenv::PydicomFile("CT_small.dcm").c_str(), 120, true),
              255);
    EXPECT_NE(log.Text().find("Association Request Failed"), std::string::npos) << log.Text();
}

// With a 2 s setting, a silent peer ends the send long before it would answer.
TEST(StoreScu, SilentPeersEndAtTheTimeOut) {
    // Setting 2 s while storescp sleeps 60 s: ending below the 50 s bound shows the client gave up
    // on its own timeout instead of waiting for the answer.
    const ScopedTimeout timeout("2");
    ASSERT_EQ(CStoreScu::ReadTimeoutSetting(), 2);
    const std::string ct = testenv::PydicomFile("CT_small.dcm");
    {
        SCOPED_TRACE("storescp sleeps before its answer");
        Storescp scp({"--sleep-during", "60"});
        ASSERT_TRUE(scp.Running());
        TestLog log;
        CStoreScu client("", log.Get());
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(client.StoreScu("", "", "127.0.0.1", scp.Port(), ct.c_str(), 120, true), 255);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(50));
        EXPECT_NE(log.Text().find("Store Failed"), std::string::npos) << log.Text();
    }
    {
        SCOPED_TRACE("a listener that never answers the association");
        // The listener never answers, so the failure is expected at the association stage and not
        // at the store.
        SilentListener listener;
        ASSERT_NE(listener.Port(), 0);
        TestLog log;
        CStoreScu client("", log.Get());
        EXPECT_EQ(client.StoreScu("", "", "127.0.0.1", listener.Port(), ct.c_str(), 120, true),
                  255);
        EXPECT_NE(log.Text().find("Association Request Failed"), std::string::npos) << log.Text();
    }
}

// Empty, non-numeric, zero and negative values fall back to 120. Values above 1000 are capped at
// 1000, including one far past the 64-bit range, which is capped and not treated as invalid.
TEST(StoreScu, TimeoutSettingIsBounded) {
    const struct {
        const char* value;
        int seconds;
    } cases[] = {{"", 120},  {"abc", 120},   {"0", 120},     {"-5", 120},
                 {"30", 30}, {"1000", 1000}, {"5000", 1000}, {"99999999999999999999", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const ScopedTimeout timeout(c.value);
        EXPECT_EQ(CStoreScu::ReadTimeoutSetting(), c.seconds);
    }
}

} // namespace
