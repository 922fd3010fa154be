/*
 * Tests the in-memory study tree built by hand rather than from XML. A patient holds cases, a case
 * holds studies, a study holds series and reports, and each report holds series of its own.
 * CQNClient behaves as a patient that also holds patients. The tests check type codes, add rules
 * that drop repeated keys ignoring letter case, lookups and their case rules, document lists, deep
 * and bare copies, and assignment. They also check the text helpers for names, summaries and file
 * extensions, and the attribute setters. Objects are built with the Patient, Case, Study, Series
 * and Document helpers from ModelTestSupport.
 */
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "ModelTestSupport.h"
#include "model/CQNClient.h"
#include "model/CQNPatient.h"

using namespace modeltest;

namespace {

// std::vector moves its elements on reallocation only when the move is noexcept and otherwise
// copies them. Patient copies leave m_strAux1 and m_strGeneratedCaseKey behind, as a later test
// shows, so a throwing move would lose those fields whenever a vector grows.
static_assert(std::is_nothrow_move_constructible_v<CQNPatient> &&
              std::is_nothrow_move_constructible_v<CQNClient> &&
              std::is_nothrow_move_constructible_v<CQNCase> &&
              std::is_nothrow_move_constructible_v<CQNStudy> &&
              std::is_nothrow_move_constructible_v<CQNSeries> &&
              std::is_nothrow_move_constructible_v<CQNReport> &&
              std::is_nothrow_move_constructible_v<CQNDocument>);
static_assert(std::is_nothrow_move_assignable_v<CQNPatient> &&
              std::is_nothrow_move_assignable_v<CQNStudy> &&
              std::is_nothrow_move_assignable_v<CQNDocument>);

// A patient with two cases: C1 holds S1 (series 1.2.AB.1 "MR" with 2 documents, series
// 1.2.AB.2 "PR" with 1, a report R1 whose own series holds document 9.9.1) and S2 (no
// series); C2 holds S3 (series 1.2.CD.1 with 1 document).
CQNPatient SampleTree() {
    // Document UIDs in these helpers are the series UID plus ".n", which gives lookup targets such
    // as "1.2.AB.1.2" and "9.9.1".
    CQNStudy s1 = Study("S1", "1.2.STUDY.1");
    s1.AddSeries(Series("1.2.AB.1", "MR", 2));
    s1.AddSeries(Series("1.2.AB.2", "PR", 1));
    CQNReport report;
    report.m_strKey = "R1";
    // The report's series is pushed directly and is not itself added to the study, so document
    // searches on the study have to skip it.
    report.m_Series.push_back(Series("9.9", "SR", 1));
    s1.AddReport(report);
    CQNStudy s3 = Study("S3", "1.2.STUDY.3");
    s3.AddSeries(Series("1.2.CD.1", "CT", 1));

    CQNPatient patient = Patient("P1");
    patient.AddCase(Case("C1"));
    patient.AddCase(Case("C2"));
    patient.AddStudyToCase("C1", s1);
    // "c1" finds case C1 ignoring letter case, so S2 becomes the second study of C1.
    patient.AddStudyToCase("c1", Study("S2", "1.2.STUDY.2"));
    patient.AddStudyToCase("C2", s3);
    return patient;
}

TEST(StudyTree, EachClassCarriesItsOwnTypeCode) {
    // Code 6 is given to no class here.
    EXPECT_EQ(CQNPatient().m_nType, 1);
    EXPECT_EQ(CQNCase().m_nType, 2);
    EXPECT_EQ(CQNStudy().m_nType, 3);
    EXPECT_EQ(CQNSeries().m_nType, 4);
    EXPECT_EQ(CQNDocument().m_nType, 5);
    EXPECT_EQ(CQNReport().m_nType, 7);
    EXPECT_EQ(CQNClient().m_nType, 8);

    CQNClient client;
    client.m_strKey = "K";
    client.m_Patients.push_back(Patient("inner"));
    // m_nType is not taken from the source. A patient built or assigned from a client reports 1
    // and keeps the key, while copies and moves of a client keep 8 and its m_Patients.
    const CQNPatient asPatient(client);
    EXPECT_EQ(asPatient.m_nType, 1);
    EXPECT_EQ(asPatient.m_strKey, "K");
    const CQNClient copy(client);
    EXPECT_EQ(copy.m_nType, 8);
    ASSERT_EQ(copy.m_Patients.size(), 1u);
    CQNPatient assigned;
    assigned = client;
    EXPECT_EQ(assigned.m_nType, 1);
    const CQNClient moved(std::move(client));
    EXPECT_EQ(moved.m_nType, 8);
    EXPECT_EQ(moved.m_Patients.size(), 1u);
}

TEST(StudyTree, AddOperationsDropRepeatedKeysIgnoringCase) {
    struct Row {
        const char* what;
        std::function<size_t()> countAfterTwoAdds;
        size_t expected;
    };
    // Each lambda makes two adds (the last row makes three) and returns the resulting count, so
    // the expected value tells whether a repeat was kept.
    const std::vector<Row> rows = {
        {"cases by key",
         [] {
             CQNPatient p;
             p.AddCase(Case("Ck"));
             p.AddCase(Case("cK"));
             return p.m_Cases.size();
         },
         1},
        {"studies by key",
         [] {
             CQNCase c;
             c.AddStudy(Study("Sk"));
             c.AddStudy(Study("SK"));
             return c.m_Studies.size();
         },
         1},
        {"studies with other keys",
         [] {
             CQNCase c;
             c.AddStudy(Study("S1"));
             c.AddStudy(Study("S2"));
             return c.m_Studies.size();
         },
         2},
        {"series by UID",
         [] {
             CQNStudy s;
             s.AddSeries(Series("1.2.ab", "MR", 1));
             s.AddSeries(Series("1.2.AB", "MR", 3)); // its documents are not merged either
             // Packs two counts into one number: series × 10 + documents of the first series. 11
             // means one series that kept its single document.
             return s.m_Series.size() * 10 + s.m_Series[0].m_Documents.size();
         },
         11},
        {"reports by key",
         [] {
             CQNStudy s;
             CQNReport a, b;
             a.m_strKey = "rep";
             b.m_strKey = "REP";
             s.AddReport(a);
             s.AddReport(b);
             return s.m_Reports.size();
         },
         1},
        {"documents always",
         [] {
             CQNSeries s;
             s.AddDocument(Document("1.1"));
             // Documents are never checked for repeats, so two adds of the same UID keep both.
             s.AddDocument(Document("1.1"));
             return s.m_Documents.size();
         },
         2},
        {"study to a missing case",
         [] {
             CQNPatient p;
             p.AddCase(Case("C1"));
             // A study added to a case that does not exist ("C2") goes nowhere. "c1" then finds
             // C1, and "s1" repeats S1, so C1 ends with one study.
             p.AddStudyToCase("C2", Study("S1"));
             p.AddStudyToCase("c1", Study("S1"));
             p.AddStudyToCase("C1", Study("s1"));
             return p.m_Cases[0].m_Studies.size();
         },
         1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.countAfterTwoAdds(), row.expected) << row.what;
    }
}

TEST(StudyTree, LookupsCompareAsTheirLevelSays) {
    CQNPatient patient = SampleTree();
    // In the labels below, "other case" means other letter case, not another case object.
    CQNStudy& s1 = patient.m_Cases[0].m_Studies[0];
    CQNCase& c1 = patient.m_Cases[0];
    const struct {
        const char* what;
        const void* found;
        const void* expected;
    } cases[] = {
        {"case ignoring case", patient.FindCase("c2"), &patient.m_Cases[1]},
        {"missing case", patient.FindCase("C3"), nullptr},
        {"study key ignoring case", c1.FindStudy("s2"), &c1.m_Studies[1]},
        {"study UID ignoring case", c1.FindStudyByUID("1.2.study.2"), &c1.m_Studies[1]},
        {"patient's study UID across cases", patient.FindStudyByUID("1.2.STUDY.3"),
         &patient.m_Cases[1].m_Studies[0]},
        {"series ignoring case", s1.FindSeries("1.2.ab.2"), &s1.m_Series[1]},
        {"report ignoring case", s1.FindReport("r1"), &s1.m_Reports[0]},
        {"document exactly", s1.FindDocument("1.2.AB.1.2"), &s1.m_Series[0].m_Documents[1]},
        {"document in other case", s1.FindDocument("1.2.ab.1.2"), nullptr},
        {"document of a report's series", s1.FindDocument("9.9.1"), nullptr},
        {"series of document", s1.FindSeriesOfDocument("1.2.AB.2.1"), &s1.m_Series[1]},
        {"series of document, other case", s1.FindSeriesOfDocument("1.2.ab.2.1"), nullptr},
        {"patient: series of document", patient.FindSeriesOfDocument("1.2.CD.1.1"),
         &patient.m_Cases[1].m_Studies[0].m_Series[0]},
        {"patient: series of document, other case", patient.FindSeriesOfDocument("1.2.cd.1.1"),
         nullptr},
        {"first series", s1.GetFirstSeries(), &s1.m_Series[0]},
        {"first series of a study without", c1.m_Studies[1].GetFirstSeries(), nullptr},
        {"patient's first study", patient.GetFirstStudy(), &s1},
        {"patient's first series", patient.GetFirstSeries(), &s1.m_Series[0]},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.found, c.expected) << c.what;
    }
}

