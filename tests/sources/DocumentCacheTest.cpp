// The document cache against the stand-in cloud service: where documents live, what is read
// only, the downloads and the presentation-state index.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DicomFixtures.h"
#include "model/CPatientList.h"
#include "platform/Event.h"
#include "sim/rezed-service/RezedService.h"
#include "sources/cache/CFilesHandler.h"
#include "sources/cache/DocumentCache.h"
#include "sources/cache/DocumentDownload.h"
#include "support/CBXLog.h"
#include "support/PathUtils.h"
#include "tests/common/CraftedDicomFiles.h"
#include "tests/common/SanitizerWatch.h"
#include "tests/common/TestEnvironment.h"
#include "tests/model/ModelTestSupport.h"
#include "view/IImageData.h"

namespace {

namespace fs = std::filesystem;
using modeltest::SourceGuard;

// How long a held answer waits at most: reached only when the code under test is wrong.
constexpr std::uint32_t kHangGuardMs = 10000;
using modeltest::WriteFile;

// Builds a document record with only its key, type and stored path set; the cases below rely on
// the type to pick the cache file's extension ("DCM" gives ".dcm", "raw" gives ".cmp") and on the
// stored path to tell a remote document from a local one.
CQNDocument Document(const std::string& key, const std::string& type, const std::string& stored) {
    CQNDocument document;
    document.m_strKey = key;
    document.m_strType = type;
    document.m_strFilePath = stored;
    return document;
}

// A program folder and a cache folder of the test's own.
class Places : public ::testing::Test {
protected:
    // Each test gets its own fresh root, so the program's data and DIR folders, the cache folder
    // and the outside folder all start empty; every folder ends with a slash because the
    // expectations append file names to it directly.
    void SetUp() override {
        const std::string root = testenv::MakeTempDir("places");
        m_places.programFolder = root + "/program/";
        m_places.cacheFolder = root + "/cache/";
        m_outside = root + "/server/";
        for (const std::string& folder :
             {m_places.programFolder + "data", m_places.programFolder + "DIR", m_places.cacheFolder,
              m_outside}) {
            // create_directories also creates the missing parents and reports no error when a
            // folder already exists.
            fs::create_directories(folder);
        }
    }
    // Creates the parent folders and a one-byte file, then returns the path so that a case can
    // make a file and compare against it in one expression.
    std::string Make(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        WriteFile(path, "x");
        return path;
    }

