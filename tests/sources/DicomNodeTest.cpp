// The C-FIND and C-MOVE clients against dcmqrscp on loopback, with a storage indexed from
// files made here: a study described "Chest, PA" of "O'Brien^Ann & Co" with three images, and
// a second study whose one image has the SOP Instance UID "1.2.3/../../../evil".
// Also the loopback ports the network tests hold for their peers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <mntent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "model/CPatientList.h"
#include "model/CSearch.h"
#include "platform/Messages.h"
#include "sources/net/CFindScu.h"
#include "sources/net/CMoveScu.h"
#include "sources/net/CStoreScu.h"
#include "support/CBXRegistry.h"
#include "tests/common/DcmqrscpProcess.h"
#include "tests/common/LoopbackPort.h"
#include "tests/common/NetworkTimeoutSetting.h"
#include "tests/common/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Holds an apostrophe and an ampersand, which the XML answer has to escape; the reader test
// expects the name back exactly as written.
constexpr const char* kPatientName = "O'Brien^Ann & Co";
constexpr const char* kPatientId = "P1";
// The chest study gets three images and the head study one, so retrieves of them should return 3
// and 1.
constexpr const char* kChestStudy = "1.2.826.0.1.3680043.10.999.1";
constexpr const char* kHeadStudy = "1.2.826.0.1.3680043.10.999.2";
// Slashes and dot-dot segments would climb out of the target folder if used as a file name;
// HostileUidStaysInsideTheFolder retrieves the one image carrying it.
constexpr const char* kHostileUid = "1.2.3/../../../evil";

// Connection settings for a node on the loopback port.
CSearch NodeCriteria(int peerPort) {
    CSearch criteria;
    // The calling title is testenv::kMoveDestination, the same title the raw FindScu calls below
    // send as calling AE.
    criteria.m_strCallingAE = testenv::kMoveDestination;
    criteria.m_strCalledAE = testenv::kQrscpAeTitle;
    criteria.m_strHost = "127.0.0.1";
    criteria.m_nPeerPort = peerPort;
    return criteria;
}

// Each image's study, description, accession and SOP instance UID; sopInstance is a std::string
// because most are built by concatenation.
struct ImageSpec {
    const char* study;
    const char* description;
    const char* accession;
    std::string sopInstance;
};

// All images share one patient, date and series number, and differ only by the spec's fields, so
// query results vary only by study.
void WriteImage(const std::string& path, const ImageSpec& spec) {
    DcmFileFormat file;
    DcmDataset* data = file.getDataset();
    data->putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
    data->putAndInsertString(DCM_SOPInstanceUID, spec.sopInstance.c_str());
    data->putAndInsertString(DCM_PatientName, kPatientName);
    data->putAndInsertString(DCM_PatientID, kPatientId);
    data->putAndInsertString(DCM_PatientBirthDate, "19600321");
    data->putAndInsertString(DCM_PatientSex, "F");
    data->putAndInsertString(DCM_StudyInstanceUID, spec.study);
    data->putAndInsertString(DCM_StudyDescription, spec.description);
    data->putAndInsertString(DCM_AccessionNumber, spec.accession);
    data->putAndInsertString(DCM_StudyDate, "20200102");
    data->putAndInsertString(DCM_StudyTime, "101010");
    data->putAndInsertString(DCM_StudyID, "1");
    // The series UID is the study UID plus ".1", so the chest images are series "<chest study>.1"
    // and their SOP UIDs "<chest study>.1.1" to ".1.3".
    data->putAndInsertString(DCM_SeriesInstanceUID, (std::string(spec.study) + ".1").c_str());
    data->putAndInsertString(DCM_SeriesNumber, "1");
    data->putAndInsertString(DCM_Modality, "CT");
    data->putAndInsertString(DCM_InstanceNumber, "1");
    data->putAndInsertUint16(DCM_Rows, 2);
    data->putAndInsertUint16(DCM_Columns, 2);
    data->putAndInsertUint16(DCM_BitsAllocated, 16);
    data->putAndInsertUint16(DCM_BitsStored, 12);
    // HighBit is BitsStored minus one (12 - 1 = 11), and the pixel values 1 to 4 fit in the stored
    // 12 bits.
    data->putAndInsertUint16(DCM_HighBit, 11);
    data->putAndInsertUint16(DCM_PixelRepresentation, 0);
    data->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    data->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    const Uint16 pixels[4] = {1, 2, 3, 4};
    // Four values for a 2 x 2 frame with one sample per pixel.
    data->putAndInsertUint16Array(DCM_PixelData, pixels, 4);
    // ASSERT_TRUE in a void helper only returns from WriteImage; SetUpTestSuite still adds the
    // path to the file list.
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << path;
}