TEST(StudyTree, FirstStudyAndSeriesNeedTheFirstOfEveryLevel) {
    CQNPatient patient;
    // GetFirstStudy looks only at the first study of the first case. An empty first case therefore
    // hides the study in the second case.
    EXPECT_EQ(patient.GetFirstStudy(), nullptr);
    patient.AddCase(Case("empty"));
    patient.AddCase(Case("full"));
    patient.AddStudyToCase("full", Study("S"));
    EXPECT_EQ(patient.GetFirstStudy(), nullptr) << "only the first case counts";

    CQNPatient withStudy;
    withStudy.AddCase(Case("C"));
    withStudy.AddStudyToCase("C", Study("S"));
    ASSERT_NE(withStudy.GetFirstStudy(), nullptr);
    // GetFirstSeries follows the same path and stops at a first study without series.
    EXPECT_EQ(withStudy.GetFirstSeries(), nullptr);
}

TEST(StudyTree, DocumentListsFollowTreeOrderWithoutReportSeries) {
    CQNPatient patient = SampleTree();
    std::vector<CString> uids;
    for (const CQNDocument* d : patient.GetDocuments()) {
        uids.push_back(d->m_strSOPInstanceUID);
    }
    // The PR series is included, but the document of the report's series is not.
    EXPECT_EQ(uids, (std::vector<CString>{"1.2.AB.1.1", "1.2.AB.1.2", "1.2.AB.2.1", "1.2.CD.1.1"}));
    const CQNStudy& s1 = patient.m_Cases[0].m_Studies[0];
    EXPECT_EQ(s1.GetDocuments().size(), 3u);
    EXPECT_EQ(s1.m_Series[0].GetDocuments().size(), 2u);
    // The lists hold pointers into the tree itself, not copies.
    EXPECT_EQ(s1.m_Series[0].GetDocuments()[1], &s1.m_Series[0].m_Documents[1]);
}

