// Thumbnail files and the worker that makes them: companion pictures and previews, bad
// documents, remote documents through the stand-in service, stopping in mid-download, the
// shared mutex, server-named paths and a stress of appended studies.
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <filesystem>
#include <thread>

#include "platform/Event.h"
#include "sim/rezed-service/RezedService.h"
#include "sources/cache/DocumentCache.h"
#include "support/CBXMutex.h"
#include "support/PathUtils.h"
#include "tests/common/TestEnvironment.h"
#include "tests/viewers/thumbs/ThumbsFixture.h"
#include "viewers/thumbs/ThumbnailFiles.h"
#include "viewers/thumbs/ThumbnailWorker.h"

namespace {

// The bitmap id a button keeps until its thumbnail arrives; in the expectations below a button
// that got its picture shows id 0 instead.
constexpr UINT kPending = CButtonSText::kPendingBitmap;

// The BMP's size, or an empty size when the file is no BMP.
QSize BmpSize(const std::string& path) {
    // Checking the "BM" signature first means a file in another format gives an empty size, even
    // though the reader could still recognise it by its content.
    if (ReadFileToString(path).substr(0, 2) != "BM") {
        return QSize();
    }
    return QImageReader(QString::fromStdString(path), "BMP").size();
}

// The names come back sorted because directory iteration has no fixed order, so whole listings can
// be compared.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

using FilesTest = ThumbsTest;

// Each case starts from a folder holding only "a.dcm", adds its companions and expects a result
// and a BMP size. A companion wider than 75 is halved to fit, so 150×90 gives 75×45 and 300×90
// gives 75×22.5, rounded to 23. A companion that already fits, such as 60×40, keeps its size. With
// no companion the document's own preview gives 75×75.
TEST_F(FilesTest, ThumbnailFromCompanionOrPreview) {
    struct Case {
        const char* name;
        std::function<void(FilesTest&)> make; // besides the document "a.dcm"
        bool made;
        QSize size;
    };
    const std::vector<Case> cases = {
        {"jpg before _s.jpg",
         [](FilesTest& t) {
             t.WritePicture("a.jpg", 150, 90);
             t.WritePicture("a_s.jpg", 60, 40);
         },
         true, QSize(75, 45)},
        {"_s.jpg before png",
         [](FilesTest& t) {
             t.WritePicture("a_s.jpg", 60, 40);
             t.WritePicture("a.png", 150, 90);
         },
         true, QSize(60, 40)},
        {"base _th.jpg before the name's",
         [](FilesTest& t) {
             t.WritePicture("a_th.jpg", 60, 40);
             t.WritePicture("a.dcm_th.jpg", 150, 90);
         },
         true, QSize(60, 40)},
        {"the name's _th.jpg", [](FilesTest& t) { t.WritePicture("a.dcm_th.jpg", 150, 90); }, true,
         QSize(75, 45)},
        {"png scaled to fit", [](FilesTest& t) { t.WritePicture("a.png", 300, 90); }, true,
         QSize(75, 23)},
        {"content decides, not the name", [](FilesTest& t) { t.WritePicture("a.tif", 60, 40); },
         true, QSize(60, 40)},
        {"no companion: preview", [](FilesTest&) {}, true, QSize(75, 75)},
        {"text named .jpg keeps nothing",
         [](FilesTest& t) { t.WriteFile("a.jpg", "not a picture at all\n"); }, false, QSize()},
    };
    for (const Case& c : cases) {
        // A fresh folder for every case, so companions from an earlier case cannot be chosen.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        const std::string document = CopyPydicom("CT_small.dcm", "a.dcm");
        c.make(*this);
        const std::string thumbnail = m_folder + "/a_th.bmp";
        EXPECT_EQ(MakeThumbnailFile(CString(document), CString(thumbnail)), c.made) << c.name;
        EXPECT_EQ(BmpSize(thumbnail), c.size) << c.name;
        // No name containing ".bmp." may remain, so each case must leave no partly written file
        // beside the thumbnail.
        for (const std::string& name : FolderNames(m_folder)) {
            EXPECT_EQ(name.find(".bmp."), std::string::npos) << c.name << ": " << name;
        }
    }
}

TEST_F(FilesTest, BadDocumentsGiveNoThumbnail) {
    // The CT file is read once so that its first third can be written as a truncated document.
    const std::string ct = ReadFileToString(testenv::PydicomFile("CT_small.dcm"));
    struct Case {
        const char* name;
        std::string document;
    } cases[] = {
        {"truncated DICOM", WriteFile("cut.dcm", ct.substr(0, ct.size() / 3))},
        {"text file", WriteFile("notes.dcm", "just some text\n")},
        {"empty file", WriteFile("empty.dcm", "")},
        {"missing file", m_folder + "/missing.dcm"},
    };
    for (const Case& c : cases) {
        const std::string thumbnail = c.document + "_th.bmp";
        EXPECT_FALSE(MakeThumbnailFile(CString(c.document), CString(thumbnail))) << c.name;
        EXPECT_FALSE(IsExistingFile(thumbnail.c_str())) << c.name;
    }
    // An existing thumbnail is kept as it is.
    const std::string document = CopyPydicom("MR_small.dcm", "mr.dcm");
    const std::string kept = WriteFile("mr_th.bmp", "kept");
    // A file already at the thumbnail path counts as done and is not rewritten, even though "kept"
    // is no picture.
    EXPECT_TRUE(MakeThumbnailFile(CString(document), CString(kept)));
    EXPECT_EQ(ReadFileToString(kept), "kept");
    // The listing shows that none of the four bad documents left a thumbnail, and that
    // "missing.dcm" was never created.
    EXPECT_EQ(FolderNames(m_folder), (std::vector<std::string>{"cut.dcm", "empty.dcm", "mr.dcm",
                                                               "mr_th.bmp", "notes.dcm"}));
}

// The written file is a BMP whatever its extension. 150×90 is halved to 75×45, 60×40 is kept, text
// under a .png name fails, and a target in a folder that does not exist fails.
TEST_F(FilesTest, SmallThumbnailIsABmpWhateverTheName) {
    const std::string picture = WritePicture("p.jpg", 150, 90);
    const std::string target = m_folder + "/out.jpg";
    EXPECT_TRUE(MakeSmallThumbnail(CString(picture), CString(target)));
    EXPECT_EQ(BmpSize(target), QSize(75, 45));
    const std::string small = WritePicture("s.png", 60, 40);
    EXPECT_TRUE(MakeSmallThumbnail(CString(small), CString(m_folder + "/s_th.bmp")));
    EXPECT_EQ(BmpSize(m_folder + "/s_th.bmp"), QSize(60, 40));
    EXPECT_FALSE(MakeSmallThumbnail(CString(WriteFile("t.png", "text")), CString(target + "2")));
    EXPECT_FALSE(MakeSmallThumbnail(CString(picture), CString("/nonexistent/dir/x.bmp")));
}

using WorkerTest = ThumbsTest;

// Six documents: three good ones, a truncated file, "b.dcm" whose companion "b.jpg" is text, and a
// plain text file. The good ones get id 0. "c.dcm" takes its 60×40 picture from "c_s.jpg". The
// other three keep the placeholder.
TEST_F(WorkerTest, PicturesArriveAndBadDocumentsKeepThePlaceholder) {
    const std::string ct = ReadFileToString(testenv::PydicomFile("CT_small.dcm"));
    std::vector<CQNDocument> documents = {
        MakeDocument("1", "", CopyPydicom("CT_small.dcm", "good1.dcm")),
        MakeDocument("2", "", WriteFile("cut.dcm", ct.substr(0, 2000))),
        MakeDocument("3", "", CopyPydicom("MR_small.dcm", "good2.dcm")),
        MakeDocument("4", "", CopyPydicom("CT_small.dcm", "b.dcm")),
        MakeDocument("5", "", WriteFile("plain.txt", "no picture here\n")),
        MakeDocument("6", "", CopyPydicom("CT_small.dcm", "c.dcm")),
    };
    WriteFile("b.jpg", "text named like a picture");
    WritePicture("c_s.jpg", 60, 40);
    Show(MakeStudy("W", "2.1", {MakeSeries("CR", "CR", "", documents)}));
    // Right after Show every button holds the placeholder, so pictures come only from the worker.
    EXPECT_EQ(BitmapIds(), std::vector<UINT>(6, kPending));
    ASSERT_TRUE(WaitForWorker());
    EXPECT_EQ(BitmapIds(), (std::vector<UINT>{0, kPending, 0, kPending, kPending, 0}));
    const auto buttons = m_strip->GetButtons();
    EXPECT_EQ(buttons[0]->GetBitmapSize(), QSize(75, 75));
    EXPECT_EQ(buttons[5]->GetBitmapSize(), QSize(60, 40));
    EXPECT_EQ(BmpSize(m_folder + "/good1_th.bmp"), QSize(75, 75));
    EXPECT_EQ(m_strip->CountPendingRequests(), 0u);

    // Shown again, the thumbnails are read at once, with no worker.
    Show(MakeStudy("W2", "2.2", {MakeSeries("CR", "CR", "", {documents[0], documents[2]})}));
    // Both documents already have thumbnails beside them, so no worker is started and the ids are
    // 0 at once.
    EXPECT_FALSE(m_strip->IsWorkerRunning());
    EXPECT_EQ(BitmapIds(), (std::vector<UINT>{0, 0}));
}

TEST_F(WorkerTest, AServerNamedFileGetsItsThumbnailInTheCacheOnly) {
    const std::string document = CopyPydicom("CT_small.dcm", "server_named.dcm");
    CString beside;
    CString inCache;
    ASSERT_TRUE(GetThumbnailPaths(CString(document), beside, inCache, false));
    // The cached thumbnail is removed first so that the worker has to make it again.
    std::filesystem::remove(inCache.str());
    CPatientList list; // resets the source; set after
    // The old source is kept so it can be restored once the worker has ended.
    const PatientListSource before = g_nPatientListSource.exchange(PatientListSource::StudyListXml);
    Show(MakeStudy("SN", "2.3", {MakeSeries("CR", "CR", "", {MakeDocument("1", "", document)})}));
    ASSERT_TRUE(WaitForWorker());
    g_nPatientListSource.store(before);
    EXPECT_EQ(BitmapIds(), std::vector<UINT>{0});
    // With this source nothing is written beside the document; the thumbnail exists only at the
    // cache path.
    EXPECT_FALSE(IsExistingFile(beside.GetString()));
    EXPECT_EQ(BmpSize(inCache.str()), QSize(75, 75));
    // Removed so that a later run starts without a cached thumbnail for this file.
    std::filesystem::remove(inCache.str());
}

// Twelve rounds of four documents give 48 buttons. Round 0 resets the strip and the later rounds
// append. The counter gives every document its own SOP number and every file its own name.
TEST_F(WorkerTest, AppendedStudiesNeverKeepAPlaceholder) {
    const std::string ct = CopyPydicom("CT_small.dcm", "seed.dcm");
    int made = 0;
    for (int round = 0; round < 12; ++round) {
        std::vector<CQNDocument> documents;
        for (int i = 0; i < 4; ++i) {
            const std::string name = "r" + std::to_string(round) + "_" + std::to_string(i) + ".dcm";
            documents.push_back(
                MakeDocument(std::to_string(++made), "", CopyPydicom("CT_small.dcm", name)));
        }
        Show(MakeStudy("AP" + std::to_string(round), "3." + std::to_string(round),
                       {MakeSeries("CR" + std::to_string(round), "CR", "", documents)}),
             round == 0);
        // Sometimes the worker is still busy, sometimes it has just given up the list.
        if (round % 3 == 1) {
            // On rounds 1, 4, 7 and 10 the test waits for the worker to end. The next append then
            // meets a stopped worker, while on the other rounds it meets a running one.
            WaitFor([&] { return !m_strip->IsWorkerRunning(); });
        }
    }
    // Passes only when the worker has ended and no button still holds the placeholder.
    ASSERT_TRUE(WaitFor([&] {
        const auto ids = BitmapIds();
        return !m_strip->IsWorkerRunning() && std::count(ids.begin(), ids.end(), kPending) == 0;
    }));
    EXPECT_EQ(BitmapIds().size(), 48u);
}

// The test holds the shared mutex itself, and the hook signals when the strip's worker starts
// waiting for it. Emptying the strip must end that worker while the mutex is still taken.
TEST_F(WorkerTest, AWorkerWaitingForTheSharedMutexEndsOnCancel) {
    const std::string document = CopyPydicom("CT_small.dcm", "waiting.dcm");
    platform::Event waiting(platform::Event::Mode::ManualReset);
    ScopedThumbnailsMutexWaitHook hook([&] { waiting.Set(); });
    CBXMutex& shared = g_ThumbnailsMutex();
    ASSERT_TRUE(shared.Lock()); // the other viewer's worker holds it
    Show(MakeStudy("MX", "2.4", {MakeSeries("CR", "CR", "", {MakeDocument("1", "", document)})}));
    // The event is manual-reset, so a Set made before this Wait begins is not lost.
    ASSERT_TRUE(waiting.Wait(60000));
    EXPECT_TRUE(m_strip->IsWorkerRunning());
    m_strip->RemoveAllButtons();
    // The worker has ended while the mutex is still held, so cancelling does not wait for the
    // mutex.
    EXPECT_FALSE(m_strip->IsWorkerRunning());
    shared.Unlock();
    // After the release, the cancelled worker has not gone on to make the thumbnail.
    EXPECT_FALSE(IsExistingFile((m_folder + "/waiting_th.bmp").c_str()));
    QCoreApplication::processEvents();

    // Released, the next worker takes it and runs.
    Show(MakeStudy("MX2", "2.5", {MakeSeries("CR", "CR", "", {MakeDocument("2", "", document)})}));
    ASSERT_TRUE(WaitForWorker());
    EXPECT_EQ(BitmapIds(), std::vector<UINT>{0});
}

class RemoteWorkerTest : public ThumbsTest {
protected:
    void SetUp() override {
        ThumbsTest::SetUp();
        ASSERT_TRUE(m_service.Start()) << m_service.ErrorText();
        m_service.AddDocument("/docs/ct.dcm", testenv::PydicomFile("CT_small.dcm"));
        m_service.AddDocument("/docs/slow.dcm", testenv::PydicomFile("CT_small.dcm"));
        rezed::Fault slow;
        slow.bodyPause = std::chrono::seconds(60);
        m_service.SetFault("/docs/slow.dcm", slow);
        rezed::Fault missing;
        missing.status = 404;
        m_service.SetFault("/docs/missing.dcm", missing);
    }
    void TearDown() override {
        m_strip.reset(); // joins before the service goes
        m_service.Stop();
        ThumbsTest::TearDown();
    }
    CQNDocument Remote(const std::string& sop, const std::string& path) {
        // The static counter makes every key distinct within the test program, even for the same
        // SOP in two tests: the first call gives "thumb-1-1" and a later Remote("1", ...) gets a
        // higher number.
        static int counter = 0;
        CQNDocument document = MakeDocument(sop, "", m_service.BaseAddress() + path);
        document.m_strKey = "thumb-" + sop + "-" + std::to_string(++counter);
        return document;
    }
    // Whether any recorded request went to the path; with finished set, only requests whose answer
    // was fully sent count.
    bool Requested(const std::string& path, bool finished) const {
        for (const rezed::RecordedRequest& recorded : m_service.Requests()) {
            if (recorded.request.path == path && (!finished || recorded.finished)) {
                return true;
            }
        }
        return false;
    }
    rezed::RezedService m_service;
};

TEST_F(RemoteWorkerTest, RemoteDocumentsAreFetchedIntoTheCache) {
    const CQNDocument fetched = Remote("1", "/docs/ct.dcm");
    const CQNDocument missing = Remote("2", "/docs/missing.dcm");
    Show(MakeStudy("RM", "4.1", {MakeSeries("CR", "CR", "", {fetched, missing})}));
    EXPECT_EQ(BitmapIds(), std::vector<UINT>(2, kPending));
    ASSERT_TRUE(WaitForWorker());
    // The fetched document gets its picture; the 404 leaves the placeholder.
    EXPECT_EQ(BitmapIds(), (std::vector<UINT>{0, kPending}));
    // The stand-in records an answer as finished after its last byte went out, which can be
    // after the worker has read it.
    EXPECT_TRUE(WaitFor([&] { return Requested("/docs/ct.dcm", true); }));
    EXPECT_TRUE(WaitFor([&] { return Requested("/docs/missing.dcm", true); }));
    // The downloaded copy must lie inside the cache folder, and its thumbnail is looked up from
    // that local path.
    const std::string local = GetDocumentLocalPath(fetched).str();
    EXPECT_TRUE(IsInsideFolder(local, GetCacheFolder()));
    CString beside;
    CString inCache;
    ASSERT_TRUE(GetThumbnailPaths(CString(local), beside, inCache, true));
    EXPECT_EQ(BmpSize(inCache.str()), QSize(75, 75));
}

TEST_F(RemoteWorkerTest, EmptyingTheStripStopsADownloadInProgress) {
    Show(MakeStudy("SL", "4.2",
                   {MakeSeries("CR", "CR", "",
                               {Remote("1", "/docs/slow.dcm"), Remote("2", "/docs/ct.dcm")})}));
    // Waits only until the slow request has been made, so the worker is blocked inside that
    // download.
    ASSERT_TRUE(WaitFor([&] { return Requested("/docs/slow.dcm", false); }));
    const std::vector<CButtonSText*> buttons = m_strip->GetButtons();
    ASSERT_EQ(buttons.size(), 2u);
    m_strip->RemoveAllButtons();
    // The worker has ended at once, without waiting out the 60-second pause.
    EXPECT_FALSE(m_strip->IsWorkerRunning());
    EXPECT_TRUE(m_strip->GetButtons().empty());
    EXPECT_FALSE(Requested("/docs/slow.dcm", true)); // the stand-in still holds the answer
    EXPECT_FALSE(Requested("/docs/ct.dcm", false));  // the next request was never made
    // Anything the worker posted for the deleted buttons is dropped.
    QCoreApplication::processEvents();
    // Nothing stays queued for the buttons that were removed.
    EXPECT_EQ(m_strip->CountPendingRequests(), 0u);
}

} // namespace
