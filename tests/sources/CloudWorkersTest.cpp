// The main frame's cloud workers on threads of their own, against the stand-in service: what
// they send, what they leave in the record, what they copy, and their one message.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "CloudPages.h"
#include "ServiceSetup.h"
#include "model/CPatientList.h"
#include "sources/cloud/CloudWorkers.h"
#include "support/PathUtils.h"
#include "tests/common/TestEnvironment.h"
#include "tests/model/ModelTestSupport.h"

namespace {

namespace fs = std::filesystem;
using modeltest::Recorder;

// Runs the worker on a thread of its own, joins it and delivers what it posted.
void RunWorker(unsigned (*proc)(WorkerThreadParams*), WorkerThreadParams& params) {
    // The worker gets a pointer to params, so params must outlive the thread; joining before
    // processEvents means everything the worker posted is queued before it is delivered to the
    // Recorder.
    std::thread worker(proc, &params);
    worker.join();
    QCoreApplication::processEvents();
}

// File names only, not paths. A folder that does not exist gives an empty set, so a run that never
// made its folder compares equal to {}.
std::set<std::string> FolderNames(const std::string& folder) {
    std::set<std::string> names;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

class CloudWorkersTest : public ::testing::Test {
protected:
    // The catalog is read from a folder holding one copied CT file, so it has exactly one patient;
    // that study's UID is kept as m_ctStudy, and the virtual CD VCD-1 is registered against it.
    void SetUp() override {
        m_folder = testenv::MakeTempDir("workers");
        const std::string studies = m_folder + "/studies";
        fs::create_directories(studies);
        fs::copy_file(testenv::PydicomFile("CT_small.dcm"), studies + "/ct.dcm");
        m_catalog = std::make_shared<rezed::StudyCatalog>(rezed::StudyCatalog::FromFolder(studies));
        ASSERT_EQ(m_catalog->Patients().size(), 1u);
        m_ctStudy = m_catalog->Patients()[0].studies.at(0).uid;
        std::string error;
        ASSERT_TRUE(m_accounts->AddAccount("alice:pw", &error));
        ASSERT_TRUE(m_accounts->SetAccountCode("alice:AC-ALICE", &error));
        ASSERT_TRUE(m_accounts->AddVirtualCD("VCD-1:" + m_ctStudy, &error));
        ASSERT_TRUE(m_service.Start()) << m_service.ErrorText();
        rezed::InstallCloudPages(m_service, std::make_shared<rezed::CloudPages>(
                                                m_catalog, m_accounts, m_service.BaseAddress()));
        // As in the sign-in tests: `closed` stops when SetUp returns, and only its unused address
        // is kept for the unreachable rows.
        rezed::RezedService closed;
        ASSERT_TRUE(closed.Start());
        m_closed = closed.BaseAddress();
    }

    std::string m_folder;
    std::shared_ptr<rezed::StudyCatalog> m_catalog;
    std::shared_ptr<rezed::Accounts> m_accounts = std::make_shared<rezed::Accounts>();
    rezed::RezedService m_service;
    std::string m_closed;
    std::string m_ctStudy;
    Recorder m_window;
};

struct AccountCase {
    const char* name;
    bool share;
    bool reachable;
    std::string user, code, study; // "{ct}" stands for CT_small's study
    std::string body;              // the request's body, "" when none arrives
    std::string resultPrefix;      // of the outcome text
};

// Each row runs one worker against a fresh request log and message list, then checks the single
// request, the result text and the single message.
TEST_F(CloudWorkersTest, AccountRequestsTable) {
    const AccountCase cases[] = {
        {"add", false, true, "alice", "VCD-1", "", "noweb=1&user=alice&access_code=VCD-1",
         "The exam has been added to the account alice."},
        {"add refused, encoded user", false, true, "a&b c", "VCD-1", "",
         "noweb=1&user=a%26b%20c&access_code=VCD-1", "The request failed.\nError: 403 HTTP 403"},
        {"add without server", false, false, "alice", "VCD-1", "", "",
         "The request failed.\nError: 7 "},
        {"share", true, true, "", "AC-ALICE", "{ct}", "noweb=1&study={ct}&access_code=AC-ALICE",
         "Access Code: "},
        {"share of an unknown study", true, true, "", "AC-ALICE", "1.2.3",
         "noweb=1&study=1.2.3&access_code=AC-ALICE", "The request failed.\nError: 404 HTTP 404"},
        {"share without server", true, false, "", "AC-ALICE", "{ct}", "",
         "The request failed.\nError: 7 "},
    };
    for (const AccountCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces only the first "{ct}"; each text in the table holds at most one.
        auto ct = [this](std::string text) {
            const size_t at = text.find("{ct}");
            return at == std::string::npos ? text : text.replace(at, 4, m_ctStudy);
        };
        m_service.ClearRequests();
        m_window.received.clear();
        WorkerThreadParams params;
        params.m_hWnd = m_window.TargetRef();
        // Unreachable rows point at m_closed and expect no request at all, only a failure text.
        params.m_strServer = c.reachable ? m_service.BaseAddress() : m_closed;
        params.m_strUser = c.user;
        params.m_strAccessCode = c.code;
        params.m_strStudyUid = ct(c.study);
        RunWorker(c.share ? &ShareVirtualCDThreadProc : &AddExamToAccountThreadProc, params);

        const auto requests = m_service.Requests();
        if (c.body.empty()) {
            EXPECT_TRUE(requests.empty());
        } else {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].request.method, "POST");
            EXPECT_EQ(requests[0].request.path,
                      c.share ? "/php/createShareFast.php" : "/php/addExamToAccount.php");
            EXPECT_EQ(requests[0].request.body, ct(c.body));
        }
        // rfind at position 0 is a starts-with test; the share row checks only "Access Code: "
        // because the code that follows is made by the service.
        EXPECT_EQ(params.m_strResult.str().rfind(c.resultPrefix, 0), 0u) << params.m_strResult;
        EXPECT_NE(params.m_strResult, "Done.");
        // Exactly one message per run, with both parameters zero, whether the request succeeded,
        // was refused or never connected.
        ASSERT_EQ(m_window.received.size(), 1u);
        EXPECT_EQ(m_window.received[0].id, c.share ? kMsgShareDone : kMsgAddToAccountDone);
        EXPECT_EQ(m_window.received[0].wParam, 0u);
        EXPECT_EQ(m_window.received[0].lParam, 0);
    }
}