TEST(StudyTree, CopiesAreDeepWithChildrenAndBareWithout) {
    const CQNPatient source = SampleTree();
    const CQNStudy& s1 = source.m_Cases[0].m_Studies[0];

    // The false argument copies a level's own attributes and no children. Without it, everything
    // below is copied.
    const CQNStudy bare(s1, false);
    EXPECT_EQ(bare.m_strKey, "S1");
    EXPECT_EQ(bare.m_strStudyInstanceUID, "1.2.STUDY.1");
    EXPECT_TRUE(bare.m_Series.empty());
    EXPECT_TRUE(bare.m_Reports.empty());

    CQNStudy deep(s1);
    ASSERT_EQ(deep.m_Series.size(), 2u);
    ASSERT_EQ(deep.m_Reports.size(), 1u);
    EXPECT_EQ(deep.m_Reports[0].m_Series.size(), 1u);
    deep.m_Series[0].m_Documents[0].m_strKey = "changed";
    deep.m_Series[0].AddDocument(Document("new"));
    // The Series helper leaves document keys empty. The source keeps its empty key and its two
    // documents, so the copy shares nothing with it.
    EXPECT_EQ(s1.m_Series[0].m_Documents[0].m_strKey, "");
    EXPECT_EQ(s1.m_Series[0].m_Documents.size(), 2u);

    const CQNPatient barePatient(source, false);
    EXPECT_EQ(barePatient.m_strKey, "P1");
    EXPECT_TRUE(barePatient.m_Cases.empty());
    const CQNPatient deepPatient(source);
    EXPECT_EQ(deepPatient.GetDocuments().size(), 4u);
    const CQNCase bareCase(source.m_Cases[0], false);
    EXPECT_TRUE(bareCase.m_Studies.empty());
    const CQNSeries bareSeries(s1.m_Series[0], false);
    EXPECT_EQ(bareSeries.m_strSeriesInstanceUID, "1.2.AB.1");
    EXPECT_TRUE(bareSeries.m_Documents.empty());
}

