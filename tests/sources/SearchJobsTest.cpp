// The loader's search kinds, driven from this (the user-interface) thread: the library kinds
// against the stand-in search library, the DICOM kinds against dcmqrscp.
#include <QCoreApplication>
#include <QImage>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "model/CPatientList.h"
#include "model/CSearch.h"
#include "platform/Messages.h"
#include "sources/loader/LoaderTestHooks.h"
#include "sources/loader/PatientLoader.h"
#include "sources/search/CSearchLibrary.h"
#include "support/PathUtils.h"
#include "tests/common/DcmqrscpProcess.h"
#include "tests/common/LoopbackPort.h"
#include "tests/common/TestEnvironment.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/sources/LoaderRecorders.h"
#include "tests/sources/SearchLibraryFolders.h"

namespace fs = std::filesystem;

namespace {

using loadertest::Caller;
using loadertest::kDone;
using loadertest::kStudy;
using loadertest::Log;
using loadertest::Window;

// Tally of a patient list's tree. The defaulted equality lets one EXPECT_EQ check all four levels
// at once.
struct Counts {
    std::size_t patients = 0, studies = 0, series = 0, documents = 0;
    bool operator==(const Counts&) const = default;
};

// Walks every patient, case, study and series while holding the list's mutex. Cases are not
// counted: studies are summed over all cases of a patient, and series and documents over all of
// its studies.
Counts CountTree(CPatientList& list) {
    CBXMutexLocker lock(&list.m_Mutex);
    Counts counts;
    for (const CQNPatient& patient : list.m_lstPatients) {
        ++counts.patients;
        for (const CQNCase& patientCase : patient.m_Cases) {
            for (const CQNStudy& study : patientCase.m_Studies) {
                ++counts.studies;
                counts.series += study.m_Series.size();
                for (const CQNSeries& series : study.m_Series) {
                    counts.documents += series.m_Documents.size();
                }
            }
        }
    }
    return counts;
}

// Counts the log entries that begin with the prefix. rfind with position 0 can only match at the
// start, so "study " matches "study 1.2" but not "progress study".
std::size_t CountOf(const Log& log, const std::string& prefix) {
    std::size_t count = 0;
    for (const std::string& entry : log) {
        count += entry.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

class SearchJobsTest : public ::testing::Test {
protected:
    // Points the loaded build at the copied study folders through its simSearchSetFolder export
    // before the binding is made. It then wires a fresh loader to the test's list and the
    // recording caller. A failed ASSERT returns from SetUp early, and gtest then skips the test
    // body.
    void SetUp() override {
        m_module = SearchLibraryModule::Load(ZR_SEARCH_LIBRARY);
        ASSERT_TRUE(m_module);
        const auto setFolder = reinterpret_cast<void (*)(const char*)>(
            ::dlsym(m_module->Handle(), "simSearchSetFolder"));
        ASSERT_TRUE(setFolder);
        setFolder(StudyFolders().c_str());
        m_library = CSearchLibrary(m_module->Handle());
        m_loader = std::make_unique<PatientLoader>();
        m_loader->m_pPatientList = &m_list;
        m_loader->m_pCaller = &m_caller;
    }
    // The loader is destroyed first. Then the events still queued on this thread are delivered, so
    // anything its jobs posted is handled while m_window and m_log still exist.
    void TearDown() override {
        m_loader.reset();
        QCoreApplication::sendPostedEvents();
    }

    // Starts a job of the given kind. Messages go to the window's target, with kDone and kStudy as
    // the done and study message ids. When withLibrary is false, no library is passed; only the
    // last library test does this.
    void Search(LoaderJobKind kind, const CSearch& criteria, bool async, bool withLibrary = true) {
        m_loader->Search(kind, &criteria, withLibrary ? &m_library : nullptr, async, nullptr,
                         m_window.TargetRef(), kDone, kStudy);
    }
    // Pumps this thread's event loop, blocking for new events, until the window has counted the
    // given number of done messages. The count is cumulative, so a second job in one test waits
    // for 2. It has no time limit.
    void RunUntilDone(int dones = 1) {
        while (m_window.dones < dones) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    // Everything the library knows, read into a list of the test's.
    void LoadAll(CPatientList& list) {
        // An empty CSearch asks for everything. With the copied folders, the list gets 2 patients,
        // 6 studies and 13 series.
        list.LoadFromXML(m_library.GetFullXml(CSearch()).str(), {}, 0, nullptr);
    }

    modeltest::SourceGuard m_source;
    std::unique_ptr<SearchLibraryModule> m_module;
    CSearchLibrary m_library;
    CPatientList m_list;
    Log m_log;
    // The caller and the window both append to m_log, so m_log is declared before them. The
    // loader, which points at the list and the caller, is declared last and so is destroyed first.
    Caller m_caller{m_log};
    Window m_window{m_log};
    std::unique_ptr<PatientLoader> m_loader;
};

// Each case first adds a patient keyed STALE, which a replacing search must drop. The async form
// logs reset, one "study " entry per study and done, and marks the source as the search library.
// The sync form logs only reset, listed and finished 1, and marks the source as a study-list
// answer. Only the full search brings series: 13, against 0 for the studies search.
TEST_F(SearchJobsTest, LibrarySearchesReplaceTheListInBothForms) {
    struct Case {
        LoaderJobKind kind;
        bool async;
        std::size_t series;
    };
    const Case cases[] = {{LoaderJobKind::SearchFullXml, true, 13},
                          {LoaderJobKind::SearchStudiesXml, true, 0},
                          {LoaderJobKind::SearchFullXml, false, 13},
                          {LoaderJobKind::SearchStudiesXml, false, 0}};
    for (const Case& c : cases) {
        // The trace names the kind by its enum value and the form, so a failure shows which case
        // broke.
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + (c.async ? " async" : " sync"));
        m_log.clear();
        // dones is cleared because RunUntilDone compares against a running total.
        m_window.dones = 0;
        CQNPatient stale;
        stale.m_strKey = "STALE";
        m_list.AddPatient(std::move(stale));
        Search(c.kind, CSearch(), c.async);
        if (c.async) {
            RunUntilDone();
            EXPECT_EQ(m_log.front(), "reset");
            EXPECT_EQ(CountOf(m_log, "study "), 6u);
            EXPECT_EQ(m_log.back(), "done");
            EXPECT_EQ(g_nPatientListSource.load(), PatientListSource::SearchLibrary);
        } else {
            EXPECT_EQ(m_log, (Log{"reset", "listed", "finished 1"}));
            EXPECT_EQ(g_nPatientListSource.load(), PatientListSource::StudyListXml);
        }
        EXPECT_EQ(m_list.FindPatient("STALE"), nullptr);
        const Counts counts = CountTree(m_list);
        EXPECT_EQ(counts.patients, 2u);
        EXPECT_EQ(counts.studies, 6u);
        EXPECT_EQ(counts.series, c.series);
    }
    // The synchronous form's answer files are gone.
    for (const auto& entry : fs::directory_iterator(GetTempFolder())) {
        // The path is streamed so that a failure names the leftover file.
        EXPECT_NE(entry.path().extension(), ".xml") << entry.path();
    }
}

// FillSeries fills a list only while its source is the search library. After an async studies
// search it adds all 13 series and 31 documents. The same studies loaded through LoadAll keep no
// series, and only progress and done are logged.
TEST_F(SearchJobsTest, SeriesFillingAddsTheSeriesOfAListFromTheLibraryOnly) {
    Search(LoaderJobKind::SearchStudiesXml, CSearch(), true);
    RunUntilDone();
    ASSERT_EQ(CountTree(m_list).series, 0u);
    m_log.clear();
    Search(LoaderJobKind::FillSeries, CSearch(), true);
    // The done count carries over from the first search, so two done messages are awaited here and
    // three at the second fill.
    RunUntilDone(2);
    // Judging by the "progress <text> <n>" form seen elsewhere, the double space means the
    // progress text is empty.
    EXPECT_EQ(m_log.front(), "progress  1");
    EXPECT_EQ(CountOf(m_log, "study "), 6u);
    EXPECT_EQ(m_log.back(), "done");
    EXPECT_EQ(CountTree(m_list), (Counts{2, 6, 13, 31}));

    // The same list, but said to come from a cloud answer: nothing is asked.
    m_list.Clear();
    LoadAll(m_list); // sets the source to the study-list answer's
    // Strips every study's series so the list looks like a studies answer, while its source stays
    // the one LoadAll set.
    for (CQNPatient& patient : m_list.m_lstPatients) {
        for (CQNCase& patientCase : patient.m_Cases) {
            for (CQNStudy& study : patientCase.m_Studies) {
                study.m_Series.clear();
            }
        }
    }
    m_log.clear();
    Search(LoaderJobKind::FillSeries, CSearch(), true);
    RunUntilDone(3);
    EXPECT_EQ(m_log, (Log{"progress  1", "done"}));
    EXPECT_EQ(CountTree(m_list).series, 0u);
}

// The library answers every fill with one series and the reports R1 and R2, and the first listed
// study already holds a report keyed r1. Afterwards each study has one series and exactly two
// reports. The held study keeps r1 in place of R1, so the existing report is neither replaced nor
// doubled by one whose key differs only in case.
TEST_F(SearchJobsTest, SeriesFillingAddsOnlyTheReportsAStudyLacks) {
    Search(LoaderJobKind::SearchStudiesXml, CSearch(), true);
    RunUntilDone();
    // Every study is answered one series and the reports R1 and R2; one listed study holds
    // R1 already, as a listing may give it.
    const auto answer = reinterpret_cast<void (*)(const char*, const char*)>(
        ::dlsym(m_module->Handle(), "simSearchAnswer"));
    const auto reset = reinterpret_cast<void (*)()>(::dlsym(m_module->Handle(), "simSearchReset"));
    ASSERT_TRUE(answer && reset);
    // The canned answer is kept by the library until reset() runs, which happens only after the
    // synchronous fill has used it.
    answer("doManualSearchFillSeriesXML",
           "<ROOT><STUDY><SERIES T0020000E='9.1'><IMAGE T00711101='D1'/></SERIES>"
           "<REPORT T90010001='R1'/><REPORT T90010001='R2'/></STUDY></ROOT>");
    CString heldKey;
    {
        // The report is added under the list's mutex. The study's key is remembered because the
        // checks below pick out the held study by key.
        CBXMutexLocker lock(&m_list.m_Mutex);
        CQNStudy& held = m_list.m_lstPatients.front().m_Cases.front().m_Studies.front();
        CQNReport report;
        report.m_strKey = "r1";
        held.AddReport(report);
        heldKey = held.m_strKey;
    }
    // Synchronous, so the fill has ended when Search returns and no event loop needs to run.
    Search(LoaderJobKind::FillSeries, CSearch(), false);
    reset();
    CBXMutexLocker lock(&m_list.m_Mutex);
    for (const CQNPatient& patient : m_list.m_lstPatients) {
        // Only the first case of each patient is checked.
        for (const CQNStudy& study : patient.m_Cases.front().m_Studies) {
            SCOPED_TRACE(study.m_strKey.str());
            EXPECT_EQ(study.m_Series.size(), 1u);
            ASSERT_EQ(study.m_Reports.size(), 2u);
            EXPECT_STREQ(study.m_Reports[0].m_strKey, study.m_strKey == heldKey ? "r1" : "R1");
            EXPECT_STREQ(study.m_Reports[1].m_strKey, "R2");
        }
    }
}

// The patient of the library with the most studies, with one of them left in its case.
struct OneStudyLeft {
    // The patient whose case was trimmed, the study left in it, and how many studies the case held
    // before trimming.
    std::string patientKey;
    std::string keptStudy;
    std::size_t studies = 0;
};

// Picks the patient whose first case has the most studies; on a tie the earlier patient stays,
// since only a larger count replaces it. It records that count, trims the case to its first study
// and returns that study's key. The list must hold at least one patient with a case. No lock is
// taken, so it runs before any job starts.
OneStudyLeft KeepOneStudy(CPatientList& list) {
    OneStudyLeft result;
    CQNPatient* best = nullptr;
    for (CQNPatient& patient : list.m_lstPatients) {
        if (!best ||
            patient.m_Cases.front().m_Studies.size() > best->m_Cases.front().m_Studies.size()) {
            best = &patient;
        }
    }
    result.patientKey = best->m_strKey.str();
    auto& studies = best->m_Cases.front().m_Studies;
    result.studies = studies.size();
    studies.resize(1);
    result.keptStudy = studies.front().m_strKey.str();
    return result;
}

// For both priors and whole-patient, a case left with one study gets the patient's other studies
// back. The job sends studies minus 1 "study " messages and none for the kept study, and the case
// ends with its original count. Criteria5 carries the patient key and criteria7 the kept study's
// key.
TEST_F(SearchJobsTest, PriorsAndWholePatientAddOnlyTheStudiesTheCaseLacks) {
    for (const LoaderJobKind kind : {LoaderJobKind::GetPriors, LoaderJobKind::GetWholePatient}) {
        SCOPED_TRACE(static_cast<int>(kind));
        m_list.Clear();
        LoadAll(m_list);
        const OneStudyLeft left = KeepOneStudy(m_list);
        // With fewer than two studies there would be nothing to add back.
        ASSERT_GE(left.studies, 2u);
        m_log.clear();
        m_window.dones = 0;
        CSearch criteria;
        criteria.m_strCriteria5 = left.patientKey;
        criteria.m_strCriteria7 = left.keptStudy;
        Search(kind, criteria, true);
        RunUntilDone();
        // The kept study is not added again, nor reported.
        EXPECT_EQ(m_log.front(), "progress Getting priors... 0");
        EXPECT_EQ(CountOf(m_log, "study "), left.studies - 1);
        EXPECT_EQ(CountOf(m_log, "study " + left.keptStudy), 0u);
        EXPECT_EQ(m_log.back(), "done");
        const CQNPatient* patient = m_list.FindPatient(left.patientKey.c_str());
        ASSERT_NE(patient, nullptr);
        EXPECT_EQ(patient->m_Cases.front().m_Studies.size(), left.studies);
    }
}

TEST_F(SearchJobsTest, SynchronousPriorsAndWholePatientReportToTheLoadersWindow) {
    for (const LoaderJobKind kind : {LoaderJobKind::GetPriors, LoaderJobKind::GetWholePatient}) {
        SCOPED_TRACE(static_cast<int>(kind));
        m_list.Clear();
        LoadAll(m_list);
        const OneStudyLeft left = KeepOneStudy(m_list);
        m_log.clear();
        m_window.dones = 0;
        CSearch criteria;
        criteria.m_strCriteria5 = left.patientKey;
        criteria.m_strCriteria7 = left.keptStudy;
        Search(kind, criteria, false);
        // The studies are reported during the call; the done message is posted.
        EXPECT_EQ(CountOf(m_log, "study "), left.studies - 1);
        // The done message is posted, not sent, so it is counted only once RunUntilDone pumps
        // events.
        EXPECT_EQ(m_window.dones, 0);
        RunUntilDone();
        EXPECT_EQ(m_log.back(), "done");
        EXPECT_EQ(m_list.FindPatient(left.patientKey.c_str())->m_Cases.front().m_Studies.size(),
                  left.studies);
    }
}

// Keys that are not in the list lead to only progress and done, for both kinds. The tree counted
// before the two jobs must be unchanged after them.
TEST_F(SearchJobsTest, PriorsOfAStudyTheListLacksEndWithTheDoneMessageOnly) {
    LoadAll(m_list);
    const Counts before = CountTree(m_list);
    for (const LoaderJobKind kind : {LoaderJobKind::GetPriors, LoaderJobKind::GetWholePatient}) {
        m_log.clear();
        m_window.dones = 0;
        CSearch criteria;
        criteria.m_strCriteria5 = "NO SUCH PATIENT";
        criteria.m_strCriteria7 = "NO SUCH STUDY";
        Search(kind, criteria, true);
        RunUntilDone();
        EXPECT_EQ(m_log, (Log{"progress Getting priors... 0", "done"}));
    }
    EXPECT_EQ(CountTree(m_list), before);
}

// The folder path goes in m_strDateFilter, and the folder holds a DICOM file and a JPEG picture.
// The library gives 2 patients and 6 studies without series, and the picture adds one patient, one
// study and one document. The DICOM file adds nothing in this async form.
TEST_F(SearchJobsTest, StudiesAndLocalAddsOnlyThePicturesOfTheLocalFolder) {
    const std::string folder = testenv::MakeTempDir("local");
    fs::copy_file(testenv::PydicomFile("CT_small.dcm"), folder + "/ct.dcm");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/photo.jpg"), "JPG"));
    CSearch criteria;
    criteria.m_strDateFilter = folder;
    Search(LoaderJobKind::SearchStudiesAndLocal, criteria, true);
    RunUntilDone();
    const Counts counts = CountTree(m_list);
    EXPECT_EQ(counts.patients, 3u); // the library's two and the folder's pictures
    EXPECT_EQ(counts.studies, 7u);
    EXPECT_EQ(counts.documents, 1u); // the picture; the library's studies come without series
}

// In the synchronous form, the folder's DICOM file and picture and the file named in
// m_strLocalFile are all added. Patients: the library's 2, plus CT_small, MR_small and the
// pictures' patient, for 5. Documents: CT_small, MR_small and the picture, for 3.
TEST_F(SearchJobsTest, SynchronousStudiesAndLocalAddsDicomFilesAndPictures) {
    const std::string folder = testenv::MakeTempDir("local");
    fs::copy_file(testenv::PydicomFile("MR_small.dcm"), folder + "/mr.dcm");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/photo.png"), "PNG"));
    CSearch criteria;
    criteria.m_strDateFilter = folder;
    criteria.m_strLocalFile = testenv::PydicomFile("CT_small.dcm");
    Search(LoaderJobKind::SearchStudiesAndLocal, criteria, false);
    EXPECT_EQ(m_log, (Log{"finished 1"}));
    // The library's two patients, CT_small's and MR_small's, and the folder's pictures.
    const Counts counts = CountTree(m_list);
    EXPECT_EQ(counts.patients, 5u);
    EXPECT_EQ(counts.documents, 3u);
}

// Each library kind, started without a library, must post no done message.
TEST_F(SearchJobsTest, WithoutALibraryNoLibraryKindSendsADoneMessage) {
    for (const LoaderJobKind kind :
         {LoaderJobKind::SearchFullXml, LoaderJobKind::SearchStudiesXml,
          LoaderJobKind::SearchStudiesAndLocal, LoaderJobKind::FillSeries, LoaderJobKind::GetPriors,
          LoaderJobKind::GetWholePatient}) {
        Search(kind, CSearch(), true, false);
        // Waiting for each cancelled job before starting the next keeps their messages in order.
        m_loader->CancelAndWait();
    }
    // A later job's done message comes after anything the earlier ones could have posted.
    CSearch criteria;
    // A fresh empty folder for the retrieve; its done message is the only one expected.
    criteria.m_strLocalFile = testenv::MakeTempDir("nothing");
    Search(LoaderJobKind::RetrieveStudy, criteria, true);
    RunUntilDone();
    EXPECT_EQ(m_window.dones, 1);
}

// ---- The DICOM kinds against dcmqrscp ----

constexpr const char* kStudyUid = "1.2.826.0.1.3680043.10.998.1";

// SetUpTestSuite writes two secondary-capture instances of one patient, study and series (instance
// numbers 1 and 2) into a temp folder. It then reserves a receive port and starts dcmqrscp serving
// those files. Both live for the whole suite and are deleted in TearDownTestSuite.
class DicomSearchJobsTest : public SearchJobsTest {
protected:
    static void SetUpTestSuite() {
        s_folder = testenv::MakeTempDir("qrscp");
        std::vector<std::string> files;
        for (int i = 1; i <= 2; ++i) {
            DcmFileFormat file;
            DcmDataset* data = file.getDataset();
            const std::string uid = std::string(kStudyUid) + ".1." + std::to_string(i);
            data->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
            data->putAndInsertString(DCM_SOPInstanceUID, uid.c_str());
            data->putAndInsertString(DCM_PatientName, "Search^Jobs");
            data->putAndInsertString(DCM_PatientID, "SJ1");
            data->putAndInsertString(DCM_StudyInstanceUID, kStudyUid);
            data->putAndInsertString(DCM_StudyDescription, "Retrieved");
            data->putAndInsertString(DCM_SeriesInstanceUID,
                                     (std::string(kStudyUid) + ".1").c_str());
            data->putAndInsertString(DCM_Modality, "OT");
            data->putAndInsertString(DCM_InstanceNumber, std::to_string(i).c_str());
            const std::string path = s_folder + "/f" + std::to_string(i) + ".dcm";
            // An ASSERT failure here only returns from SetUpTestSuite and leaves s_node null,
            // which each test's SetUp then reports.
            ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
            files.push_back(path);
        }
        s_receive = new testenv::PortHold;
        s_node = new testenv::DcmqrscpProcess(s_folder, files, s_receive->Port());
    }
    static void TearDownTestSuite() {
        delete s_node;
        s_node = nullptr;
        delete s_receive;
        s_receive = nullptr;
    }
    void SetUp() override {
        SearchJobsTest::SetUp();
        ASSERT_TRUE(s_receive && s_receive->Port() > 0);
        ASSERT_TRUE(s_node && s_node->Running());
    }
    // Criteria aimed at the suite's node. The move destination is the calling title and the node's
    // title is the called one, on the loopback host. The peer port is the node's and the local
    // port is the held receive port. Criteria5 is patient ID SJ1 and criteria7 the study UID.
    static CSearch Criteria() {
        CSearch criteria;
        criteria.m_strCallingAE = testenv::kMoveDestination;
        criteria.m_strCalledAE = testenv::kQrscpAeTitle;
        criteria.m_strHost = "127.0.0.1";
        criteria.m_nPeerPort = s_node->Port();
        criteria.m_nLocalPort = s_receive->Port();
        criteria.m_strCriteria5 = "SJ1";
        criteria.m_strCriteria7 = kStudyUid;
        return criteria;
    }

    static inline std::string s_folder;
    // Held for the whole suite: the retrieves bind it one after the other.
    static inline testenv::PortHold* s_receive = nullptr;
    static inline testenv::DcmqrscpProcess* s_node = nullptr;
};

// A query keeps the node's answer as XML text in m_strXmlResult and adds no patients. The async
// form logs reset, progress and done and marks the source as a DICOM query. The sync form logs
// only finished 1. The answer must start with a STUDY element and carry the study UID.
TEST_F(DicomSearchJobsTest, QueryKeepsTheNodesAnswerWithTheList) {
    CSearch criteria = Criteria();
    criteria.m_strCriteria7 = ""; // the accession number
    for (const bool async : {true, false}) {
        SCOPED_TRACE(async ? "async" : "sync");
        m_log.clear();
        // Cleared so that each form's answer is checked on its own.
        m_list.m_strXmlResult.Empty();
        Search(LoaderJobKind::QueryDicomNode, criteria, async);
        if (async) {
            RunUntilDone();
            EXPECT_EQ(m_log, (Log{"reset", "progress Query started... Please wait... 0", "done"}));
            EXPECT_EQ(g_nPatientListSource.load(), PatientListSource::DicomQuery);
        } else {
            EXPECT_EQ(m_log, (Log{"finished 1"}));
        }
        const std::string answer = m_list.m_strXmlResult.str();
        EXPECT_EQ(answer.rfind("<ROOT><STUDY ", 0), 0u) << answer;
        EXPECT_NE(answer.find(std::string("T0020000D='") + kStudyUid + "'"), std::string::npos);
        EXPECT_TRUE(m_list.m_lstPatients.empty());
    }
}

TEST_F(DicomSearchJobsTest, TheAnswerOfASupersededQueryNeverReachesTheList) {
    // The query waits until a new list asks it to stop, then queries all the same.
    platform::Event posted(platform::Event::Mode::ManualReset);
    // At BeforeRead, the hook blocks the query's worker on the job's cancel event, which is set
    // only when the studies search supersedes it. At the worker's next point it sets posted. The
    // view gives cancel as const, hence the const_cast before waiting.
    ScopedLoaderWorkerPause pause([&posted](LoaderWorkerPoint point, const LoaderWorkerView& job) {
        if (job.kind != LoaderJobKind::QueryDicomNode) {
            return;
        }
        if (point == LoaderWorkerPoint::BeforeRead) {
            const_cast<platform::Event&>(job.cancel).Wait();
        } else {
            posted.Set();
        }
    });
    CSearch criteria = Criteria();
    criteria.m_strCriteria7 = "";
    Search(LoaderJobKind::QueryDicomNode, criteria, true);
    Search(LoaderJobKind::SearchStudiesXml, CSearch(), true);
    // Waits at most 60000 ms for the superseded query to pass its read.
    ASSERT_TRUE(posted.Wait(60000));
    RunUntilDone();
    // Delivers anything the superseded query posted, so a stray done or answer would show in the
    // checks below.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m_window.dones, 1);
    EXPECT_TRUE(m_list.m_strXmlResult.IsEmpty()) << m_list.m_strXmlResult.str();
    EXPECT_EQ(CountTree(m_list).studies, 6u);
    EXPECT_EQ(g_nPatientListSource.load(), PatientListSource::SearchLibrary);
}

// The synchronous retrieval reports the study it reads to the loader's window, and a stop from
// that report ends the scan of the folder: the second image is not read. An earlier stop does
// not end the next retrieval.
TEST_F(DicomSearchJobsTest, SynchronousRetrieveReportsAndStops) {
    // Each pass retrieves into the same sync subfolder of a fresh temp folder. The window's study
    // handler cancels the loader only in the first pass.
    CSearch criteria = Criteria();
    criteria.m_strLocalFile = testenv::MakeTempDir("retrieve") + "/sync";
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped at the first study" : "after a stop");
        m_list.Clear();
        m_log.clear();
        m_window.onStudy = [&](const platform::Message&) {
            if (stop) {
                m_loader->Cancel();
            }
        };
        Search(LoaderJobKind::RetrieveStudy, criteria, false);
        ASSERT_EQ(m_log.size(), 2u);
        EXPECT_EQ(m_log[0].rfind("study ", 0), 0u) << m_log[0];
        EXPECT_EQ(m_log[1], "finished 1");
        // A stop at the first study leaves 1 document; otherwise both images give 2.
        EXPECT_EQ(CountTree(m_list), (Counts{1, 1, 1, stop ? 1u : 2u}));
    }
}

// An async retrieve into a nested folder that does not yet exist. The folder is created, both
// images are read into one patient, study and series, and the source becomes the folder scan.
TEST_F(DicomSearchJobsTest, RetrieveMakesTheFolderAndReadsWhatArrived) {
    CSearch criteria = Criteria();
    const std::string folder = testenv::MakeTempDir("retrieve") + "/new/folder";
    criteria.m_strLocalFile = folder;
    Search(LoaderJobKind::RetrieveStudy, criteria, true);
    RunUntilDone();
    EXPECT_EQ(m_log.front(), "reset");
    EXPECT_EQ(m_log[1], "progress Retreive started... Please wait... 0");
    EXPECT_EQ(m_log.back(), "done");
    EXPECT_TRUE(IsExistingDirectory(folder.c_str()));
    EXPECT_EQ(CountTree(m_list), (Counts{1, 1, 1, 2}));
    EXPECT_EQ(g_nPatientListSource.load(), PatientListSource::FolderScan);
}

} // namespace