// One node for the suite: dcmqrscp with the two studies, moving to "KVAET" at the receive port,
// which is held for the whole run: the retrieves bind it one after the other.
struct Node {
    std::string folder;
    // Held for the whole run, so dcmqrscp's stores always come back to the same port the retrieves
    // bind one after another.
    testenv::PortHold receive;
    // Null until SetUpTestSuite runs; SetUp fails every test when it stays null or the process is
    // not running.
    std::unique_ptr<testenv::DcmqrscpProcess> process;
};

Node& TheNode() {
    // A function-local static: created on first use, shared by every DicomNodeTest test, and alive
    // until the program ends.
    static Node node;
    return node;
}

class DicomNodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Node& node = TheNode();
        // A second suite setup finds the running server and returns, so at most one dcmqrscp is
        // started.
        if (node.process) {
            return;
        }
        node.folder = testenv::MakeTempDir("qrscp");
        std::vector<std::string> files;
        // The three chest images share study, description and accession and differ only in SOP
        // UID; the head image carries the hostile UID.
        const std::vector<ImageSpec> specs = {
            {kChestStudy, "Chest, PA", "ACC1", std::string(kChestStudy) + ".1.1"},
            {kChestStudy, "Chest, PA", "ACC1", std::string(kChestStudy) + ".1.2"},
            {kChestStudy, "Chest, PA", "ACC1", std::string(kChestStudy) + ".1.3"},
            {kHeadStudy, "Head", "ACC2", kHostileUid},
        };
        for (std::size_t i = 0; i < specs.size(); ++i) {
            // Files are named image0.dcm to image3.dcm after their index in specs.
            const std::string path = node.folder + "/image" + std::to_string(i) + ".dcm";
            WriteImage(path, specs[i]);
            files.push_back(path);
        }
        // A patient named in ISO 8859-1.
        files.push_back(std::string(ZR_PYDICOM_TEST_FILES) + "/../charset_files/chrGerm.dcm");
        // The receive port goes to dcmqrscp as where it sends moved images.
        node.process =
            std::make_unique<testenv::DcmqrscpProcess>(node.folder, files, node.receive.Port());
    }

    void SetUp() override {
        // Stops each test before Criteria dereferences a missing process or hands out port 0.
        ASSERT_GT(TheNode().receive.Port(), 0);
        ASSERT_TRUE(TheNode().process && TheNode().process->Running()) << "dcmqrscp did not start";
    }

    static CSearch Criteria() {
        // The peer port is dcmqrscp's own; the local port is the held receive port a retrieve
        // listens on for the stores.
        CSearch criteria = NodeCriteria(TheNode().process->Port());
        criteria.m_nLocalPort = TheNode().receive.Port();
        return criteria;
    }

    static std::vector<std::string> FilesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        // Sorted because directory iteration order is unspecified, so tests can compare against a
        // fixed vector.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// ---- C-FIND ----

TEST(FindRowsTest, RowValueIsEverythingAfterTheSecondCommaOfTheMatchingKey) {
    // Rows are "gggg,eeee,value" strings: "bad" and ",0010,x" match no key, "0010,0010" has no
    // second comma, "0010,0020," has an empty value.
    const CFindScu::Row row = {
        "0008,0050,ACC1", "0008,1030,Chest, PA", "0020,000D,1.2.3", "bad", "0010,0010",
        ",0010,x",        "0010,0020,"};
    struct Case {
        unsigned group, element;
        const char* expected;
    };
    // Everything after the second comma is the value, so "Chest, PA" keeps its comma; a key
    // without a second comma, an empty value or an absent key (0008,0020) all give "".
    const Case cases[] = {
        {0x0008, 0x0050, "ACC1"}, {0x0008, 0x1030, "Chest, PA"}, {0x0020, 0x000D, "1.2.3"},
        {0x0010, 0x0020, ""},     {0x0010, 0x0010, ""},          {0x0008, 0x0020, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFindScu::RowValue(row, c.group, c.element), c.expected)
            << std::hex << c.group << "," << c.element;
    }
}