TEST(StudyTree, CopiesDropRepeatsTheSourceHeld) {
    CQNStudy source = Study("S");
    source.m_Series.push_back(Series("1.2.x", "MR", 1));
    // push_back skips the add rule, so the source holds repeats that an add would have dropped.
    source.m_Series.push_back(Series("1.2.X", "MR", 2)); // placed without the add rule
    CQNReport report;
    report.m_Series = source.m_Series;
    source.m_Reports.push_back(report);
    source.m_Reports.push_back(report);

    CQNStudy assigned;
    assigned.AddSeries(Series("old"));
    // Assignment replaces the "old" series and rebuilds the children through the add rules.
    // "1.2.X" is dropped in favour of the first series (one document), the second identical report
    // is dropped, and the report's own series are deduplicated as well.
    assigned = source;
    ASSERT_EQ(assigned.m_Series.size(), 1u);
    EXPECT_EQ(assigned.m_Series[0].m_Documents.size(), 1u);
    ASSERT_EQ(assigned.m_Reports.size(), 1u);
    EXPECT_EQ(assigned.m_Reports[0].m_Series.size(), 1u);
    EXPECT_EQ(CQNStudy(source).m_Series.size(), 1u);

    CQNPatient patient;
    patient.m_Cases = {Case("a"), Case("A")};
    // Copying the patient drops case "A" as a repeat of "a".
    EXPECT_EQ(CQNPatient(patient).m_Cases.size(), 1u);
}

TEST(StudyTree, SelfAssignmentChangesNothing) {
    CQNPatient patient = SampleTree();
    patient.m_strAux1 = "aux";
    CQNPatient& alias = patient;
    // Assigning through an alias must not clear the children before copying them back, or the four
    // documents would be lost.
    patient = alias;
    EXPECT_EQ(patient.GetDocuments().size(), 4u);
    EXPECT_EQ(patient.m_strAux1, "aux");

    CQNStudy& study = patient.m_Cases[0].m_Studies[0];
    CQNStudy& studyAlias = study;
    study = studyAlias;
    EXPECT_EQ(study.m_Series.size(), 2u);
    EXPECT_EQ(study.m_Reports.size(), 1u);
    EXPECT_EQ(study.m_strKey, "S1");
}

TEST(StudyTree, PatientCopiesLeaveAux1AndGeneratedCaseKeyBehind) {
    CQNPatient source = Patient("P");
    source.m_strAux1 = "aux1";
    source.m_strGeneratedCaseKey = "12345678901234";
    source.m_strAux2 = "aux2";

    // A copy takes everything except m_strAux1 and m_strGeneratedCaseKey, which stay empty.
    const CQNPatient copy(source);
    EXPECT_EQ(copy.m_strAux2, "aux2");
    EXPECT_EQ(copy.m_strAux1, "");
    EXPECT_EQ(copy.m_strGeneratedCaseKey, "");

    CQNPatient target = Patient("T");
    target.m_strAux1 = "own";
    // Assignment keeps the target's own m_strAux1 and clears its generated case key. All other
    // fields come from the source.
    target = source;
    EXPECT_EQ(target.m_strKey, "P");
    EXPECT_EQ(target.m_strAux1, "own");
    EXPECT_EQ(target.m_strGeneratedCaseKey, "");

    // A move hands over everything.
    const CQNPatient moved(std::move(source));
    EXPECT_EQ(moved.m_strAux1, "aux1");
    EXPECT_EQ(moved.m_strGeneratedCaseKey, "12345678901234");
}

// Only the exact upper-case modalities PR and KO are left out. For example, {"ko",3},{"Pr",1}
// gives 3+1 = 4, and {"PR",2},{"MR",5} gives 5.
TEST(StudyTree, CountDocumentsLeavesOutExactlyPRAndKOSeries) {
    const struct {
        std::vector<std::pair<const char*, int>> series; // modality, documents
        int expected;
    } cases[] = {
        {{{"PR", 2}, {"MR", 5}}, 5},
        {{{"pr", 2}, {"MR", 5}}, 7},
        {{{"KO", 3}, {"CT", 1}}, 1},
        {{{"ko", 3}, {"Pr", 1}}, 4},
        {{}, 0},
    };
    for (const auto& c : cases) {
        CQNStudy study;
        int n = 0;
        for (const auto& [modality, count] : c.series) {
            // Series UIDs "1", "2" and so on always differ, so the add rule keeps every series in
            // a row.
            study.AddSeries(Series(std::to_string(++n).c_str(), modality, count));
        }
        EXPECT_EQ(study.CountDocuments(), c.expected);
    }
}