// A list of two patients: P1 with study S1 (UID U1: two local files) and S2 (UID U2: a
// remote document and a local one whose file is missing); P2 with S3 (UID U3: one local file).
class ExportTest : public CloudWorkersTest {
protected:
    void SetUp() override {
        CloudWorkersTest::SetUp();
        // Each local file holds its own text ("bytes of a.dcm" and so on), so a copy can be told
        // apart from an older file of the same name.
        const std::string local = m_folder + "/local";
        fs::create_directories(local);
        for (const char* name : {"a.dcm", "b.dcm", "c.dcm"}) {
            WriteStringToFile(local + "/" + name, std::string("bytes of ") + name);
        }
        // R1 is served by the test service, and its document's path is that URL, so the worker has
        // to download it before copying.
        m_service.AddDocument("/docs/R1.dcm", testenv::PydicomFile("MR_small.dcm"));

        auto doc = [](const char* key, std::string path) {
            CQNDocument document = modeltest::Document(key, key);
            document.m_strFilePath = path;
            document.m_strType = "DCM";
            return document;
        };
        CQNSeries s1 = modeltest::Series("1.1");
        s1.AddDocument(doc("A", local + "/a.dcm"));
        s1.AddDocument(doc("B", local + "/b.dcm"));
        CQNSeries s2 = modeltest::Series("1.2");
        s2.AddDocument(doc("R1", m_service.BaseAddress() + "/docs/R1.dcm"));
        // missing.dcm is never written: it is the one document that fails to export.
        s2.AddDocument(doc("M", local + "/missing.dcm"));
        CQNSeries s3 = modeltest::Series("1.3");
        s3.AddDocument(doc("C", local + "/c.dcm"));

        auto study = [](const char* key, const char* uid, CQNSeries series) {
            CQNStudy result = modeltest::Study(key, uid);
            result.AddSeries(std::move(series));
            return result;
        };
        CQNCase case1 = modeltest::Case("K1");
        case1.AddStudy(study("S1", "U1", s1));
        case1.AddStudy(study("S2", "U2", s2));
        CQNPatient p1 = modeltest::Patient("P1");
        p1.AddCase(case1);
        CQNCase case2 = modeltest::Case("K2");
        case2.AddStudy(study("S3", "U3", s3));
        CQNPatient p2 = modeltest::Patient("P2");
        p2.AddCase(case2);
        m_list.AddPatient(p1);
        m_list.AddPatient(p2);
    }