TEST(FindRowsTest, StudiesXmlEscapesValuesAndKeepsTheAttributeOrder) {
    const std::vector<CFindScu::Row> rows = {
        {"0010,0010,O'Brien^Ann & Co", "0008,1030,<Chest>, \"PA\"", "0020,000d,1.2"},
        {},
    };
    // Each row becomes one STUDY element with the same twelve attributes in a fixed order whatever
    // the row's order; absent ones are ''. The lowercase key "0020,000d" still fills T0020000D,
    // and ' & < > " are escaped.
    EXPECT_EQ(CFindScu::StudiesXml(rows),
              "<ROOT><STUDY T00100010='O&apos;Brien^Ann &amp; Co' T00100020='' T00100030='' "
              "T00100040='' T00321032='' T00321060='' T00080100='' T00080050='' "
              "T0020000D='1.2' T00080061='' T00081030='&lt;Chest&gt;, &quot;PA&quot;' "
              "T00080020='' /><STUDY T00100010='' T00100020='' T00100030='' T00100040='' "
              "T00321032='' T00321060='' T00080100='' T00080050='' T0020000D='' T00080061='' "
              "T00081030='' T00080020='' /></ROOT>");
    // No rows still give the root element, not an empty string.
    EXPECT_EQ(CFindScu::StudiesXml({}), "<ROOT></ROOT>");
}

TEST_F(DicomNodeTest, QueryAnswersBothStudiesAndTheReaderReadsTheNamesBack) {
    CSearch criteria = Criteria();
    // The padded patient ID still matches, so surrounding spaces are ignored.
    criteria.m_strCriteria5 = "  P1 ";
    CFindScu find("", nullptr);
    const std::string answer = find.QueryStudies(&criteria).str();
    // rfind with position 0 is a starts-with check.
    ASSERT_EQ(answer.rfind("<ROOT><STUDY ", 0), 0u) << answer;
    EXPECT_NE(answer.find("T00081030='Chest, PA'"), std::string::npos) << answer;
    EXPECT_NE(answer.find("T00081030='Head'"), std::string::npos) << answer;

    CPatientList list;
    list.LoadFromXML(answer, {}, 0, nullptr);
    // One patient entry per study, so the two studies of P1 give two entries, each with the
    // escaped name read back unescaped.
    ASSERT_EQ(list.m_lstPatients.size(), 2u);
    for (const CQNPatient& patient : list.m_lstPatients) {
        EXPECT_EQ(patient.m_strPatientName.str(), kPatientName);
        EXPECT_EQ(patient.m_strPatientID.str(), kPatientId);
    }
}

TEST_F(DicomNodeTest, QueryByNameOrAccessionFindsTheOneStudy) {
    struct Case {
        const char* name;
        const char* accession;
        const char* description;
    };
    // A name wildcard with ACC1 finds the chest study; an empty name with ACC2 finds the head
    // study.
    const Case cases[] = {{"O'Brien*", "ACC1", "Chest, PA"}, {"", "ACC2", "Head"}};
    for (const Case& c : cases) {
        CSearch criteria = Criteria();
        criteria.m_strCriteria1 = c.name;
        criteria.m_strCriteria7 = c.accession;
        CFindScu find("", nullptr);
        const std::string answer = find.QueryStudies(&criteria).str();
        EXPECT_NE(answer.find(std::string("T00081030='") + c.description + "'"), std::string::npos)
            << answer;
        // Searching for "<STUDY" again past the first match must fail, so the answer holds exactly
        // one study.
        EXPECT_EQ(answer.find("<STUDY", answer.find("<STUDY") + 1), std::string::npos) << answer;
    }
}

TEST_F(DicomNodeTest, QueryAnswersValuesInUtf8) {
    CSearch criteria = Criteria();
    // The patient ID of the ISO 8859-1 file added in SetUpTestSuite; the expected name is written
    // as UTF-8 byte escapes.
    criteria.m_strCriteria5 = "SCSGERM";
    CFindScu find("", nullptr);
    const std::string answer = find.QueryStudies(&criteria).str();
    EXPECT_NE(answer.find("T00100010='\xC3\x84neas^R\xC3\xBC\x64iger'"), std::string::npos)
        << answer;
}