TEST(StudyTree, OneDocumentPerSeries) {
    CQNStudy study;
    // True for a study without series, and it stays true while no series holds more than one
    // document; an empty series is allowed.
    EXPECT_TRUE(study.IsOneDocumentPerSeries());
    study.AddSeries(Series("1", "MR", 1));
    study.AddSeries(Series("2", "MR", 0));
    EXPECT_TRUE(study.IsOneDocumentPerSeries());
    study.AddSeries(Series("3", "MR", 2));
    EXPECT_FALSE(study.IsOneDocumentPerSeries());
}

TEST(StudyTree, DisplayNames) {
    const struct {
        const char* last;
        const char* first;
        const char* middle;
        const char* name;
        const char* expected;
    } cases[] = {
        {"DOE", "JOHN", "", "ignored", "DOE, JOHN"},
        {"DOE", "JOHN", "A", "", "DOE, JOHN A"},
        {"DOE", "", "", "", "DOE,"},
        {"", "", "", "DOE^JOHN^^^", "DOE, JOHN   "},
        {"", "", "", "DOE^JOHN^A", "DOE, JOHN A"},
        {"", "", "", "^JOHN", " JOHN"},
        {"", "", "", "DOE", "DOE"},
        {"", "", "", " DOE ", " DOE "},
        {"", "", "", "", ""},
    };
    // When a last name is set, the text is "LAST, FIRST" plus " MIDDLE" when present, and
    // m_strPatientName is ignored. Otherwise the '^' parts of the name are joined. Three trailing
    // empty parts give three trailing spaces, an empty first part gives no comma, and a single
    // part stays as it is.
    for (const auto& c : cases) {
        CQNPatient patient;
        patient.m_strLastName = c.last;
        patient.m_strFirstName = c.first;
        patient.m_strMiddleName = c.middle;
        patient.m_strPatientName = c.name;
        EXPECT_EQ(patient.GetDisplayName(), c.expected) << c.name;
    }
}

TEST(StudyTree, PatientSummaries) {
    const struct {
        const char* id;
        const char* owner;
        const char* birth;
        const char* sex;
        const char* expected;
    } cases[] = {
        {"ID1", "", "1970-01-01", "M", "DOE, JOHN; MRN: ID1; DOB: 1970-01-01; Sex: M"},
        {"ID1", "SMITH", "", "", "DOE, JOHN; Animal ID: ID1"},
        {"", "", "1800-01-01", "F", "DOE, JOHN; Sex: F"},
        {"", "", "1800-01-01 00:00:00", "", "DOE, JOHN"},
        {"", "", "", "", "DOE, JOHN"},
    };
    // The display name comes first. The ID is labelled MRN without an owner and Animal ID with
    // one. Empty parts are left out, and so are both 1800-01-01 birth-date forms.
    for (const auto& c : cases) {
        CQNPatient patient;
        patient.m_strPatientName = "DOE^JOHN";
        patient.m_strPatientID = c.id;
        patient.m_strOwner = c.owner;
        patient.m_strBirthDate = c.birth;
        patient.m_strSex = c.sex;
        EXPECT_EQ(patient.GetSummaryText(), c.expected);
    }
}

TEST(StudyTree, StudySummaries) {
    const struct {
        const char* accession;
        const char* key;
        const char* count;
        const char* aux3;
        const char* description;
        const char* date;
        const char* expected;
    } cases[] = {
        {"A12", "K", "3", "RAD", "CHEST", "2012-05-04 00:00:00",
         "Exam #A12; 3 images; RAD: CHEST; 2012-05-04 "},
        {"", "K7", "", "", "", "", "Exam #<K7>; "},
        {"A1", "", "", "", "HEAD", "2012-05-04 10:11:12", "Exam #A1; HEAD; 2012-05-04 10:11:12"},
        {"A1", "", "", "", "", "00:00:00", "Exam #A1; 00:00:00"},
    };
    // The pieces are "Exam #" with the accession number, or the key in angle brackets when the
    // accession number is empty; then "N images"; then "aux3: description" or the description
    // alone; then the date. A "00:00:00" time after a date is cut, leaving its space, but a bare
    // "00:00:00" stays. An empty date still leaves the trailing "; ".
    for (const auto& c : cases) {
        CQNStudy study;
        study.m_strAccessionNumber = c.accession;
        study.m_strKey = c.key;
        study.m_strImageCount = c.count;
        study.m_strAux3 = c.aux3;
        study.m_strDescription = c.description;
        study.m_strStudyDate = c.date;
        EXPECT_EQ(study.GetSummaryText(), c.expected);
    }
}