    // Passed to the path functions in place of the real program and cache folders, so these tests
    // never touch the machine's own folders.
    DocumentPlaces m_places;
    std::string m_outside;
};

// The files a case creates stay on disk for the later cases, but every case uses its own key and
// file name, so no case can find another case's file.
TEST_F(Places, LocalPathFollowsTheSearchOrder) {
    const std::string& program = m_places.programFolder;
    struct Case {
        const char* what;
        CQNDocument document;
        std::vector<std::string> existing;
        std::string expected;
    };
    // The search order the cases show is: data beside the program, then DIR beside the program,
    // then a relative stored path under the program folder, then an absolute stored path as it is.
    // A remote document found nowhere maps to cache folder + key + extension, for example "123"
    // gives cache/123.dcm. A local document found nowhere, or a folder, gives an empty path.
    const std::vector<Case> cases = {
        {"remote, nowhere yet",
         Document("123", "DCM", "http://host/d/123.dcm"),
         {},
         m_places.cacheFolder + "123.dcm"},
        {"https too",
         Document("124", "raw", "https://host/d/124"),
         {},
         m_places.cacheFolder + "124.cmp"},
        {"DIR beside the program",
         Document("125", "DCM", "http://host/d/125.dcm"),
         {program + "DIR/125.dcm"},
         program + "DIR/125.dcm"},
        {"data before DIR",
         Document("126", "PR", "http://host/d/126.pr"),
         {program + "DIR/126.pr", program + "data/126.pr"},
         program + "data/126.pr"},
        {"relative below the program",
         Document("127", "DCM", "study/a.dcm"),
         {program + "study/a.dcm"},
         program + "study/a.dcm"},
        {"stored path as it is",
         Document("128", "DCM", m_outside + "b.dcm"),
         {m_outside + "b.dcm"},
         m_outside + "b.dcm"},
        {"a local path that exists nowhere",
         Document("129", "DCM", m_outside + "none.dcm"),
         {},
         ""},
        {"a folder is no file", Document("130", "DCM", m_outside), {}, ""},
    };
    // The files are created just before the lookup, so each case sees only the files it names plus
    // the unrelated files of earlier cases.
    for (const Case& c : cases) {
        for (const std::string& path : c.existing) {
            Make(path);
        }
        EXPECT_EQ(GetDocumentLocalPath(c.document, m_places), c.expected) << c.what;
    }
}

// The keys cover parent steps, both separators, a bare "..", a newline, an empty key, an over-long
// key, a tab and an absolute path; every one must still yield a plain file name in the cache.
TEST_F(Places, HostileKeysStayInsideTheCache) {
    const std::vector<std::string> keys = {
        "../../escape",        "a/b",      "a\\b",       "..", "x\ny", "",
        std::string(300, 'k'), "tab\tkey", "/abs/olute",
    };
    std::vector<std::string> names;
    for (const std::string& key : keys) {
        const CString path =
            GetDocumentLocalPath(Document(key, "DCM", "http://host/x.dcm"), m_places);
        const fs::path p(path.str());
        // The parent folder must be exactly the cache folder: no subfolder, and no step out of it.
        EXPECT_EQ(p.parent_path().string() + "/", m_places.cacheFolder) << key;
        // Equality with the normal form rules out "." or ".." components that could survive in the
        // result.
        EXPECT_EQ(p.lexically_normal(), p) << key;
        // 255 bytes is the usual per-name limit of file systems, so the 300-character key must
        // come out shortened.
        EXPECT_LE(p.filename().string().size(), 255u);
        names.push_back(p.filename().string());
    }
    // std::unique returns end() only when no two adjacent names are equal, so after sorting this
    // proves that, for example, "a/b" and "a\\b" still get different names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "keys keep distinct names";
    // A name made only of digits, letters, dots, spaces, underscores and hyphens passes unchanged,
    // so ordinary UIDs keep readable cache names.
    EXPECT_EQ(MakeSafeCacheName("1.2.840.5"), "1.2.840.5");
    EXPECT_EQ(MakeSafeCacheName("a b_c-d"), "a b_c-d");
}

// A cloud list may name files anywhere: those are read where they are, never written beside.
TEST_F(Places, ServerNamedPathsOfACloudListAreReadOnly) {
    // The documents sit outside, in the cache, in data and in DIR; the ".." path and the symbolic
    // link both lead from the cache folder to the outside file.
    const std::string serverNamed = Make(m_outside + "named.dcm");
    const std::string cached = Make(m_places.cacheFolder + "k.dcm");
    const std::string data = Make(m_places.programFolder + "data/k.dcm");
    const std::string dir = Make(m_places.programFolder + "DIR/k.dcm");
    const std::string escaping = m_places.cacheFolder + "../server/named.dcm";
    const std::string link = m_places.cacheFolder + "link.dcm";
    fs::create_symlink(serverNamed, link);

    // A local stored path that exists is returned as it is, even though it lies outside every
    // folder of the program.
    EXPECT_EQ(GetDocumentLocalPath(Document("n", "DCM", serverNamed), m_places), serverNamed)
        << "readable where it is";
    struct Case {
        std::string path;
        PatientListSource source;
        bool readOnly;
    };
    // Only the cloud list sources (study list and patient set) make a path read-only, and only
    // when it lies outside the cache, data and DIR folders. The ".." path and the link count as
    // outside too, so the check has to resolve a path rather than compare its text. Folder scans
    // and DICOMDIR lists never mark a path read-only.
    const Case cases[] = {
        {serverNamed, PatientListSource::StudyListXml, true},
        {serverNamed, PatientListSource::PatientSet, true},
        {escaping, PatientListSource::StudyListXml, true},
        {link, PatientListSource::StudyListXml, true},
        {cached, PatientListSource::StudyListXml, false},
        {data, PatientListSource::PatientSet, false},
        {dir, PatientListSource::StudyListXml, false},
        {serverNamed, PatientListSource::FolderScan, false},
        {serverNamed, PatientListSource::DicomDir, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsReadOnlyDocumentPath(c.path, c.source, m_places), c.readOnly)
            << c.path << " source " << static_cast<int>(c.source);
    }

    // The image record carries the flag to the view through its copies; cleared, it is off.
    IImageData record(serverNamed, "1.2.3", "");
    // The view learns of the flag only through this field of the image record.
    record.m_bReadOnly =
        IsReadOnlyDocumentPath(serverNamed, PatientListSource::PatientSet, m_places);
    // The copy has to carry the flag along, and Clear must reset it so that a reused record does
    // not stay read-only.
    IImageData copy = record;
    EXPECT_TRUE(copy.m_bReadOnly);
    copy.Clear();
    EXPECT_FALSE(copy.m_bReadOnly);
}

// The cache folder is a fixed subfolder of the private temporary folder, and the overload without
// places resolves remote documents into it.
TEST(DocumentCache, CacheIsZentroviaInThePrivateTemporaryFolder) {
    ASSERT_FALSE(GetTempFolder().empty());
    EXPECT_EQ(GetCacheFolder(), GetTempFolder() + "Zentrovia/");
    EXPECT_EQ(GetDocumentLocalPath(Document("77", "DCM", "http://host/77.dcm")),
              GetCacheFolder() + "77.dcm");
    // The program folder is the folder of the running module, which data and DIR are looked up
    // beside.
    EXPECT_EQ(GetProgramFolder(), GetModuleDirectory());
}

// A file name in a folder whose name contains ".DCM" makes sure that only the file's own extension
// gets stripped.
TEST(DocumentCache, ThumbnailPaths) {
    const std::string folder = testenv::MakeTempDir("Thumb.DCM.Folder") + "/";
    const std::string cache = GetCacheFolder();
    struct Case {
        std::string name;
        bool exists;
        bool remote;
        bool made;
        std::string beside; // in folder
        std::string inCache;
    };
    // From the cases: names are lowercased; ".dcm", ".DcmTmp" and ".cmp" are replaced by
    // "_th.bmp", while other extensions such as ".bak" or ".JPG" stay and get "_th.bmp" appended.
    // A missing file yields false and empty paths unless it is remote, in which case the paths are
    // made anyway.
    const Case cases[] = {
        {"A.DCM", true, false, true, "a_th.bmp", "a_th.bmp"},
        {"a.dcm.bak", true, false, true, "a.dcm.bak_th.bmp", "a.dcm.bak_th.bmp"},
        {"Scan.DcmTmp", true, false, true, "scan_th.bmp", "scan_th.bmp"},
        {"W.cmp", true, false, true, "w_th.bmp", "w_th.bmp"},
        {"Pic.JPG", true, false, true, "pic.jpg_th.bmp", "pic.jpg_th.bmp"},
        {"missing.dcm", false, false, false, "", ""},
        {"Remote.dcm", false, true, true, "remote_th.bmp", "remote_th.bmp"},
    };
    for (const Case& c : cases) {
        if (c.exists) {
            WriteFile(folder + c.name, "x");
        }
        // Starting from "stale" proves that both outputs are always overwritten, and also cleared
        // to empty when no paths are made.
        CString beside = "stale";
        CString inCache = "stale";
        EXPECT_EQ(GetThumbnailPaths(CString(folder + c.name), beside, inCache, c.remote), c.made)
            << c.name;
        EXPECT_EQ(beside, c.made ? folder + c.beside : "") << c.name;
        EXPECT_EQ(inCache, c.made ? cache + c.inCache : "") << c.name;
    }
}

// The state file is the document's name with ".pr" in place of its extension; when no such file
// exists, the result is empty.
TEST(DocumentCache, PresentationStateBesideADocument) {
    const std::string folder = testenv::MakeTempDir("pr") + "/";
    WriteFile(folder + "img.dcm", "x");
    WriteFile(folder + "other.dcm", "x");
    WriteFile(folder + "img.pr", "x");
    EXPECT_EQ(GetPresentationStatePath(folder + "img.dcm"), folder + "img.pr");
    EXPECT_EQ(GetPresentationStatePath(folder + "other.dcm"), "");
}

// The stand-in service with documents; counts the requests per path.
class Downloads : public ::testing::Test {
protected:
    // Each test starts its own service with the CT document registered, and creates the cache
    // folder because the downloads write into it.
    void SetUp() override {
        m_service = std::make_unique<rezed::RezedService>();
        ASSERT_TRUE(m_service->Start()) << m_service->ErrorText();
        m_ct = testenv::PydicomFile("CT_small.dcm");
        m_service->AddDocument("/docs/ct.dcm", m_ct);
        m_cache = GetCacheFolder();
        fs::create_directories(m_cache);
    }
    std::string Url(const std::string& path) const { return m_service->BaseAddress() + path; }
    // Counts the recorded requests for one path; the tests use it to prove how many transfers
    // actually reached the service.
    size_t RequestsFor(const std::string& path) const {
        const auto requests = m_service->Requests();
        return std::count_if(
            requests.begin(), requests.end(),
            [&](const rezed::RecordedRequest& r) { return r.request.path == path; });
    }
    // A cache path no other test of the run uses.
    std::string CachePath(const std::string& name) const {
        // The cache folder is shared by all tests and an existing file counts as already
        // downloaded, so the test's name keeps one test's files from satisfying another's.
        return m_cache + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
               name;
    }