TEST_F(DicomNodeTest, QueryWithoutMatchesAnswersAnEmptyRoot) {
    CSearch criteria = Criteria();
    criteria.m_strCriteria5 = "NOBODY";
    CFindScu find("", nullptr);
    // No match gives an empty root, unlike the empty string the failing cases below answer.
    EXPECT_EQ(find.QueryStudies(&criteria).str(), "<ROOT></ROOT>");
}

// A node that answers the query with a failure status: the query failed and found nothing,
// and the status is logged; the same node's study query runs to a good end.
TEST_F(DicomNodeTest, FailureStatusOfTheNodeIsAFailure) {
    struct Case {
        const char* level;
        int result;
        bool logsFailure;
    };
    // A series query without its study's UID is one dcmqrscp cannot process.
    const Case cases[] = {{"SERIES", 0, true}, {"STUDY", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // A fresh folder per case, so one case's log cannot satisfy the other's expectation.
        const std::string logFile = testenv::MakeTempDir("findlog") + "/find.log";
        std::vector<CFindScu::Row> rows;
        {
            // The enclosing block ends find's lifetime before the log is read.
            CFindScu find(logFile.c_str(), nullptr);
            EXPECT_EQ(
                find.FindScu(testenv::kMoveDestination, testenv::kQrscpAeTitle, "127.0.0.1",
                             TheNode().process->Port(), false,
                             {std::string("0008,0052=") + c.level, "0010,0020=P1", "0020,000E="},
                             &rows, nullptr),
                c.result);
        }
        EXPECT_EQ(rows.empty(), c.result == 0);
        std::ifstream in(logFile);
        const std::string log((std::istreambuf_iterator<char>(in)), {});
        // Only the failing series query should log both the status and its text.
        EXPECT_EQ(log.find("C-FIND failed: status 0xc") != std::string::npos &&
                      log.find("(Failed: UnableToProcess)") != std::string::npos,
                  c.logsFailure)
            << log;
    }
}

TEST(FindScuTest, IncompleteCriteriaSendNothing) {
    // The listener records whether anything connected, which shows that nothing was sent.
    testenv::SilentListener peer;
    ASSERT_GT(peer.Port(), 0);
    struct Case {
        const char* what;
        void (*change)(CSearch&);
    };
    const Case cases[] = {
        {"no criteria", [](CSearch& c) { c.m_strCriteria5 = "  "; }},
        {"peer port 0", [](CSearch& c) { c.m_nPeerPort = 0; }},
        {"no host", [](CSearch& c) { c.m_strHost = ""; }},
        {"no calling AE", [](CSearch& c) { c.m_strCallingAE = ""; }},
        {"no called AE", [](CSearch& c) { c.m_strCalledAE = ""; }},
    };
    for (const Case& c : cases) {
        CSearch criteria = NodeCriteria(peer.Port());
        criteria.m_strCriteria5 = "P1";
        c.change(criteria);
        CFindScu find("", nullptr);
        EXPECT_EQ(find.QueryStudies(&criteria).str(), "") << c.what;
        EXPECT_FALSE(peer.Connected()) << c.what;
    }
    CFindScu find("", nullptr);
    // A raw query with no keys returns -1 and also never connects.
    EXPECT_EQ(find.FindScu("A", "B", "127.0.0.1", peer.Port(), false, {}, nullptr, nullptr), -1);
    EXPECT_FALSE(peer.Connected());
}

TEST(FindScuTest, UnreachableNodeAnswersNothing) {
    // Per PortHoldTest, a held port refuses connections, so nothing answers there.
    const testenv::PortHold unreachable;
    ASSERT_GT(unreachable.Port(), 0);
    CSearch criteria = NodeCriteria(unreachable.Port());
    criteria.m_strCriteria1 = "A*";
    CFindScu find("", nullptr);
    // An empty string, not an empty root: nothing was answered.
    EXPECT_EQ(find.QueryStudies(&criteria).str(), "");
}

using testenv::ScopedTimeout;

// A node that takes the connection and then says nothing: the calls end after the time-out
// setting instead of waiting for ever.
TEST(SilentNodeTest, QueryAndRetrieveEndWithoutAnAnswer) {
    // Sets the network time-out setting to "1" for this test's scope, so both calls give up on the
    // silent peer.
    const ScopedTimeout timeout("1");
    testenv::SilentListener peer;
    const testenv::PortHold receive;
    ASSERT_GT(receive.Port(), 0);
    CSearch criteria = NodeCriteria(peer.Port());
    criteria.m_strCriteria5 = "P1";
    criteria.m_strCriteria7 = "1.2.3";
    criteria.m_nLocalPort = receive.Port();
    CFindScu find("", nullptr);
    EXPECT_EQ(find.QueryStudies(&criteria).str(), "");
    CMoveScu move(testenv::MakeTempDir("move"), "", nullptr);
    // -1 signals a failed retrieve, as opposed to 0 images moved.
    EXPECT_EQ(move.RetrieveStudy(&criteria), -1);
}

// ---- C-MOVE ----

TEST_F(DicomNodeTest, RetrieveWritesEachImageNamedByModalityAndUid) {
    const std::string folder = testenv::MakeTempDir("move");
    CSearch criteria = Criteria();
    criteria.m_strCriteria5 = kPatientId;
    criteria.m_strCriteria7 = kChestStudy;
    CMoveScu move(folder, "", nullptr);
    // One per image of the chest study.
    EXPECT_EQ(move.RetrieveStudy(&criteria), 3);
    const std::string prefix = std::string("CT.") + kChestStudy;
    // Each name is "CT." plus the SOP instance UID, e.g. "CT.1.2.826.0.1.3680043.10.999.1.1.2" for
    // the second image.
    EXPECT_EQ(FilesIn(folder),
              (std::vector<std::string>{prefix + ".1.1", prefix + ".1.2", prefix + ".1.3"}));
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile((folder + "/" + prefix + ".1.2").c_str()).good());
    OFString uid;
    // The stored file's meta header must name the same instance as its file name.
    file.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPInstanceUID, uid);
    EXPECT_EQ(uid, (std::string(kChestStudy) + ".1.2").c_str());
}

