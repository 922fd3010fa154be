// The stand-in cloud service's pages, read back by the program's own readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <pugixml.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "SimFixtures.h"
#include "model/CPatientList.h"
#include "platform/Messages.h"
#include "sources/CloudService.h"
#include "tests/common/TestEnvironment.h"
#include "tests/model/ModelTestSupport.h"

using namespace simtest;

namespace {

using modeltest::SourceGuard;

// Drives the cloud service's page handlers with form bodies and reads their answers back through
// the program's own CPatientList readers, checking that what comes back matches the folder the
// catalog was built from. A StudyCatalog built from a folder of DICOM files and pictures feeds a
// CloudPages object, which answers against an Accounts table of passwords, account codes and
// virtual CD codes. Collect flattens a read list into study keys, documents and lookup maps, which
// the Expect helpers compare against Folder(). Other tests cover the catalog on damaged files, the
// date filter, the access-code check, form parsing, XML escaping and the accounts file. Encode
// percent-encodes every byte except letters, digits, '-', '.' and '_' as two upper-case hex
// digits, so "a b" becomes "a%20b".
std::string Encode(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Study key -> keys of its documents, and everything else a test looks at, of a read list.
struct ReadList {
    // Study key to the keys of its documents; an entry is made even for a study with no documents,
    // so comparing with Folder().studies also catches empty extra studies.
    std::map<std::string, std::set<std::string>> studies;
    // Copies of every document in reading order, so a document read twice counts twice in size
    // checks.
    std::vector<CQNDocument> documents;
    // Pointers into the CPatientList given to Collect; they are valid only while that list lives
    // unchanged. A repeated patient ID keeps the last patient.
    std::map<std::string, const CQNPatient*> patientsById;
    // Same lifetime rule as patientsById; a repeated study key keeps the last study, while its
    // documents merge into one set in studies.
    std::map<std::string, const CQNStudy*> studiesByKey;
};

// Walks patient, case, study, series and document in that order, so documents keep the order the
// reader produced.
ReadList Collect(const CPatientList& list) {
    ReadList read;
    for (const CQNPatient& patient : list.m_lstPatients) {
        read.patientsById[patient.m_strPatientID.str()] = &patient;
        for (const CQNCase& patientCase : patient.m_Cases) {
            for (const CQNStudy& study : patientCase.m_Studies) {
                std::set<std::string>& keys = read.studies[study.m_strKey.str()];
                read.studiesByKey[study.m_strKey.str()] = &study;
                for (const CQNSeries& series : study.m_Series) {
                    for (const CQNDocument& document : series.m_Documents) {
                        keys.insert(document.m_strKey.str());
                        read.documents.push_back(document);
                    }
                }
            }
        }
    }
    return read;
}

// The empty message target, zero and null leave the load reporting to nobody; the return value is
// ignored, and tests judge the load by what lands in list.
void LoadXml(CPatientList& list, const std::string& text) {
    list.LoadFromXML(text, platform::MessageTargetRef(), 0, nullptr);
}

void LoadPatientSet(CPatientList& list, const std::string& text) {
    // Patient sets are read from a file, so the answer body is written byte for byte into a fresh
    // temporary folder first.
    const std::string path = testenv::MakeTempDir("set") + "/patient_set.dat";
    std::ofstream(path, std::ios::binary) << text;
    // ASSERT_TRUE in a void helper returns only from the helper, so the calling test goes on with
    // whatever the list holds.
    ASSERT_TRUE(list.LoadPatientSetFile(path, platform::MessageTargetRef(), 0, nullptr));
}

// Every study UID of the folder, the expected result of filter 3 and the study list of the
// all-studies virtual CD.
std::set<std::string> AllStudies() {
    std::set<std::string> uids;
    for (const auto& [uid, documents] : Folder().studies) {
        uids.insert(uid);
    }
    return uids;
}

// Drops the document keys so a case compares only which studies came back.
std::set<std::string> StudyKeys(const ReadList& read) {
    std::set<std::string> keys;
    for (const auto& [key, documents] : read.studies) {
        keys.insert(key);
    }
    return keys;
}

// What a document read from an answer must say of itself.
void ExpectDocumentAddresses(const ReadList& read, const std::string& base) {
    for (const CQNDocument& document : read.documents) {
        const std::string key = document.m_strKey.str();
        EXPECT_EQ(document.m_strSOPInstanceUID, key);
        // Stops this helper at the first document whose key is not a file of the folder.
        ASSERT_TRUE(Folder().files.count(key)) << key;
        const bool state = key == Folder().presentationState;
        EXPECT_EQ(document.m_strType, state ? "PR" : "DCM") << key;
        EXPECT_EQ(document.m_strFilePath, base + "/docs/" + key + (state ? ".pr" : ".dcm"));
        EXPECT_EQ(document.GetFileExtension(), state ? "pr" : "dcm");
    }
}

// The CT study holds its image series and, after it, the presentation state as a "PR" series
// that the image count leaves out.
void ExpectPresentationSeries(const ReadList& read) {
    // Checked first because at() below throws for a study missing from the answer.
    ASSERT_TRUE(read.studiesByKey.count(Folder().ctStudy));
    const CQNStudy& ct = *read.studiesByKey.at(Folder().ctStudy);
    ASSERT_EQ(ct.m_Series.size(), 2u);
    EXPECT_EQ(ct.m_Series[0].m_strModality, "CT");
    EXPECT_EQ(ct.m_Series[1].m_strModality, "PR");
    ASSERT_EQ(ct.m_Series[1].m_Documents.size(), 1u);
    EXPECT_EQ(ct.m_Series[1].m_Documents[0].m_strKey, Folder().presentationState);
    // Two series but a count of 1: the PR document is not counted as an image.
    EXPECT_EQ(ct.CountDocuments(), 1);
}

void ExpectSpecialPatient(const ReadList& read) {
    // The patient is found by ID and must keep exactly the name the folder gives it.
    ASSERT_TRUE(read.patientsById.count(kSpecialId));
    EXPECT_EQ(read.patientsById.at(kSpecialId)->m_strPatientName, kSpecialName);
}

class CloudPagesTest : public testing::Test {
protected:
    // extra is appended as it is, so it must start with '&' and already be encoded, as the cases
    // do with Encode.
    std::string SearchBody(int filter, const std::string& extra = "") const {
        return "filter=" + std::to_string(filter) + "&F4=1&AccessCode=AC-ALICE" + extra;
    }

    // Declared before m_cloud, so it is built before the pages and destroyed after them.
    SourceGuard m_guard;
    // Made again for each test, since gtest builds a fresh fixture per test, so share codes,
    // SetToday and added studies do not carry over.
    PagesOnFolder m_cloud = MakePages();
};

// The catalog must hold exactly the folder's files, each under the study Folder().studies gives it
// and pointing at the same file.
TEST_F(CloudPagesTest, CatalogListsTheFolderAndLeavesOutOtherFiles) {
    const rezed::StudyCatalog& catalog = *m_cloud.catalog;
    EXPECT_EQ(catalog.CountDocuments(), Folder().files.size());
    std::map<std::string, std::set<std::string>> studies;
    for (const rezed::CatalogPatient& patient : catalog.Patients()) {
        for (const rezed::CatalogStudy& study : patient.studies) {
            for (const rezed::CatalogSeries& series : study.series) {
                for (const rezed::CatalogDocument& document : series.documents) {
                    studies[study.uid].insert(document.key);
                    EXPECT_EQ(document.file, Folder().files.at(document.key));
                }
            }
        }
    }
    EXPECT_EQ(studies, Folder().studies);
}

TEST(StudyCatalogTest, SurvivesDamagedFilesAndALinkLoop) {
    namespace fs = std::filesystem;
    const fs::path folder = testenv::MakeTempDir("damaged");
    std::ifstream in(testenv::PydicomFile("CT_small.dcm"), std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(original.size(), 2000u);
    // Lengths, tags and VRs of the header scrambled, and cuts at every few hundred bytes: each
    // file is read or left out, never the end of the process.
    std::mt19937 random(14);
    // Forty copies, each with eight bytes overwritten at random offsets from 132 onward.
    for (int i = 0; i < 40; ++i) {
        std::string bytes = original;
        for (int k = 0; k < 8; ++k) {
            bytes[132 + random() % 1900] = static_cast<char>(random());
        }
        std::ofstream(folder / ("scrambled" + std::to_string(i)), std::ios::binary) << bytes;
    }
    // Prefixes of 0, 311, 622 bytes and so on; the first is an empty file.
    for (size_t cut = 0; cut < original.size(); cut += 311) {
        std::ofstream(folder / ("cut" + std::to_string(cut)), std::ios::binary)
            << original.substr(0, cut);
    }
    // A link from the folder to itself; reading must end, and the checks below require every
    // listed file to sit directly in folder, not under loop.
    fs::create_directory_symlink(".", folder / "loop");

    const rezed::StudyCatalog catalog = rezed::StudyCatalog::FromFolder(folder.string());
    // The copies share CT_small's SOP Instance UID unless it was scrambled: few are listed.
    EXPECT_LE(catalog.CountDocuments(), 41u);
    for (const rezed::CatalogPatient& patient : catalog.Patients()) {
        for (const rezed::CatalogStudy& study : patient.studies) {
            for (const rezed::CatalogSeries& series : study.series) {
                for (const rezed::CatalogDocument& document : series.documents) {
                    EXPECT_EQ(fs::path(document.file).parent_path(), folder);
                    // No listed path may contain "..".
                    EXPECT_EQ(document.Path().find(".."), std::string::npos);
                }
            }
        }
    }
    // A folder that does not exist gives an empty catalog rather than a failure.
    EXPECT_EQ(rezed::StudyCatalog::FromFolder((folder / "missing").string()).CountDocuments(), 0u);
}

// Reads the whole catalog into list as the program reads a search of an account at
// "http://x".
void SearchEverything(const std::shared_ptr<rezed::StudyCatalog>& catalog, CPatientList& list) {
    // Account u with password p gets code AC; filter 3 lets studies of any date through, as the
    // filter cases show. A failed ASSERT returns from this helper alone, leaving list empty.
    auto accounts = std::make_shared<rezed::Accounts>();
    std::string error;
    ASSERT_TRUE(accounts->AddAccount("u:p", &error));
    ASSERT_TRUE(accounts->SetAccountCode("u:AC", &error));
    const rezed::CloudPages pages(catalog, accounts, "http://x");
    LoadXml(list, pages.Search(Post("filter=3&AccessCode=AC")).body);
}

// A small file with the given patient, in a study and series of its own.
void WritePatientFile(const std::string& path, const char* charset, const std::string& id,
                      const std::string& name) {
    DcmFileFormat file;
    DcmDataset& d = *file.getDataset();
    // One buffer serves all three generated UIDs, each put into the dataset before the next is
    // generated into it.
    char uid[100];
    // A null charset writes no Specific Character Set element, leaving the reader to decide how
    // the name bytes are encoded.
    if (charset) {
        d.putAndInsertString(DCM_SpecificCharacterSet, charset);
    }
    d.putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    d.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
    d.putAndInsertString(DCM_StudyInstanceUID, dcmGenerateUniqueIdentifier(uid));
    d.putAndInsertString(DCM_SeriesInstanceUID, dcmGenerateUniqueIdentifier(uid));
    d.putAndInsertString(DCM_Modality, "OT");
    d.putAndInsertString(DCM_PatientID, id.c_str());
    d.putAndInsertString(DCM_PatientName, name.c_str());
    // Saved as explicit VR little endian; ASSERT returns only from this helper.
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << path;
}

TEST(StudyCatalogTest, KeysPatientsApartAndReadsNamesAsUtf8) {
    const std::string folder = testenv::MakeTempDir("patients");
    struct Case {
        const char* charset;
        std::string id, name; // as written
        std::string key, readName;
    };
    // Three files share the ID P1 ignoring case: the first keeps its ID as key, the second becomes
    // "p1-2" and the third "P1-3", each suffix the patient's position among the clashes, keeping
    // the case written. An empty ID is keyed ANONYMOUS. Under ISO_IR 100 the bytes FC and F6 read
    // as ü and ö in UTF-8.
    const Case cases[] = {
        {nullptr, "P1", "ALPHA", "P1", "ALPHA"},
        // The program compares patient keys ignoring case.
        {nullptr, "p1", "BETA", "p1-2", "BETA"},
        {nullptr, "P1", "GAMMA", "P1-3", "GAMMA"},
        {nullptr, "", "DELTA", "ANONYMOUS", "DELTA"},
        {"ISO_IR 100", "L1", "M\xFCller^J\xF6rg", "L1", "M\u00FCller^J\u00F6rg"},
        {"ISO_IR 192", "U1", "\u00C5s^\u00D8ystein", "U1", "\u00C5s^\u00D8ystein"},
        // Not UTF-8 and no character set: taken as Latin-1.
        {nullptr, "N1", "Fran\xE7ois", "N1", "Fran\u00E7ois"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        WritePatientFile(folder + "/" + std::to_string(i) + ".dcm", cases[i].charset, cases[i].id,
                         cases[i].name);
    }
    auto catalog = std::make_shared<rezed::StudyCatalog>(rezed::StudyCatalog::FromFolder(folder));
    // Each file must stay its own patient, including the three with ID P1.
    ASSERT_EQ(catalog->Patients().size(), std::size(cases));
    SourceGuard guard;
    CPatientList list;
    SearchEverything(catalog, list);
    ASSERT_EQ(list.m_lstPatients.size(), std::size(cases));
    for (const Case& c : cases) {
        // FindPatient takes the key, not the ID, so P1, p1-2 and P1-3 reach different patients
        // while m_strPatientID keeps the ID as written.
        const CQNPatient* patient = list.FindPatient(c.key.c_str());
        ASSERT_NE(patient, nullptr) << c.key;
        EXPECT_EQ(patient->m_strKey, c.key);
        EXPECT_EQ(patient->m_strPatientID, c.id);
        EXPECT_EQ(patient->m_strPatientName, c.readName) << c.key;
    }
}

// Pictures join the study of the DICOM files of their folder, and only of one study.
TEST(StudyCatalogTest, PicturesJoinTheOneStudyOfTheirFolder) {
    namespace fs = std::filesystem;
    const fs::path root = testenv::MakeTempDir("pictures");
    // "one" gets one DICOM study, "two" gets two, "none" none; only pictures in a folder with
    // exactly one study are listed.
    for (const char* folder : {"one", "two", "none"}) {
        fs::create_directory(root / folder);
    }
    WritePatientFile((root / "one" / "x.dcm").string(), nullptr, "P1", "ONE");
    WritePatientFile((root / "two" / "y.dcm").string(), nullptr, "P2", "TWO");
    WritePatientFile((root / "two" / "z.dcm").string(), nullptr, "P3", "THREE");
    for (const char* picture :
         {"one/b.JPEG", "one/a.jpg", "one/c.tif", "one/d.png", "two/e.jpg", "none/f.jpg"}) {
        // Every picture has the same kind of content, so the extension alone decides whether and
        // how it is listed; d.png is left out.
        std::ofstream(root / picture, std::ios::binary) << "\xFF\xD8\xFF picture " << picture;
    }
    auto catalog =
        std::make_shared<rezed::StudyCatalog>(rezed::StudyCatalog::FromFolder(root.string()));
    EXPECT_EQ(catalog->CountDocuments(), 6u); // three DICOM files, three pictures of "one"
    const rezed::CatalogPatient* one = nullptr;
    for (const rezed::CatalogPatient& patient : catalog->Patients()) {
        // Keeps the last patient with ID P1; only one is written.
        one = patient.id == "P1" ? &patient : one;
    }
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->studies.size(), 1u);
    const rezed::CatalogStudy& study = one->studies[0];
    ASSERT_EQ(study.series.size(), 2u);
    EXPECT_EQ(study.modality, "OT");
    const rezed::CatalogSeries& pictures = study.series[1];
    // The picture series UID is the study's UID with ".9999" appended.
    EXPECT_EQ(pictures.uid, study.uid + ".9999");
    EXPECT_EQ(pictures.description, "Pictures");
    EXPECT_EQ(pictures.number, "1"); // after the image series, numbered 0
    struct Expected {
        const char* file;
        const char* type;
        const char* extension;
    };
    // In name order: a.jpg, b.JPEG, c.tif; JPEG of either case reads as type JPG with extension
    // jpg.
    const Expected expected[] = {
        {"a.jpg", "JPG", "jpg"}, {"b.JPEG", "JPG", "jpg"}, {"c.tif", "TIF", "tif"}};
    ASSERT_EQ(pictures.documents.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const rezed::CatalogDocument& d = pictures.documents[i];
        // Keys count from 1 in that order: for a study S, b.JPEG is S.9999.2, served at
        // /docs/S.9999.2.jpg.
        const std::string key = pictures.uid + "." + std::to_string(i + 1);
        EXPECT_EQ(d.key, key);
        EXPECT_EQ(fs::path(d.file), root / "one" / expected[i].file);
        EXPECT_EQ(d.type, expected[i].type);
        EXPECT_EQ(d.Path(), "/docs/" + key + "." + expected[i].extension);
        EXPECT_EQ(d.instanceNumber, std::to_string(i + 1));
    }

    // The program reads them as picture documents of the study.
    SourceGuard guard;
    CPatientList list;
    SearchEverything(catalog, list);
    // The third picture, c.tif, must come through the search as a TIF at the pages' base address.
    const CQNDocument* tif = list.FindDocument((pictures.uid + ".3").c_str());
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(tif->m_strType, "TIF");
    EXPECT_EQ(tif->m_strFilePath, "http://x/docs/" + pictures.uid + ".3.tif");
}

TEST_F(CloudPagesTest, SearchReadsBackIntoTheFolderStudies) {
    // Filter 3 with Alice's code: every study, whatever its date.
    const rezed::Reply reply = m_cloud.pages->Search(Post(SearchBody(3)));
    ASSERT_EQ(reply.status, 200);
    EXPECT_NE(reply.contentType.find("xml"), std::string::npos);

    CPatientList list;
    LoadXml(list, reply.body);
    const ReadList read = Collect(list);
    EXPECT_EQ(read.studies, Folder().studies);
    EXPECT_EQ(read.documents.size(), Folder().files.size());
    for (const auto& [key, study] : read.studiesByKey) {
        EXPECT_EQ(study->m_strStudyInstanceUID, key);
    }
    ExpectDocumentAddresses(read, "http://cloud.test");
    ExpectPresentationSeries(read);
    ExpectSpecialPatient(read);
    // A study without a date reads as one without a date.
    EXPECT_EQ(read.studiesByKey.at(Folder().specialStudy)->m_strStudyDate, "");
    // Only the first ten characters are compared, the date in YYYY-MM-DD form.
    EXPECT_EQ(read.studiesByKey.at(Folder().mrStudy)->m_strStudyDate.Left(10), "2004-08-26");
}

// Filter 0 passes a study of today only, 1 one of yesterday, 2 one from today back 30 days: from
// 20040826, today 20040925 is 30 days later and passes, 20040926 is 31 and fails, and 20040825 is
// before the study and fails.
TEST_F(CloudPagesTest, SearchFiltersCountFromToday) {
    const std::string ct = Folder().ctStudy;
    const std::string mr = Folder().mrStudy;
    struct Case {
        const char* today;
        int filter;
        std::set<std::string> studies;
    };
    // CT_small's study is of 2004-01-19, MR_small's of 2004-08-26.
    const Case cases[] = {
        {"20040826", 0, {mr}}, {"20040827", 0, {}},           {"20040827", 1, {mr}},
        {"20040826", 1, {}},   {"20040120", 1, {ct}},         {"20040915", 2, {mr}},
        {"20040925", 2, {mr}}, {"20040926", 2, {}},           {"20040825", 2, {}},
        {"20040201", 2, {ct}}, {"20040826", 3, AllStudies()},
    };
    for (const Case& c : cases) {
        // SetToday holds for every later search on these pages, so each case sets its own day.
        m_cloud.pages->SetToday(c.today);
        const rezed::Reply reply = m_cloud.pages->Search(Post(SearchBody(c.filter)));
        ASSERT_EQ(reply.status, 200);
        CPatientList list;
        LoadXml(list, reply.body);
        EXPECT_EQ(StudyKeys(Collect(list)), c.studies) << c.today << " filter " << c.filter;
    }
}

// Per the cases, LastName and MRN accept special characters once decoded, LastName ignores case
// and takes * as a wildcard, and ? in an MRN stands for a character; a name matching nobody gives
// no studies.
TEST_F(CloudPagesTest, SearchNarrowsByNameMrnAndAccession) {
    struct Case {
        std::string criteria;
        std::set<std::string> studies;
    };
    const Case cases[] = {
        {"&LastName=" + Encode("o'hara & <"), {Folder().specialStudy}},
        {"&MRN=" + Encode(kSpecialId), {Folder().specialStudy}},
        {"&LastName=" + Encode("CompressedSamples^MR"), {Folder().mrStudy}},
        {"&LastName=" + Encode("compressed*ct"), {Folder().ctStudy}},
        {"&MRN=" + Encode("1CT?"), {Folder().ctStudy}},
        {"&LastName=NOBODY", {}},
    };
    for (const Case& c : cases) {
        const rezed::Reply reply = m_cloud.pages->Search(Post(SearchBody(3, c.criteria)));
        CPatientList list;
        LoadXml(list, reply.body);
        EXPECT_EQ(StudyKeys(Collect(list)), c.studies) << c.criteria;
    }
}

// A filter outside 0 to 3, empty, missing or written as "01" gives 400; a wrong or missing code,
// or a virtual CD code instead of an account code, gives 403.
TEST_F(CloudPagesTest, SearchRefusesABadFilterOrAccessCode) {
    struct Case {
        const char* body;
        int status;
    };
    const Case cases[] = {
        {"filter=4&F4=1&AccessCode=AC-ALICE", 400}, {"filter=&F4=1&AccessCode=AC-ALICE", 400},
        {"F4=1&AccessCode=AC-ALICE", 400},          {"filter=01&AccessCode=AC-ALICE", 400},
        {"filter=3&F4=1&AccessCode=WRONG", 403},    {"filter=3&F4=1", 403},
        {"filter=3&F4=1&AccessCode=VCD-MR", 403},
    };
    // A LastName of 257 characters is refused with 400, while 256 passes with 200.
    const std::string longName = "filter=3&AccessCode=AC-ALICE&LastName=" + std::string(257, '*');
    EXPECT_EQ(m_cloud.pages->Search(Post(longName)).status, 400);
    EXPECT_EQ(m_cloud.pages->Search(Post(longName.substr(0, longName.size() - 1))).status, 200);
    for (const Case& c : cases) {
        EXPECT_EQ(m_cloud.pages->Search(Post(c.body)).status, c.status) << c.body;
    }
}

// Dates must be eight digits of a real day: 20240229 to 20240301 is one day across the leap day,
// 20231231 to 20240101 one across the year, while 20240230 and "2024-03-01" fail. All passes even
// with empty or unreadable dates.
TEST(DateFilterTest, CountsCalendarDays) {
    using rezed::DateFilter;
    struct Case {
        DateFilter filter;
        const char* study;
        const char* today;
        bool passes;
    };
    const Case cases[] = {
        {DateFilter::Today, "20240229", "20240229", true},
        {DateFilter::Today, "20240228", "20240229", false},
        {DateFilter::Yesterday, "20240229", "20240301", true}, // leap day
        {DateFilter::Yesterday, "20231231", "20240101", true},
        {DateFilter::Yesterday, "20240101", "20240101", false},
        {DateFilter::LastMonth, "20240201", "20240302", true}, // 30 days
        {DateFilter::LastMonth, "20240131", "20240302", false},
        {DateFilter::LastMonth, "20240303", "20240302", false}, // tomorrow
        {DateFilter::Today, "", "20240302", false},
        {DateFilter::Today, "20240230", "20240230", false}, // no such day
        {DateFilter::Yesterday, "2024-03-01", "20240302", false},
        {DateFilter::All, "", "20240302", true},
        {DateFilter::All, "garbage", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rezed::PassesDateFilter(c.filter, c.study, c.today), c.passes)
            << static_cast<int>(c.filter) << " " << c.study << " " << c.today;
    }
}

TEST_F(CloudPagesTest, PatientSetReadsBackAsTheVirtualCDsStudies) {
    // A virtual CD code is its name, a colon and study UIDs separated by commas; the trailing
    // comma left here must be accepted.
    std::string code = "ALL:";
    for (const std::string& uid : AllStudies()) {
        code += uid + ",";
    }
    std::string error;
    ASSERT_TRUE(m_cloud.accounts->AddVirtualCD(code, &error)) << error;

    // The study field is sent, but the code alone decides which studies come back, as the VCD-MR
    // case with study=x shows.
    const rezed::Reply reply =
        m_cloud.pages->PatientSet(Post("access_code=ALL&study=nx_blank_marker"));
    ASSERT_EQ(reply.status, 200);
    CPatientList list;
    LoadPatientSet(list, reply.body);
    const ReadList read = Collect(list);
    EXPECT_EQ(read.studies, Folder().studies);
    EXPECT_EQ(read.documents.size(), Folder().files.size());
    ExpectDocumentAddresses(read, "http://cloud.test");
    ExpectPresentationSeries(read);
    ExpectSpecialPatient(read);

    // A code of one study gives that study alone.
    CPatientList one;
    LoadPatientSet(one, m_cloud.pages->PatientSet(Post("access_code=VCD-MR&study=x")).body);
    EXPECT_EQ(StudyKeys(Collect(one)), std::set<std::string>{Folder().mrStudy});
}

TEST_F(CloudPagesTest, PatientSetRefusesAMissingOrUnknownCode) {
    // A missing access_code gives 400, an unknown one 403.
    EXPECT_EQ(m_cloud.pages->PatientSet(Post("study=nx_blank_marker")).status, 400);
    EXPECT_EQ(m_cloud.pages->PatientSet(Post("access_code=NOPE")).status, 403);
    // An account's code is not a virtual CD.
    EXPECT_EQ(m_cloud.pages->PatientSet(Post("access_code=AC-ALICE")).status, 403);
}

struct LoginAnswer {
    // Stays -1 when the answer has no result element, which tells a missing result apart from a
    // refusal of 0.
    int result = -1;
    std::string error, name, ac;
};

// Read as the program reads it: the elements below the document element, "result" as a
// decimal number.
LoginAnswer ReadLogin(const rezed::Reply& reply) {
    pugi::xml_document document;
    // EXPECT rather than ASSERT: an unreadable body still yields an answer, its texts empty and
    // its result -1.
    EXPECT_TRUE(document.load_string(reply.body.c_str())) << reply.body;
    const pugi::xml_node root = document.document_element();
    LoginAnswer answer;
    if (root.child("result")) {
        answer.result = root.child("result").text().as_int();
    }
    answer.error = root.child_value("error");
    answer.name = root.child_value("name");
    answer.ac = root.child_value("ac");
    return answer;
}

TEST_F(CloudPagesTest, SignInAnswersAccountsAndVirtualCDs) {
    struct Case {
        std::string body;
        int result;
        const char* error;
        const char* name;
        const char* ac;
    };
    // The password holds ':', '&' and '=', which must survive form decoding; "pa%3Ass" is only its
    // start and fails.
    const std::string password = Encode("pa:ss&w=rd");
    // F3=0 signs in with a name and password, F3=1 with a virtual CD code in F2 and any name,
    // which is echoed back; no F3, or any other value, is an unknown login type. Names match with
    // case, so "Alice" fails, and an account's own code is not a virtual CD.
    const Case cases[] = {
        {"F1=alice&F2=" + password + "&F3=0&F4=1", 1, "", "alice", "AC-ALICE"},
        // Without a code of its own at sign-in the program asks the access-code page.
        {"F1=bob&F2=bobpw&F3=0&F4=1", 1, "", "bob", ""},
        {"F1=alice&F2=pa%3Ass&F3=0&F4=1", 0, "Invalid user name or password", "", ""},
        {"F1=Alice&F2=" + password + "&F3=0&F4=1", 0, "Invalid user name or password", "", ""},
        {"F1=carol&F2=" + password + "&F3=0&F4=1", 0, "Invalid user name or password", "", ""},
        {"F1=alice&F3=0&F4=1", 0, "User name and password are required", "", ""},
        {"F2=bobpw&F3=0", 0, "User name and password are required", "", ""},
        {"F1=Visitor&F2=VCD-MR&F3=1&F4=1", 1, "", "Visitor", "VCD-MR"},
        {"F1=Visitor&F2=NOPE&F3=1&F4=1", 0, "Invalid access code", "", ""},
        {"F1=alice&F2=AC-ALICE&F3=1&F4=1", 0, "Invalid access code", "", ""},
        {"F1=Visitor&F3=1", 0, "An access code is required", "", ""},
        {"F1=alice&F2=" + password, 0, "Unknown login type", "", ""},
        {"F1=alice&F2=" + password + "&F3=2", 0, "Unknown login type", "", ""},
        {"", 0, "Unknown login type", "", ""},
    };
    for (const Case& c : cases) {
        const LoginAnswer answer = ReadLogin(m_cloud.pages->Login(Post(c.body)));
        EXPECT_EQ(answer.result, c.result) << c.body;
        EXPECT_EQ(answer.error, c.error) << c.body;
        EXPECT_EQ(answer.name, c.name) << c.body;
        EXPECT_EQ(answer.ac, c.ac) << c.body;
    }
}

TEST_F(CloudPagesTest, SignInEscapesTheNameItEchoes) {
    const LoginAnswer answer =
        ReadLogin(m_cloud.pages->Login(Post("F1=" + Encode("<a&b>") + "&F2=VCD-MR&F3=1")));
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.name, "<a&b>");
}

TEST_F(CloudPagesTest, AccessCodeNeedsTheProgramsCheckNumber) {
    const std::string bobCode = m_cloud.accounts->AccessCodeOf("bob").value();
    const std::string stamp = "20261214033105123";
    const std::string check = MakeAccessCodeCheck(stamp);
    // One more than the right check number.
    const std::string wrong = std::to_string(std::stoll(check) + 1);
    struct Case {
        std::string body;
        int status;
        std::string answer;
    };
    // b must equal the check of a exactly: one more or a trailing 0 is refused, as is a stamp with
    // a letter even when paired with the check of its digits. A good check for an unknown user
    // says so; a missing field gives 400.
    const Case cases[] = {
        {"a=" + stamp + "&b=" + check + "&user=bob", 200, bobCode},
        {"a=" + stamp + "&b=" + wrong + "&user=bob", 403, "Invalid request"},
        {"a=" + stamp + "&b=" + check + "0&user=bob", 403, "Invalid request"},
        {"a=12a4&b=" + MakeAccessCodeCheck("124") + "&user=bob", 403, "Invalid request"},
        {"a=" + stamp + "&b=" + check + "&user=carol", 403, "Unknown user"},
        {"a=" + stamp + "&b=" + check, 400, "Missing field"},
        {"b=" + check + "&user=bob", 400, "Missing field"},
        {"a=" + stamp + "&user=bob", 400, "Missing field"},
    };
    for (const Case& c : cases) {
        const rezed::Reply reply = m_cloud.pages->AccessCode(Post(c.body));
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(reply.body, c.answer) << c.body;
    }
    // The code opens the account's search.
    EXPECT_EQ(m_cloud.pages->Search(Post("filter=3&AccessCode=" + bobCode)).status, 200);
}

TEST(AccessCodeCheckTest, AgreesWithTheProgramsRule) {
    // Both rules must agree on empty, lettered, signed and space-led stamps, and on 64 and 65
    // nines, far too long for any built-in integer.
    const std::string stamps[] = {"0",
                                  "7",
                                  "123",
                                  "99",
                                  "20261214033105123",
                                  "",
                                  "1a",
                                  "-1",
                                  " 1",
                                  std::string(64, '9'),
                                  std::string(65, '9')};
    for (const std::string& stamp : stamps) {
        EXPECT_EQ(rezed::AccessCodeCheck(stamp), MakeAccessCodeCheck(stamp)) << stamp;
    }
    EXPECT_EQ(rezed::AccessCodeCheck("123"), "1364");
}

TEST_F(CloudPagesTest, ShareGivesACodeThatOpensTheStudyAsAVirtualCD) {
    const std::string body = "noweb=1&study=" + Folder().ctStudy + "&access_code=AC-ALICE";
    const rezed::Reply reply = m_cloud.pages->Share(Post(body));
    ASSERT_EQ(reply.status, 200);
    // The answer starts with "Access Code: ", whose 13 characters substr drops to leave the code.
    ASSERT_EQ(reply.body.rfind("Access Code: ", 0), 0u) << reply.body;
    const std::string code = reply.body.substr(13);
    ASSERT_FALSE(code.empty());
    // Sharing the same study again gives a different code.
    EXPECT_NE(m_cloud.pages->Share(Post(body)).body, reply.body);

    const LoginAnswer login =
        ReadLogin(m_cloud.pages->Login(Post("F1=Guest&F2=" + code + "&F3=1&F4=1")));
    EXPECT_EQ(login.result, 1);
    CPatientList list;
    LoadPatientSet(
        list,
        m_cloud.pages->PatientSet(Post("access_code=" + code + "&study=nx_blank_marker")).body);
    const ReadList read = Collect(list);
    EXPECT_EQ(read.studies, (std::map<std::string, std::set<std::string>>{
                                {Folder().ctStudy, Folder().studies.at(Folder().ctStudy)}}));
    ExpectPresentationSeries(read);
}

TEST_F(CloudPagesTest, ShareAndAddToAccountRefuseWhatTheyDoNotKnow) {
    struct Case {
        // Pointer to a CloudPages page handler, called on m_cloud.pages below, so one table can
        // cover both pages.
        rezed::Reply (rezed::CloudPages::*page)(const rezed::Request&) const;
        std::string body;
        int status;
    };
    const std::string ct = Folder().ctStudy;
    // Share refuses an unknown code or a virtual CD code with 403, a study it does not have with
    // 404, a missing field with 400; AddToAccount refuses an unknown user, an unknown code or an
    // account code with 403, a missing field with 400.
    const Case cases[] = {
        {&rezed::CloudPages::Share, "noweb=1&study=" + ct + "&access_code=NOPE", 403},
        {&rezed::CloudPages::Share, "noweb=1&study=" + ct + "&access_code=VCD-MR", 403},
        {&rezed::CloudPages::Share, "noweb=1&study=1.2.3&access_code=AC-ALICE", 404},
        {&rezed::CloudPages::Share, "noweb=1&access_code=AC-ALICE", 400},
        {&rezed::CloudPages::Share, "noweb=1&study=" + ct, 400},
        {&rezed::CloudPages::AddToAccount, "noweb=1&user=carol&access_code=VCD-MR", 403},
        {&rezed::CloudPages::AddToAccount, "noweb=1&user=bob&access_code=NOPE", 403},
        {&rezed::CloudPages::AddToAccount, "noweb=1&user=bob&access_code=AC-ALICE", 403},
        {&rezed::CloudPages::AddToAccount, "noweb=1&access_code=VCD-MR", 400},
        {&rezed::CloudPages::AddToAccount, "noweb=1&user=bob", 400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(((*m_cloud.pages).*c.page)(Post(c.body)).status, c.status) << c.body;
    }
    // No refused request may have added a study to bob.
    EXPECT_TRUE(m_cloud.accounts->AddedStudies("bob").empty());
}

TEST_F(CloudPagesTest, AddToAccountKeepsTheVirtualCDsStudies) {
    const rezed::Reply reply =
        m_cloud.pages->AddToAccount(Post("noweb=1&user=bob&access_code=VCD-MR"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(reply.body.empty());
    EXPECT_EQ(m_cloud.accounts->AddedStudies("bob"), std::set<std::string>{Folder().mrStudy});
    EXPECT_TRUE(m_cloud.accounts->AddedStudies("alice").empty());
}

TEST_F(CloudPagesTest, RealAddressIsTheBaseAddressWithoutLineEnd) {
    EXPECT_EQ(m_cloud.pages->RealAddress(rezed::Request()).body, "http://cloud.test");
    // The body is the base address the pages were made with, for https as well.
    const PagesOnFolder tls = MakePages("https://127.0.0.1:4443");
    EXPECT_EQ(tls.pages->RealAddress(rezed::Request()).body, "https://127.0.0.1:4443");
}

TEST_F(CloudPagesTest, AnswersOnManyThreadsAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 10;
    // One vector per thread, all sized before any thread starts, so each thread writes only its
    // own codes[t].
    std::vector<std::vector<std::string>> codes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const std::string study = i % 2 ? Folder().mrStudy : Folder().ctStudy;
                codes[t].push_back(
                    m_cloud.pages->Share(Post("noweb=1&study=" + study + "&access_code=AC-ALICE"))
                        .body);
                // An empty today alternates with a real day while other threads search.
                m_cloud.pages->SetToday(i % 2 ? "20040826" : "");
                m_cloud.pages->Search(Post("filter=0&AccessCode=AC-ALICE"));
                // The code taken from this thread's last share signs in as a virtual CD.
                m_cloud.pages->Login(Post("F1=x&F2=" + codes[t].back().substr(13) + "&F3=1"));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<std::string> distinct;
    for (const auto& list : codes) {
        distinct.insert(list.begin(), list.end());
    }
    // Forty shares from four threads must all give different codes.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kRounds));
}

TEST(FormTest, DecodesNamesAndValues) {
    struct Case {
        const char* body;
        std::map<std::string, std::string> fields;
    };
    // '+' becomes a space and %XX decodes in names and values in either hex case; the first of a
    // repeated name wins; a name without '=' gets an empty value; unreadable escapes stay as
    // written; empty pieces between '&' are skipped.
    const Case cases[] = {
        {"a=1&b=x%26y%3Dz", {{"a", "1"}, {"b", "x&y=z"}}},
        {"a=one+two&a=second", {{"a", "one two"}}},
        {"%46%31=%3c%3E&empty=&bare", {{"F1", "<>"}, {"empty", ""}, {"bare", ""}}},
        {"a=%zz%4&&b=%", {{"a", "%zz%4"}, {"b", "%"}}},
        {"", {}},
        {"&&", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rezed::ParseForm(c.body), c.fields) << c.body;
    }
}

TEST(XmlEscapeTest, EscapesTheFiveSpecialCharacters) {
    EXPECT_EQ(rezed::XmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
}

TEST(AccountsTest, ReadsAFileAndRefusesMalformedEntries) {
    const std::string dir = testenv::MakeTempDir("accounts");
    const std::string good = dir + "/good.txt";
    // Lines are "account name:password", "account-code name:code" and "code NAME:uid, uid"; a line
    // starting with '#' and a blank line are skipped, while '#' and a space inside a password are
    // kept.
    std::ofstream(good) << "# the demo's accounts\n"
                           "account carol:c#1 pw\n"
                           "\n"
                           "account-code carol:CODE-C\n"
                           "code CD1:1.2.3, 1.2.4\n";
    rezed::Accounts accounts;
    std::string error;
    ASSERT_TRUE(accounts.LoadFile(good, &error)) << error;
    EXPECT_TRUE(accounts.CheckPassword("carol", "c#1 pw"));
    EXPECT_FALSE(accounts.CheckPassword("carol", "c#1"));
    EXPECT_EQ(accounts.AccessCodeOf("carol"), "CODE-C");
    // An account given an account-code line hands out that code.
    EXPECT_TRUE(accounts.HandsOutCode("carol"));
    EXPECT_EQ(accounts.StudiesOfCode("CD1"), (std::vector<std::string>{"1.2.3", "1.2.4"}));

    struct Case {
        const char* text;
        const char* error;
    };
    // Each bad file must fail with ":N: " naming its line: no password, no name, a repeated
    // account, a code for an unknown account, a code with '/', a virtual CD without studies or
    // with blank ones, a repeated CD name, or an unknown keyword.
    const Case bad[] = {
        {"account nopassword\n", ":1: "},
        {"account :pw\n", ":1: "},
        {"# fine\naccount carol:x\naccount carol:y\n", ":3: "},
        {"account-code nobody:CODE\n", ":1: "},
        {"account d:x\naccount-code d:bad/code\n", ":2: "},
        {"code CD2\n", ":1: "},
        {"code CD2: , \n", ":1: "},
        {"code CD-CLASH:1.2\ncode CD-CLASH:1.3\n", ":2: "},
        {"user carol:x\n", ":1: "},
    };
    for (const Case& c : bad) {
        const std::string path = dir + "/bad.txt";
        std::ofstream(path, std::ios::trunc) << c.text;
        // A fresh Accounts for each case, so one file's entries cannot clash with another's.
        rezed::Accounts fresh;
        std::string message;
        EXPECT_FALSE(fresh.LoadFile(path, &message)) << c.text;
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
    }
    // A missing file fails as well.
    EXPECT_FALSE(accounts.LoadFile(dir + "/missing.txt", &error));
}

} // namespace