TEST(StudyTree, DocumentFileExtensions) {
    const struct {
        const char* type;
        const char* extension;
    } cases[] = {
        {"AVI", "avi"}, {"DCM", "dcm"}, {"JPG", "jpg"}, {"MP3", "mp3"},
        {"MPG", "mpg"}, {"PDF", "pdf"}, {"PR", "pr"},   {"pr", "pr"},
        {"RAW", "cmp"}, {"raw", "cmp"}, {"TIF", "tif"}, {"WAV", "wav"},
        {"KO", "ko"},   {"xyz", "dcm"}, {"", "dcm"},    {"JPEG", "dcm"},
    };
    // Known types map to their lower-case name matched ignoring letter case, and RAW maps to
    // "cmp". Anything else, including JPEG and the empty type, falls back to "dcm".
    for (const auto& c : cases) {
        CQNDocument document;
        document.m_strType = c.type;
        EXPECT_EQ(document.GetFileExtension(), c.extension) << c.type;
    }
}

TEST(StudyTree, DocumentSetterFillsPathLabelAndClearsDisplayValues) {
    CQNDocument document;
    document.m_strImageOrientation = "1\\0\\0\\0\\1\\0";
    document.m_strWindowCenter = "40";
    document.m_strWindowWidth = "400";
    document.m_nAux = 1;
    // The label (fourth argument) and the path (sixth) are empty here. The path is therefore taken
    // from the key "KEY", and the label is built from instance number 12. The call also clears
    // orientation, window center and width, and m_nAux.
    document.SetAttributes("a4", "KEY", 12, "", "DCM", "", "0.5", "a5", "a6", "a7", "a8", "a9",
                           "a10", "512", "256", "0", "a11", "1.2.3");
    EXPECT_EQ(document.m_strFilePath, "KEY");
    EXPECT_EQ(document.m_strLabel, "Image 12");
    EXPECT_EQ(document.m_strImageOrientation, "");
    EXPECT_EQ(document.m_strWindowCenter, "");
    EXPECT_EQ(document.m_strWindowWidth, "");
    EXPECT_EQ(document.m_nAux, 0);
    EXPECT_EQ(document.m_strColumns, "512");
    EXPECT_EQ(document.m_strRows, "256");
    EXPECT_EQ(document.m_strAux10, "a10");
    EXPECT_EQ(document.m_strSOPInstanceUID, "1.2.3");

    // When a label and a path are given, both are used as passed.
    document.SetAttributes("", "KEY", 3, "Lateral", "JPG", "http://h/x.jpg", "", "", "", "", "", "",
                           "", "", "", "", "", "");
    EXPECT_EQ(document.m_strFilePath, "http://h/x.jpg");
    EXPECT_EQ(document.m_strLabel, "Lateral");
}

TEST(StudyTree, PatientShortSetterClearsTheOtherAttributes) {
    CQNPatient patient;
    patient.SetAllAttributes("DOE^JOHN", "DOE", "JOHN", "M", "DR", "JR", "ID", "M", "19700101",
                             "aux2", "owner", "aux4", "aux5");
    EXPECT_EQ(patient.m_strOwner, "owner");
    EXPECT_EQ(patient.m_strNameSuffix, "JR");
    // The four-value setter clears every other name and auxiliary field that SetAllAttributes
    // filled.
    patient.SetAttributes("ROE^JANE", "ID2", "F", "19800101");
    EXPECT_EQ(patient.m_strPatientName, "ROE^JANE");
    EXPECT_EQ(patient.m_strPatientID, "ID2");
    EXPECT_EQ(patient.m_strSex, "F");
    EXPECT_EQ(patient.m_strBirthDate, "19800101");
    for (const CString* cleared :
         {&patient.m_strLastName, &patient.m_strFirstName, &patient.m_strMiddleName,
          &patient.m_strNamePrefix, &patient.m_strNameSuffix, &patient.m_strAux2,
          &patient.m_strOwner, &patient.m_strAux4, &patient.m_strAux5}) {
        EXPECT_EQ(*cleared, "");
    }
}

} // namespace