TEST_F(DicomNodeTest, RetrieveOfAnUnknownStudyGivesNothing) {
    const std::string folder = testenv::MakeTempDir("move");
    CSearch criteria = Criteria();
    criteria.m_strCriteria5 = kPatientId;
    criteria.m_strCriteria7 = "1.2.3.4.5.6.7";
    CMoveScu move(folder, "", nullptr);
    // 0, not -1: the exchange succeeded but nothing matched.
    EXPECT_EQ(move.RetrieveStudy(&criteria), 0);
    EXPECT_TRUE(FilesIn(folder).empty());
}

TEST_F(DicomNodeTest, HostileUidStaysInsideTheFolder) {
    const std::string parent = testenv::MakeTempDir("hostile");
    // Nested three deep, so the UID's three ".." segments would land in parent, which the
    // recursive count below covers.
    const std::string folder = parent + "/a/b/c";
    fs::create_directories(folder);
    CSearch criteria = Criteria();
    criteria.m_strCriteria5 = kPatientId;
    criteria.m_strCriteria7 = kHeadStudy;
    CMoveScu move(folder, "", nullptr);
    EXPECT_EQ(move.RetrieveStudy(&criteria), 1);
    const std::vector<std::string> names = FilesIn(folder);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("CT.", 0), 0u);
    // Everything after "CT." is digits, so the name was generated rather than taken from the UID.
    EXPECT_EQ(names[0].find_first_not_of("0123456789", 3), std::string::npos) << names[0];
    std::size_t everything = 0;
    for (const auto& entry : fs::recursive_directory_iterator(parent)) {
        everything += entry.is_regular_file() ? 1 : 0;
    }
    // Exactly one regular file under parent, the one in folder.
    EXPECT_EQ(everything, 1u);
}

TEST_F(DicomNodeTest, StoresFromAnotherAddressThanTheQueriedNodeAreRefused) {
    const std::string folder = testenv::MakeTempDir("move");
    CSearch criteria = Criteria();
    // The node answers on 127.0.0.2 too, but its stores come from 127.0.0.1.
    criteria.m_strHost = "127.0.0.2";
    criteria.m_strCriteria5 = kPatientId;
    criteria.m_strCriteria7 = kChestStudy;
    CMoveScu move(folder, "", nullptr);
    // Either a failure (-1) or no accepted images (0); in both cases no file may be written.
    EXPECT_LE(move.RetrieveStudy(&criteria), 0);
    EXPECT_TRUE(FilesIn(folder).empty());
}