    std::unique_ptr<rezed::RezedService> m_service;
    std::string m_ct;
    std::string m_cache;
};

// The answer to the first request is held until the other thread waits for the files lock, so
// the two calls overlap on every run; the second then finds the file the first wrote.
TEST_F(Downloads, TwoThreadsAskingForOneDocumentMakeOneRequest) {
    // A flag, not an event: the hook runs under the lock's mutex, and setting an event there
    // would take the watches' lock in the order opposite to a cancel's wake-up.
    std::atomic<bool> otherWaits{false};
    // The hook runs whenever a download starts waiting for the files lock, and it is removed again
    // when it goes out of scope at the end of the test.
    const ScopedFilesLockWaitHook hook([&otherWaits] { otherWaits = true; });
    const std::string bytes = ReadFileToString(m_ct);
    // The answer spins until the second thread is seen waiting, so the first download is known to
    // hold the lock while the second one asks.
    m_service->SetPage("/docs/held.dcm", [&otherWaits, &bytes](const rezed::Request&) {
        // Bounded only so that a download without the lock fails the test instead of hanging.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
        // yield gives the other threads the processor while the answer spins.
        while (!otherWaits && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return rezed::Reply{200, "application/dicom", bytes};
    });
    const std::string local = CachePath("held.dcm");
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    // Both threads ask for the same URL into the same local path, which is exactly the case the
    // files lock has to serialise.
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            if (DownloadFile(Url("/docs/held.dcm"), local, nullptr)) {
                ++succeeded;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Both calls must report success, yet only one request may reach the service, so the second
    // call took the file that the first one wrote.
    EXPECT_TRUE(otherWaits) << "the second call waited for the first";
    EXPECT_EQ(succeeded, 2);
    EXPECT_EQ(RequestsFor("/docs/held.dcm"), 1u);
    EXPECT_EQ(ReadFileToString(local), bytes);

    // An existing file counts as the document: no request.
    EXPECT_TRUE(DownloadFile(Url("/docs/held.dcm"), local, nullptr));
    // The request count stays at 1: the existing file answers the call on its own.
    EXPECT_EQ(RequestsFor("/docs/held.dcm"), 1u);
}

// One entry per download that reached the service, none for a file already there; the
// duration comes first in a success's entry.
TEST_F(Downloads, DownloadsWriteTheirLogEntries) {
    // The log writes into a folder of this test, so its file holds only the entries made here.
    CBXLog log(true);
    log.SetFolder(testenv::MakeTempDir("log"));
    log.SetThreshold(3);
    const std::string local = CachePath("ct.dcm");
    const std::string missing = CachePath("missing.dcm");
    // The repeat call finds the file already there and must add no entry; the missing document
    // adds a failure entry naming HTTP 404.
    ASSERT_TRUE(DownloadFile(Url("/docs/ct.dcm"), local, &log));
    ASSERT_TRUE(DownloadFile(Url("/docs/ct.dcm"), local, &log));
    ASSERT_FALSE(DownloadFile(Url("/docs/missing.dcm"), missing, &log));
    ASSERT_TRUE(DownloadSmallThumbnailFromPACS(Url("/docs/ct.dcm"), CachePath("p.dcm"), &log));

    const std::string text = ReadFileToString(log.GetFilePath());
    // A success entry ends with " - ", the local path, " from " and the URL, then CRLF.
    const std::string success = " - " + local + " from " + Url("/docs/ct.dcm") + "\r\n";
    const size_t entry = text.find("DownloadFile = ");
    ASSERT_NE(entry, std::string::npos) << text;
    const size_t end = text.find(success, entry);
    ASSERT_NE(end, std::string::npos) << text;
    // 15 is the length of "DownloadFile = ", so a match further on than that proves that some
    // text, the duration, stands between the prefix and " - ".
    EXPECT_GT(end, entry + 15) << "a duration text before the path";
    // Searching again after the first match proves that the second call wrote no entry of its own.
    EXPECT_EQ(text.find(success, end + 1), std::string::npos) << "one entry for two calls";
    EXPECT_NE(text.find("DownloadFile = " + missing + " from " + Url("/docs/missing.dcm") +
                        " failed error: HTTP 404\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" - " + CachePath("p.dcm") + " from " + Url("/docs/ct.dcm") + "\r\n",
                        text.find("DownloadSmallThumbnailFromPACS = ")),
              std::string::npos)
        << text;
    // Three lines: the first success, the 404 failure and the thumbnail; the repeat call adds
    // none.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

// Keys a server chose name files inside the cache only, also when downloaded.
TEST_F(Downloads, HostileKeysAreDownloadedInsideTheCache) {
    // m_cache ends with a slash, so the first parent_path only drops the empty last name and the
    // second one gives the folder holding the cache.
    const std::string root = fs::path(m_cache).parent_path().parent_path().string() + "/";
    for (const std::string key : {"../escaped", "..", "../../escaped2", "sub/../../escaped3"}) {
        CQNDocument document = Document(key, "DCM", Url("/docs/ct.dcm"));
        // The default places are used here, so the path lies in the real cache folder that m_cache
        // names.
        const CString local = GetDocumentLocalPath(document);
        EXPECT_EQ(fs::path(local.str()).parent_path().string() + "/", m_cache) << key;
        EXPECT_TRUE(DownloadFile(document.m_strFilePath, local, nullptr)) << key;
        EXPECT_EQ(ReadFileToString(local.str()), ReadFileToString(m_ct)) << key;
    }
    // None of the file names an escape would produce may exist, neither beside the cache folder
    // nor two levels above it.
    for (const char* escaped : {"escaped.dcm", "escaped2.dcm", "escaped3.dcm"}) {
        EXPECT_FALSE(fs::exists(root + escaped)) << escaped;
        EXPECT_FALSE(fs::exists(fs::path(root).parent_path().parent_path() / escaped)) << escaped;
    }
}

// A failed download must leave no partial file behind, and it records its reason, here containing
// "404", in g_strLastDownloadError.
TEST_F(Downloads, FailuresLeaveNoFileAndTheirTextOnTheirOwnThread) {
    const std::string local = CachePath("missing.dcm");
    EXPECT_FALSE(DownloadFile(Url("/docs/missing.dcm"), local, nullptr));
    EXPECT_FALSE(fs::exists(local));
    const std::string failure = g_strLastDownloadError;
    EXPECT_NE(failure.find("404"), std::string::npos) << failure;

    std::string otherThreadsText = "unset";
    // A successful download on another thread sees an empty text there and leaves this thread's
    // text alone, so the error text is kept per thread.
    std::thread([&] {
        EXPECT_TRUE(DownloadFile(Url("/docs/ct.dcm"), CachePath("ct.dcm"), nullptr));
        otherThreadsText = g_strLastDownloadError;
    }).join();
    EXPECT_EQ(otherThreadsText, "");
    EXPECT_EQ(g_strLastDownloadError, failure) << "another thread's download leaves this text";
}

// Both a foreign folder and a ".." step out of the cache are refused before any request is made.
TEST_F(Downloads, NothingIsWrittenOutsideTheCache) {
    const std::string outside = testenv::MakeTempDir("server") + "/named.dcm";
    const std::string escaping = m_cache + "../escaped.dcm";
    for (const std::string& target : {outside, escaping}) {
        EXPECT_FALSE(DownloadFile(Url("/docs/ct.dcm"), target, nullptr)) << target;
        EXPECT_FALSE(fs::exists(target)) << target;
    }
    // Zero requests proves that the target is checked before the transfer starts.
    EXPECT_EQ(RequestsFor("/docs/ct.dcm"), 0u);
    EXPECT_NE(g_strLastDownloadError.find("outside the document cache"), std::string::npos);
    // An existing server-named file is read where it is.
    WriteFile(outside, "x");
    EXPECT_TRUE(DownloadFile(Url("/docs/ct.dcm"), outside, nullptr));
    EXPECT_EQ(ReadFileToString(outside), "x");
}

// A download that stalls holds the files lock: a second caller's cancel ends its wait, and the
// first caller's cancel ends the transfer without a partial file.
TEST_F(Downloads, CancelEndsTheWaitForTheLockAndTheTransfer) {
    // A 60-second delay keeps the first transfer stalled for the whole test, so only its cancel
    // can end it.
    rezed::Fault slow;
    slow.delay = std::chrono::milliseconds(60000);
    m_service->SetFault("/docs/slow.dcm", slow);
    m_service->AddDocument("/docs/slow.dcm", m_ct);
    const std::string slowLocal = CachePath("slow.dcm");

    platform::Event firstCancel(platform::Event::Mode::ManualReset);
    bool firstResult = true;
    std::thread first([&] {
        firstResult = DownloadFile(Url("/docs/slow.dcm"), slowLocal, nullptr, &firstCancel);
    });
    // The first download holds the lock once its request reached the service.
    while (RequestsFor("/docs/slow.dcm") == 0) {
        std::this_thread::yield();
    }
    // This event is created already set, so the second call's wait for the lock ends at once with
    // false.
    platform::Event secondCancel(platform::Event::Mode::ManualReset, true);
    EXPECT_FALSE(DownloadFile(Url("/docs/ct.dcm"), CachePath("ct.dcm"), nullptr, &secondCancel));
    // The second call's document was never requested, because the call never got the lock.
    EXPECT_EQ(RequestsFor("/docs/ct.dcm"), 0u) << "the second caller never got the lock";

    // Setting the event ends the stalled transfer; the call fails and leaves no partial file
    // behind.
    firstCancel.Set();
    first.join();
    EXPECT_FALSE(firstResult);
    EXPECT_FALSE(fs::exists(slowLocal));
    // The lock is free again.
    EXPECT_TRUE(DownloadFile(Url("/docs/ct.dcm"), CachePath("ct.dcm"), nullptr));
}

// Two callers wait behind a stalled download: the cancel of one ends only its own wait, and the
// other still gets the lock when the stalled one ends.
TEST_F(Downloads, CancelOfOneWaiterLeavesTheNextOneItsTurn) {
    rezed::Fault slow;
    slow.delay = std::chrono::milliseconds(60000);
    m_service->SetFault("/docs/slow.dcm", slow);
    m_service->AddDocument("/docs/slow.dcm", m_ct);
    m_service->AddDocument("/docs/third.dcm", m_ct);
    // Each download that starts waiting for the lock adds one, so the test can tell when both
    // waiters are queued.
    std::atomic<int> waits{0};
    const ScopedFilesLockWaitHook hook([&waits] { ++waits; });

    platform::Event firstCancel(platform::Event::Mode::ManualReset);
    std::thread first([&] {
        EXPECT_FALSE(
            DownloadFile(Url("/docs/slow.dcm"), CachePath("slow.dcm"), nullptr, &firstCancel));
    });
    while (RequestsFor("/docs/slow.dcm") == 0) {
        std::this_thread::yield();
    }
    platform::Event secondCancel(platform::Event::Mode::ManualReset);
    platform::Event thirdCancel(platform::Event::Mode::ManualReset);
    bool secondResult = true;
    bool thirdResult = false;
    std::thread second([&] {
        secondResult =
            DownloadFile(Url("/docs/ct.dcm"), CachePath("ct.dcm"), nullptr, &secondCancel);
    });
    std::thread third([&] {
        thirdResult =
            DownloadFile(Url("/docs/third.dcm"), CachePath("third.dcm"), nullptr, &thirdCancel);
    });
    // Waiting for both makes the cancel reach a real waiter, not a thread that has not asked for
    // the lock yet.
    while (waits < 2) {
        std::this_thread::yield();
    }
    secondCancel.Set();
    second.join();
    EXPECT_FALSE(secondResult);
    // The first download still holds the lock, so the third one is still waiting and has made no
    // request.
    EXPECT_EQ(RequestsFor("/docs/third.dcm"), 0u) << "the lock is still held";

    // Ending the first transfer frees the lock, and the waiter left over, the third one, takes it
    // and completes.
    firstCancel.Set();
    first.join();
    third.join();
    EXPECT_TRUE(thirdResult);
    EXPECT_EQ(RequestsFor("/docs/third.dcm"), 1u);
    // The cancelled second download never made its request.
    EXPECT_EQ(RequestsFor("/docs/ct.dcm"), 0u);
}

// The preview URL is the document's URL with "_s.jpg" in place of ".dcm", and it is saved as the
// cache name with ".jpg"; the document itself is not fetched.
TEST_F(Downloads, SmallPreviewIsFetchedBesideTheDocumentsCacheName) {
    const std::string local = CachePath("ct.dcm");
    EXPECT_TRUE(DownloadSmallThumbnailFromPACS(Url("/docs/ct.dcm"), local, nullptr));
    EXPECT_EQ(RequestsFor("/docs/ct_s.jpg"), 1u);
    EXPECT_EQ(RequestsFor("/docs/ct.dcm"), 0u);
    const std::string preview = ReadFileToString(CachePath("ct.jpg"));
    ASSERT_GE(preview.size(), 2u);
    // FF D8 is the start-of-image marker that every JPEG stream begins with.
    EXPECT_EQ(preview.substr(0, 2), "\xFF\xD8");
    EXPECT_FALSE(fs::exists(local));

    // With the document itself there, nothing is fetched.
    WriteFile(local, "x");
    // With the document already in the cache the call still succeeds, but the preview request
    // count stays at 1.
    EXPECT_TRUE(DownloadSmallThumbnailFromPACS(Url("/docs/ct.dcm"), local, nullptr));
    EXPECT_EQ(RequestsFor("/docs/ct_s.jpg"), 1u);
}

// Presentation states: indexed under the first image they refer to, the "PR" series removed.
class PresentationStateIndex : public Downloads {
protected:
    // The states refer to the images "a" and "b", to "a", to no image at all, and to "c\\d", which
    // DICOM reads as two values, "c" and "d". The last one is served by the test service only, so
    // it must be downloaded.
    void SetUp() override {
        Downloads::SetUp();
        m_folder = testenv::MakeTempDir("states") + "/";
        m_first = WritePresentationState(m_folder + "first.pr", {"a", "b"});
        m_second = WritePresentationState(m_folder + "second.pr", {"a"});
        m_none = WritePresentationState(m_folder + "none.pr", {}, "only.in.the.study");
        const std::string remote = WritePresentationState(m_folder + "remote.src", {"c\\d"});
        m_service->AddDocument("/docs/rs.pr", remote);
    }

    // Series 1 and 2 are the presentation series, matched whatever the case of "PR"; d1again
    // repeats the first state's file. The remote document's key includes the test name, so each
    // test downloads it afresh.
    CQNStudy Study() const {
        CQNStudy study;
        study.m_strKey = "S";
        const char* const modalities[] = {"CT", "PR", "pr", "CT"};
        for (int i = 0; i < 4; ++i) {
            CQNSeries series;
            series.m_strModality = modalities[i];
            series.m_strSeriesInstanceUID = std::to_string(i);
            study.m_Series.push_back(series);
        }
        study.m_Series[1].AddDocument(Document("d1", "PR", m_first));
        study.m_Series[1].AddDocument(Document("d2", "PR", m_second));
        study.m_Series[1].AddDocument(Document("d1again", "PR", m_first));
        study.m_Series[2].AddDocument(Document("d3", "PR", m_none));
        study.m_Series[2].AddDocument(Document(
            "rs-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()),
            "pr", Url("/docs/rs.pr")));
        // Not of type "PR": left out although its file refers to an image.
        study.m_Series[2].AddDocument(Document("d4", "DCM", m_second));
        return study;
    }

    // A lookup joins the paths in the order they were added, with "||" between them, and a
    // repeated path is not added twice. Only the first referenced UID is a key, a state without
    // image references is left out, and the remote state is indexed at cache + key + ".pr". That
    // leaves the two keys "a" and "c".
    void ExpectIndexed(const CFilesHandler& index) {
        EXPECT_EQ(index.Lookup("a"), m_first + "||" + m_second);
        EXPECT_EQ(index.Lookup("b"), "") << "only the first referenced UID is a key";
        EXPECT_EQ(index.Lookup("c"),
                  GetCacheFolder() + Study().m_Series[2].m_Documents[1].m_strKey.str() + ".pr");
        EXPECT_EQ(index.Lookup("only.in.the.study"), "");
        EXPECT_EQ(index.GetCount(), 2u);
        EXPECT_EQ(RequestsFor("/docs/rs.pr"), 1u);
    }

    // Puts one patient with one case holding the studies into list.
    static void ListStudies(CPatientList& list, const std::vector<CQNStudy>& studies) {
        CQNPatient patient;
        patient.m_strKey = "P";
        CQNCase patientCase;
        patientCase.m_strKey = "C";
        for (const CQNStudy& study : studies) {
            patientCase.AddStudy(study);
        }
        patient.AddCase(patientCase);
        list.AddPatient(patient);
    }

    std::string m_folder, m_first, m_second, m_none;
};

// Lists the series' modalities in their order, so that removals and the order kept can be checked
// in one comparison.
std::vector<std::string> Modalities(const CQNStudy& study) {
    std::vector<std::string> modalities;
    for (const CQNSeries& series : study.m_Series) {
        modalities.push_back(series.m_strModality.str());
    }
    return modalities;
}

// The series that remain keep their order, so position 1 now holds the last CT series, the one
// with UID "3".
TEST_F(PresentationStateIndex, StudyIsIndexedAndLosesItsPresentationSeries) {
    CFilesHandler index;
    CQNStudy study = Study();
    DownloadStudyPresentationStates(index, study);
    ExpectIndexed(index);
    EXPECT_EQ(Modalities(study), (std::vector<std::string>{"CT", "CT"}));
    EXPECT_EQ(study.m_Series[1].m_strSeriesInstanceUID, "3");
}

// The second study keeps its MR series and loses its empty "PR" series; the first study is indexed
// exactly as by the single-study call.
TEST_F(PresentationStateIndex, EveryStudyOfAListIsIndexed) {
    SourceGuard source;
    CPatientList list;
    CQNStudy plain;
    plain.m_strKey = "S2";
    plain.AddSeries(modeltest::Series("9", "MR", 2));
    // A "PR" series without documents goes too.
    CQNSeries emptyStates;
    emptyStates.m_strModality = "PR";
    emptyStates.m_strSeriesInstanceUID = "10";
    plain.AddSeries(emptyStates);
    ListStudies(list, {Study(), plain});

    CFilesHandler index;
    DownloadListPresentationStates(index, list);
    ExpectIndexed(index);
    const CQNCase& listed = list.m_lstPatients.front().m_Cases.at(0);
    EXPECT_EQ(Modalities(listed.m_Studies.at(0)), (std::vector<std::string>{"CT", "CT"}));
    EXPECT_EQ(Modalities(listed.m_Studies.at(1)), (std::vector<std::string>{"MR"}));
}

// States from the cloud that the toolkit cannot read (one makes it throw) are left out of the
// index, and the other states of the list are indexed all the same.
TEST_F(PresentationStateIndex, StatesTheToolkitCannotReadAreLeftOutAndTheOthersIndexed) {
    // Each crafted file is served and inserted at the front of series 1, so every one is reached
    // before the good states; this tests that a failure does not stop the walk through the list.
    SourceGuard source;
    CQNStudy study = Study();
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    int n = 0;
    for (const crafted::HostileFile& hostile : crafted::HostileFiles()) {
        const std::string name = "crafted" + std::to_string(++n);
        m_service->AddDocument("/docs/" + name + ".pr", hostile.write(m_folder + name + ".src"));
        // Before the good states of the series, so that they are reached only after these.
        study.m_Series[1].m_Documents.insert(
            study.m_Series[1].m_Documents.begin(),
            Document(name + "-" + test, "PR", Url("/docs/" + name + ".pr")));
    }
    CPatientList list;
    ListStudies(list, {study});

    CFilesHandler index;
    {
        // Leaks are ignored only within this scope, around the call in which the toolkit throws.
        const sanwatch::ScopedLeaksIgnored ignored; // the toolkit's objects of its throw
        DownloadListPresentationStates(index, list);
    }
    ExpectIndexed(index);
    // The image the crafted files refer to must not appear in the index at all.
    EXPECT_EQ(index.Lookup(crafted::kReferencedImage), "");
    EXPECT_EQ(RequestsFor("/docs/crafted1.pr"), 1u);
}

// Additions and lookups from several threads: each lookup sees a whole value.
TEST(FilesHandler, AdditionsAndLookupsFromSeveralThreads) {
    // Four threads make 200 additions each over ten UIDs, which gives 800 paths, 80 for each UID.
    CFilesHandler index;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&index, t] {
            for (int i = 0; i < 200; ++i) {
                index.Add(CString("uid" + std::to_string(i % 10)),
                          CString("/s/" + std::to_string(t) + "-" + std::to_string(i) + ".pr"));
                const CString seen = index.Lookup(CString("uid" + std::to_string(i % 10)));
                // A lookup must always return a whole path that starts with "/s/", never an empty
                // or half-written value.
                EXPECT_EQ(seen.str().find("/s/"), 0u);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(index.GetCount(), 10u);
    const auto entries = index.GetEntries();
    // The first "||" must be followed by "/s/", so the joined value keeps well-formed separators.
    EXPECT_EQ(entries.at("uid3").str().find("||/s/"), entries.at("uid3").str().find("||"));
    size_t paths = 0;
    for (const auto& [uid, joined] : entries) {
        // Every separator is two bars, so n paths contain 2(n-1) bars; for example "x||y||z" has 4
        // bars, giving 4/2+1 = 3 paths.
        paths += std::count(joined.str().begin(), joined.str().end(), '|') / 2 + 1;
    }
    // A total short of 800 would mean that an addition was lost to a race between the threads.
    EXPECT_EQ(paths, 800u) << "no addition lost";
}

} // namespace