    // Chooses as the frame does, then exports into a new folder; the folder's names.
    std::set<std::string> Export(const char* patientKey, const char* studyKey,
                                 WorkerThreadParams& params) {
        params.m_hWnd = m_window.TargetRef();
        // The target is two levels below a new folder that does not exist yet, so the worker has
        // to create the missing folders.
        params.m_strFolder = testenv::MakeTempDir("export") + "/deep/target";
        // Chosen before the worker starts, as the frame does;
        // ListClearedAfterTheStartDoesNotChangeTheExport relies on the chosen documents not
        // depending on the list afterwards.
        params.m_ExportDocuments = ChooseExportDocuments(m_list, patientKey, studyKey);
        RunWorker(&ExportToFolderThreadProc, params);
        return FolderNames(params.m_strFolder.str());
    }

    modeltest::SourceGuard m_source;
    CPatientList m_list;
};

struct ExportCase {
    const char* name;
    const char* patientKey;
    const char* studyKey;
    std::set<std::string> files;
    int copied, failed;
};

TEST_F(ExportTest, ExportsTheChosenDocuments) {
    // "by patient" with P2 and S1 yields only P2's file; empty keys choose all five documents
    // (four copied, missing.dcm failing); unknown keys choose nothing, so no folder appears and
    // both counts are zero.
    const ExportCase cases[] = {
        {"by study key", "", "S1", {"a.dcm", "b.dcm"}, 2, 0},
        {"by Study Instance UID, remote downloaded", "", "U2", {"R1.dcm"}, 1, 1},
        {"by patient", "P2", "S1", {"c.dcm"}, 1, 0},
        {"everything", "", "", {"a.dcm", "b.dcm", "R1.dcm", "c.dcm"}, 4, 1},
        {"unknown study", "", "S9", {}, 0, 0},
        {"unknown patient", "P9", "", {}, 0, 0},
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_window.received.clear();
        WorkerThreadParams params;
        EXPECT_EQ(Export(c.patientKey, c.studyKey, params), c.files);
        EXPECT_EQ(params.m_strResult, MakeExportResultText(params.m_strFolder, c.copied, c.failed));
        ASSERT_EQ(m_window.received.size(), 1u);
        EXPECT_EQ(m_window.received[0].id, kMsgExportDone);
        EXPECT_FALSE(params.m_hThread.joinable());
    }
}

// U2's documents are R1 then M, so m_ExportDocuments[0] is R1; the downloaded bytes must equal the
// source both in the target folder and at the document's localPath.
TEST_F(ExportTest, RemoteDocumentIsDownloadedThenCopiedWhole) {
    WorkerThreadParams params;
    Export("", "U2", params);
    const std::string expected = ReadFileToString(testenv::PydicomFile("MR_small.dcm"));
    EXPECT_EQ(ReadFileToString(params.m_strFolder.str() + "/R1.dcm"), expected);
    ASSERT_EQ(params.m_ExportDocuments.size(), 2u);
    EXPECT_EQ(ReadFileToString(params.m_ExportDocuments[0].localPath.str()), expected);
}

// a.dcm already holds "old"; afterwards it holds the source bytes, so an existing file is
// overwritten, not skipped or renamed.
TEST_F(ExportTest, ReplacesAFileOfTheSameName) {
    WorkerThreadParams params;
    params.m_strFolder = testenv::MakeTempDir("replace");
    WriteStringToFile(params.m_strFolder.str() + "/a.dcm", "old");
    params.m_ExportDocuments = ChooseExportDocuments(m_list, "", "S1");
    RunWorker(&ExportToFolderThreadProc, params);
    EXPECT_EQ(ReadFileToString(params.m_strFolder.str() + "/a.dcm"), "bytes of a.dcm");
}

TEST_F(ExportTest, ListClearedAfterTheStartDoesNotChangeTheExport) {
    WorkerThreadParams params;
    params.m_hWnd = m_window.TargetRef();
    params.m_strFolder = testenv::MakeTempDir("cleared");
    params.m_ExportDocuments = ChooseExportDocuments(m_list, "", "");
    // All five documents were chosen before the clear, so the export still copies four and counts
    // one failure.
    m_list.Clear(); // a search empties the list while the worker runs
    RunWorker(&ExportToFolderThreadProc, params);
    EXPECT_EQ(FolderNames(params.m_strFolder.str()),
              (std::set<std::string>{"a.dcm", "b.dcm", "R1.dcm", "c.dcm"}));
    EXPECT_EQ(params.m_strResult, MakeExportResultText(params.m_strFolder, 4, 1));
}

TEST(ExportResultText, SaysBothCounts) {
    // The format in one example: 3 copied and 2 failed to "/x".
    EXPECT_EQ(MakeExportResultText("/x", 3, 2), "Exported 3 file(s) to /x; 2 failed.");
}

} // namespace