TEST(MoveScuTest, IncompleteCriteriaOrNoFolderSendNothing) {
    testenv::SilentListener peer;
    ASSERT_GT(peer.Port(), 0);
    const testenv::PortHold receive;
    ASSERT_GT(receive.Port(), 0);
    const std::string folder = testenv::MakeTempDir("move");
    struct Case {
        const char* what;
        std::string folder;
        void (*change)(CSearch&);
    };
    // Each connection setting that is missing, a folder that does not exist, or a regular file
    // given as the folder must make RetrieveStudy return -1 without connecting.
    const Case cases[] = {
        {"local port 0", folder, [](CSearch& c) { c.m_nLocalPort = 0; }},
        {"peer port 0", folder, [](CSearch& c) { c.m_nPeerPort = 0; }},
        {"no host", folder, [](CSearch& c) { c.m_strHost = ""; }},
        {"no calling AE", folder, [](CSearch& c) { c.m_strCallingAE = ""; }},
        {"no called AE", folder, [](CSearch& c) { c.m_strCalledAE = ""; }},
        {"missing folder", folder + "/missing", [](CSearch&) {}},
        {"a file for a folder", "/proc/self/status", [](CSearch&) {}},
    };
    for (const Case& c : cases) {
        CSearch criteria = NodeCriteria(peer.Port());
        criteria.m_nLocalPort = receive.Port();
        criteria.m_strCriteria7 = "1.2.3";
        c.change(criteria);
        CMoveScu move(c.folder, "", nullptr);
        EXPECT_EQ(move.RetrieveStudy(&criteria), -1) << c.what;
        EXPECT_FALSE(peer.Connected()) << c.what;
    }
}

TEST(MoveScuTest, RetrievePortThatCannotBeHadGivesMinusOne) {
    // A port another socket holds fails as a privileged one does without the right.
    testenv::SilentListener holder;
    testenv::SilentListener peer;
    CSearch criteria = NodeCriteria(peer.Port());
    // The local receive port is the one holder already listens on, so the retrieve cannot bind it.
    criteria.m_nLocalPort = holder.Port();
    criteria.m_strCriteria7 = "1.2.3";
    const std::string log = testenv::MakeTempDir("log") + "/move.log";
    {
        CMoveScu move(testenv::MakeTempDir("move"), log, nullptr);
        EXPECT_EQ(move.RetrieveStudy(&criteria), -1);
    }
    EXPECT_FALSE(peer.Connected());
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The failure is logged as not being able to create the network.
    EXPECT_NE(text.find("cannot create network"), std::string::npos) << text;
}

// A folder on a read-only file system, found at run time (root can write anywhere else).
std::string ReadOnlyFolder() {
    // Returns the first mount with the "ro" option that is a directory and not writable; empty
    // when none exists or the mount table cannot be opened.
    std::FILE* mounts = ::setmntent("/proc/self/mounts", "r");
    if (!mounts) {
        return std::string();
    }
    std::string found;
    while (mntent* entry = ::getmntent(mounts)) {
        struct stat info {};
        if (::hasmntopt(entry, "ro") && ::stat(entry->mnt_dir, &info) == 0 &&
            S_ISDIR(info.st_mode) && ::access(entry->mnt_dir, W_OK) != 0) {
            found = entry->mnt_dir;
            break;
        }
    }
    ::endmntent(mounts);
    return found;
}

TEST(MoveScuTest, UnwritableFolderGivesMinusOneBeforeAnyAssociation) {
    std::string folder;
    // A non-root user is kept out by mode bits alone; root ignores them, so it needs a read-only
    // mount.
    if (::geteuid() != 0) {
        folder = testenv::MakeTempDir("readonly");
        ::chmod(folder.c_str(), 0500);
    } else {
        folder = ReadOnlyFolder();
    }
    if (folder.empty()) {
        GTEST_SKIP() << "no read-only file system to write to";
    }
    testenv::SilentListener peer;
    const testenv::PortHold receive;
    ASSERT_GT(receive.Port(), 0);
    CSearch criteria = NodeCriteria(peer.Port());
    criteria.m_nLocalPort = receive.Port();
    criteria.m_strCriteria7 = "1.2.3";
    CMoveScu move(folder, "", nullptr);
    // -1 with no connection to the peer, so the folder is checked before any association.
    EXPECT_EQ(move.RetrieveStudy(&criteria), -1);
    EXPECT_FALSE(peer.Connected());
}

TEST(MoveScuTest, ReceivedFileNamesArePlainUidsOrGenerated) {
    struct Case {
        std::string uid;
        bool kept;
    };
    // A UID of 64 digits is kept but 65 is not; empty, slash, dot-dot and letter UIDs are
    // replaced.
    const Case cases[] = {
        {"1.2.840.10008.1", true},
        {std::string(64, '1'), true},
        {std::string(65, '1'), false},
        {"", false},
        {"../x", false},
        {"1.2/3", false},
        {"1.2.3a", false},
    };
    for (const Case& c : cases) {
        const std::string name = CMoveScu::ReceivedFileName("MR", c.uid);
        if (c.kept) {
            EXPECT_EQ(name, "MR." + c.uid);
        } else {
            EXPECT_EQ(name.rfind("MR.", 0), 0u) << c.uid;
            // A replaced name is the modality prefix followed only by digits.
            EXPECT_EQ(name.find_first_not_of("0123456789", 3), std::string::npos) << name;
        }
    }
    // A null modality falls back to the "OT." prefix.
    EXPECT_EQ(CMoveScu::ReceivedFileName(nullptr, "1.2").substr(0, 3), "OT.");
}

// ---- Loopback ports ----

// A socket bound to the port on every address (with SO_REUSEADDR when reuse) or on loopback; -1
// when the bind failed.
int BoundSocket(int port, bool reuse, bool loopbackOnly) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    // fd is tested first, so setsockopt and bind never see -1; SO_REUSEADDR is set only when reuse
    // is asked for.
    if (fd < 0 || (reuse && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Closes the socket on a failed option or bind, so a failure leaks no descriptor.
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

// Nothing else binds a held port, and it refuses connections, until a server binds it with
// SO_REUSEADDR, as the toolkit's do, and listens there.
TEST(PortHoldTest, OnlyAServerSharingTheHeldPortListensThere) {
    const testenv::PortHold hold;
    ASSERT_GT(hold.Port(), 0);
    // A held port refuses connections before any server takes it.
    EXPECT_FALSE(testenv::LoopbackPortAccepts(hold.Port()));
    for (const bool loopbackOnly : {false, true}) {
        // Without SO_REUSEADDR neither the any-address nor the loopback bind may succeed on the
        // held port.
        const int plain = BoundSocket(hold.Port(), false, loopbackOnly);
        EXPECT_LT(plain, 0) << "loopback only: " << loopbackOnly;
        if (plain >= 0) {
            ::close(plain);
        }
    }
    // With SO_REUSEADDR the bind succeeds, and after listen the port accepts connections.
    const int server = BoundSocket(hold.Port(), true, false);
    ASSERT_GE(server, 0);
    EXPECT_EQ(::listen(server, 4), 0);
    EXPECT_TRUE(testenv::LoopbackPortAccepts(hold.Port()));
    ::close(server);
    // Once the server closes, the port refuses connections again while still held.
    EXPECT_FALSE(testenv::LoopbackPortAccepts(hold.Port()));
}

// A socket whose own port is the one it connects to, where nothing listens, opens the
// connection with itself: that is told apart from a connection a listener took.
TEST(PortHoldTest, ConnectionWithItselfIsToldApart) {
    const testenv::PortHold hold;
    ASSERT_GT(hold.Port(), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(hold.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bound to loopback on the held port, where nothing listens, so connecting to that same
    // address and port connects the socket to itself.
    const int self = BoundSocket(hold.Port(), true, true);
    ASSERT_GE(self, 0);
    ASSERT_EQ(::connect(self, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(testenv::ConnectedToItself(self));
    ::close(self);

    testenv::SilentListener listener;
    ASSERT_GT(listener.Port(), 0);
    address.sin_port = htons(static_cast<std::uint16_t>(listener.Port()));
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A connection to a real listener is not reported as one with itself, and the listener sees
    // it.
    EXPECT_FALSE(testenv::ConnectedToItself(client));
    ::close(client);
    EXPECT_TRUE(listener.Connected());
}

} // namespace
