#include <gtest/gtest.h>

#include <random>
#include <set>

#include "ModelTestSupport.h"
#include "model/PatientSetRecords.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "tests/common/TestEnvironment.h"

using namespace modeltest;

namespace {

class PatientSet : public ListReaderTest {
protected:
    // Writes the text to a fresh file and reads it into m_list on this thread.
    bool Read(const std::string& text, platform::Event* cancel = nullptr) {
        // A fresh temporary directory for each call lets one test read several files in turn
        // without clashing.
        const std::string path = testenv::MakeTempDir("set") + "/patient_set.dat";
        WriteFile(path, text);
        return m_list.LoadPatientSetFile(path, m_window.TargetRef(), kStudyMessage, cancel);
    }
};

// Patient fields are key, patient ID, name, birth date and sex in that order; the stale last name
// shows the record's name replaces old name parts.
TEST(PatientSetRecords, PatientRecord) {
    CQNPatient p;
    p.m_strLastName = "stale";
    EXPECT_TRUE(ParsePatientRecord("K1<=>ID1<=>DOE^JOHN<=>19700101<=>M", &p));
    EXPECT_EQ(p.m_strKey, "K1");
    EXPECT_EQ(p.m_strPatientID, "ID1");
    EXPECT_EQ(p.m_strPatientName, "DOE^JOHN");
    EXPECT_EQ(p.m_strBirthDate, "19700101");
    EXPECT_EQ(p.m_strSex, "M");
    EXPECT_EQ(p.m_strOwner, "");
    EXPECT_EQ(p.m_strAux3, "");
    EXPECT_EQ(p.m_strLastName, "") << "the setter clears the name parts";

    CQNPatient owned;
    // Fields are trimmed of spaces and tabs, the sixth and seventh go to owner and aux 3, and
    // anything after the seventh is ignored.
    ParsePatientRecord(" K2 <=>\tID2<=><=><=>F<=> OWNER <=>aux3<=>ignored", &owned);
    EXPECT_EQ(owned.m_strKey, "K2");
    EXPECT_EQ(owned.m_strPatientID, "ID2");
    EXPECT_EQ(owned.m_strPatientName, "");
    EXPECT_EQ(owned.m_strOwner, "OWNER");
    EXPECT_EQ(owned.m_strAux3, "aux3");

    CQNPatient empty;
    // An empty record returns false and leaves the key unset.
    EXPECT_FALSE(ParsePatientRecord("", &empty));
    EXPECT_EQ(empty.m_strKey, "");
}

// After the key and aux 1 to 13, the next field goes to aux 15, the one after is skipped and the
// next goes to aux 17; aux 14 is never written, aux 16, aux 18 and the patient key are cleared,
// and later fields are dropped.
TEST(PatientSetRecords, CaseRecord) {
    std::string text = "CK";
    for (int i = 1; i <= 13; ++i) {
        text += "<=>a" + std::to_string(i);
    }
    text += "<=>a15<=>ignored<=>a17<=>beyond";
    CQNCase c;
    c.m_strAux14 = "kept";
    c.m_strAux16 = "x";
    c.m_strAux18 = "y";
    EXPECT_TRUE(ParseCaseRecord(text, &c));
    EXPECT_EQ(c.m_strKey, "CK");
    const CString* aux[] = {&c.m_strAux1,  &c.m_strAux2,  &c.m_strAux3, &c.m_strAux4, &c.m_strAux5,
                            &c.m_strAux6,  &c.m_strAux7,  &c.m_strAux8, &c.m_strAux9, &c.m_strAux10,
                            &c.m_strAux11, &c.m_strAux12, &c.m_strAux13};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(*aux[i], "a" + std::to_string(i + 1));
    }
    EXPECT_EQ(c.m_strAux14, "kept");
    EXPECT_EQ(c.m_strAux15, "a15");
    EXPECT_EQ(c.m_strAux16, "");
    EXPECT_EQ(c.m_strAux17, "a17");
    EXPECT_EQ(c.m_strAux18, "");
    EXPECT_EQ(c.m_strPatientKey, "");
}

// The fifteen study fields go in file order into the fields listed below; modality and requesting
// physician are cleared, and the study UID is always replaced by a generated key even though the
// record carries one as its last field.
TEST(PatientSetRecords, StudyRecordAlwaysGetsAGeneratedUID) {
    CQNStudy s;
    s.m_strModality = "MR";
    s.m_strRequestingPhysician = "DR";
    EXPECT_TRUE(ParseStudyRecord("SK<=>ACC<=>a3<=>1<=>a4<=>2012-05-04<=>2012-05-05<=>SRC<=>"
                                 "REF<=>a5<=>DESC<=>STUDYDESC<=>12<=>a8<=>1.2.3.from.file",
                                 &s));
    const struct {
        const CString* field;
        const char* value;
    } fields[] = {
        {&s.m_strKey, "SK"},
        {&s.m_strAccessionNumber, "ACC"},
        {&s.m_strAux3, "a3"},
        {&s.m_strModalityCode, "1"},
        {&s.m_strAux4, "a4"},
        {&s.m_strStudyDate, "2012-05-04"},
        {&s.m_strAcquiredDate, "2012-05-05"},
        {&s.m_strImportSource, "SRC"},
        {&s.m_strReferringPhysician, "REF"},
        {&s.m_strAux5, "a5"},
        {&s.m_strDescription, "DESC"},
        {&s.m_strStudyDescription, "STUDYDESC"},
        {&s.m_strImageCount, "12"},
        {&s.m_strAux8, "a8"},
        {&s.m_strModality, ""},
        {&s.m_strRequestingPhysician, ""},
    };
    for (const auto& f : fields) {
        EXPECT_EQ(*f.field, f.value);
    }
    EXPECT_TRUE(IsGeneratedKey(s.m_strStudyInstanceUID)) << s.m_strStudyInstanceUID.str();
}

// Series fields run aux 1, key, description, performing physician, series date, aux 2, source,
// series number, modality, protocol and UID; the number reads its leading digits, so "12b" gives
// 12, and operators name is cleared.
TEST(PatientSetRecords, SeriesRecord) {
    CQNSeries e;
    e.m_strOperatorsName = "old";
    EXPECT_TRUE(ParseSeriesRecord("x1<=>EK<=>DESC<=>PERF<=>10:00<=>x2<=>SRC<=>12b<=>MR<=>PROTO<=>"
                                  "1.2.3<=>ignored",
                                  &e));
    EXPECT_EQ(e.m_strAux1, "x1");
    EXPECT_EQ(e.m_strKey, "EK");
    EXPECT_EQ(e.m_strDescription, "DESC");
    EXPECT_EQ(e.m_strPerformingPhysician, "PERF");
    EXPECT_EQ(e.m_strSeriesDate, "10:00");
    EXPECT_EQ(e.m_strAux2, "x2");
    EXPECT_EQ(e.m_strSource, "SRC");
    EXPECT_EQ(e.m_nSeriesNumber, 12);
    EXPECT_EQ(e.m_strModality, "MR");
    EXPECT_EQ(e.m_strProtocolName, "PROTO");
    EXPECT_EQ(e.m_strSeriesInstanceUID, "1.2.3");
    EXPECT_EQ(e.m_strOperatorsName, "");

    // A record with no key and no UID returns false, yet the series still gets a generated UID,
    // and "no number" reads as 0.
    CQNSeries generated;
    EXPECT_FALSE(ParseSeriesRecord("<=><=>d<=><=><=><=><=>no number", &generated));
    EXPECT_EQ(generated.m_nSeriesNumber, 0);
    EXPECT_TRUE(IsGeneratedKey(generated.m_strSeriesInstanceUID));
}

// The fourth field is the label and the sixth the file path; when they are empty the label becomes
// "Image " plus the instance number, 12 giving "Image 12", and the path becomes the key "DK".
TEST(PatientSetRecords, DocumentRecord) {
    std::string text = "x4<=>DK<=>12<=><=>JPG<=><=>0.5";
    for (int i = 5; i <= 10; ++i) {
        text += "<=>a" + std::to_string(i);
    }
    text += "<=>512<=>256<=>-4<=>a11<=>1.2.3<=>8<=>8<=>128<=>"; // 21 fields, the last "<=>"
    CQNDocument d;
    d.m_strImageOrientation = "old";
    d.m_nAux = 1;
    EXPECT_TRUE(ParseDocumentRecord(text, &d));
    EXPECT_EQ(d.m_strAux4, "x4");
    EXPECT_EQ(d.m_strKey, "DK");
    EXPECT_EQ(d.m_nInstanceNumber, 12);
    EXPECT_EQ(d.m_strComments, "");
    // The empty field after the trailing separator leaves window width empty, while orientation
    // and the aux number are reset rather than kept.
    EXPECT_EQ(d.m_strLabel, "Image 12");
    EXPECT_EQ(d.m_strType, "JPG");
    EXPECT_EQ(d.m_strFilePath, "DK");
    EXPECT_EQ(d.m_strPixelSpacing, "0.5");
    EXPECT_EQ(d.m_strAux5, "a5");
    EXPECT_EQ(d.m_strAux10, "a10");
    EXPECT_EQ(d.m_strColumns, "512");
    EXPECT_EQ(d.m_strRows, "256");
    EXPECT_EQ(d.m_strPhotometricCode, "-4");
    EXPECT_EQ(d.m_strAux11, "a11");
    EXPECT_EQ(d.m_strSOPInstanceUID, "1.2.3");
    EXPECT_EQ(d.m_strBitsAllocated, "8");
    EXPECT_EQ(d.m_strBitsStored, "8");
    EXPECT_EQ(d.m_strWindowCenter, "128");
    EXPECT_EQ(d.m_strWindowWidth, "");
    EXPECT_EQ(d.m_strImageOrientation, "");
    EXPECT_EQ(d.m_nAux, 0);

    // A given label and path are kept as written.
    CQNDocument labelled;
    ParseDocumentRecord("<=>K<=>1<=>Lateral<=>DCM<=>https://host/K.dcm", &labelled);
    EXPECT_EQ(labelled.m_strLabel, "Lateral");
    EXPECT_EQ(labelled.m_strFilePath, "https://host/K.dcm");
}

// Report fields are the key and then aux 2 to 8 in order; aux 1, aux 9 and aux 10 are cleared, so
// the ninth field "b9" never reaches aux 9.
TEST(PatientSetRecords, ReportRecord) {
    CQNReport r;
    r.m_strAux1 = "old";
    r.m_strAux9 = "old";
    EXPECT_TRUE(ParseReportRecord("RK<=>b2<=>b3<=>b4<=>b5<=>b6<=>b7<=>b8<=>b9", &r));
    EXPECT_EQ(r.m_strKey, "RK");
    const CString* aux[] = {&r.m_strAux2, &r.m_strAux3, &r.m_strAux4, &r.m_strAux5,
                            &r.m_strAux6, &r.m_strAux7, &r.m_strAux8};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(*aux[i], "b" + std::to_string(i + 2));
    }
    EXPECT_EQ(r.m_strAux1, "");
    EXPECT_EQ(r.m_strAux9, "");
    EXPECT_EQ(r.m_strAux10, "");
}

// The record letter may be in either case and the separator may be '|', a space or '#'; a trailing
// CR LF is stripped, and a successful read sets the global source to PatientSet.
TEST_F(PatientSet, ReadsTheExampleWhateverTheSeparatorAndLetterCase) {
    for (const char* line :
         {"P|K1<=>ID1<=>DOE^JOHN<=>19700101<=>M", "P K1<=>ID1<=>DOE^JOHN<=>19700101<=>M",
          "p#K1<=>ID1<=>DOE^JOHN<=>19700101<=>M\r\n"}) {
        SCOPED_TRACE(line);
        m_list.Clear();
        g_nPatientListSource = PatientListSource::None;
        EXPECT_TRUE(Read(line));
        EXPECT_EQ(g_nPatientListSource, PatientListSource::PatientSet);
        ASSERT_EQ(m_list.m_lstPatients.size(), 1u);
        const CQNPatient& p = m_list.m_lstPatients.front();
        EXPECT_EQ(p.m_strKey, "K1");
        EXPECT_EQ(p.m_strPatientID, "ID1");
        EXPECT_EQ(p.m_strPatientName, "DOE^JOHN");
        EXPECT_EQ(p.m_strBirthDate, "19700101");
        EXPECT_EQ(p.m_strSex, "M");
    }
}

TEST_F(PatientSet, ReadsAWholeSetIntoTheTree) {
    // A study pointer is valid while the receiver handles the message: later studies may
    // move it.
    std::vector<CString> notifiedKeys;
    // The key is copied while the handler runs, since the pointer may be stale once the next study
    // is added.
    m_window.onMessage = [&](const platform::Message& m) {
        notifiedKeys.push_back(reinterpret_cast<const CQNStudy*>(m.lParam)->m_strKey);
    };
    ASSERT_TRUE(Read("P|P1<=>ID1<=>DOE^JOHN<=>19700101<=>M\n"
                     "\n"
                     "c|C1<=>x\r\n"
                     "s|S1<=>ACC1\n"
                     "e|a<=>E1<=>series one<=><=><=><=><=>1<=>CT<=><=>1.2.E1\n"
                     "i|<=>D1<=>1<=><=>DCM<=>https://host/D1.dcm\n"
                     "I|<=>D2<=>2\n"
                     "r|R1<=>b2\n"
                     "E|<=>E2<=>generated uid\n"
                     "I|<=>D3<=>1\n"
                     "X|an unknown record\n"
                     "S|S2\n"
                     "R"));
    ASSERT_EQ(m_list.m_lstPatients.size(), 1u);
    const CQNCase& c = m_list.m_lstPatients.front().m_Cases.at(0);
    EXPECT_EQ(c.m_strKey, "C1");
    ASSERT_EQ(c.m_Studies.size(), 2u);
    const CQNStudy& s1 = c.m_Studies[0];
    EXPECT_EQ(s1.m_strAccessionNumber, "ACC1");
    ASSERT_EQ(s1.m_Series.size(), 2u);
    EXPECT_EQ(s1.m_Series[0].m_Documents.size(), 2u);
    EXPECT_EQ(s1.m_Series[0].m_Documents[0].m_strSeriesInstanceUID, "1.2.E1");
    EXPECT_EQ(s1.m_Series[0].m_Documents[1].m_strFilePath, "D2");
    const CQNSeries& e2 = s1.m_Series[1];
    EXPECT_TRUE(IsGeneratedKey(e2.m_strSeriesInstanceUID));
    ASSERT_EQ(e2.m_Documents.size(), 1u);
    EXPECT_EQ(e2.m_Documents[0].m_strSeriesInstanceUID, e2.m_strSeriesInstanceUID);
    ASSERT_EQ(s1.m_Reports.size(), 1u);
    EXPECT_EQ(s1.m_Reports[0].m_strAux2, "b2");
    ASSERT_EQ(c.m_Studies[1].m_Reports.size(), 1u) << "a bare record still attaches";
    // Two generated study UIDs in one file differ.
    EXPECT_NE(s1.m_strStudyInstanceUID, c.m_Studies[1].m_strStudyInstanceUID);

    // One message per study, pointing into the list.
    ASSERT_EQ(m_window.received.size(), 2u);
    EXPECT_EQ(m_window.received[0].id, kStudyMessage);
    EXPECT_EQ(NotifiedPatient(0), &m_list.m_lstPatients.front());
    EXPECT_EQ(notifiedKeys, (std::vector<CString>{"S1", "S2"}));
    // The last study's pointer still holds here because nothing was added after it.
    EXPECT_EQ(NotifiedStudy(1), &c.m_Studies[1]);
}

// Keys at every level compare ignoring letter case: k1, c1 and s1 reselect the listed patient,
// case and study instead of adding new ones, the first patient's ID survives the repeat, and
// series UID "1.2.E" merges into E1 (UID "1.2.e"), so D1 lands in E1.
TEST_F(PatientSet, RecordsWithListedKeysMergeIntoTheListedObjects) {
    ASSERT_TRUE(Read("P|K1<=>FIRST\nC|C1\nS|S1\nE|<=>E1<=><=><=><=><=><=><=><=><=>1.2.e\n"
                     "P|k1<=>SECOND\nC|c1\nS|S2\nS|s1\nE|<=>again<=><=><=><=><=><=><=><=><=>"
                     "1.2.E\nI|<=>D1\n"));
    ASSERT_EQ(m_list.m_lstPatients.size(), 1u);
    const CQNPatient& p = m_list.m_lstPatients.front();
    EXPECT_EQ(p.m_strPatientID, "FIRST");
    ASSERT_EQ(p.m_Cases.size(), 1u);
    ASSERT_EQ(p.m_Cases[0].m_Studies.size(), 2u);
    const CQNStudy& s1 = p.m_Cases[0].m_Studies[0];
    ASSERT_EQ(s1.m_Series.size(), 1u) << "the repeated series UID merges";
    EXPECT_EQ(s1.m_Series[0].m_strKey, "E1");
    EXPECT_EQ(s1.m_Series[0].m_Documents.size(), 1u);
    EXPECT_EQ(m_window.received.size(), 3u);
    // The third message comes from "S|s1" and points at the existing S1 rather than a new study.
    EXPECT_EQ(NotifiedStudy(2), &s1) << "a repeated study reports the listed one";

    // A second file adds to the list as it stands.
    ASSERT_TRUE(Read("P|K1\nC|C1\nS|S3\nP|K2\nC|C1\nS|S1\n"));
    EXPECT_EQ(m_list.m_lstPatients.size(), 2u);
    EXPECT_EQ(m_list.CountStudies(), 4);
}

TEST_F(PatientSet, RecordsWithoutAParentAreDroppedButStudiesStillReport) {
    ASSERT_TRUE(Read("C|C0\nS|S0\nE|<=>E0\nI|<=>D0\nR|R0\nS|S00\n"
                     "P|P1\nS|S1\nE|<=>E1\nI|<=>D1\n"));
    ASSERT_EQ(m_list.m_lstPatients.size(), 1u);
    EXPECT_TRUE(m_list.m_lstPatients.front().m_Cases.empty());
    EXPECT_TRUE(m_list.GetDocuments().empty());
    ASSERT_EQ(m_window.received.size(), 3u);
    EXPECT_EQ(NotifiedPatient(0), nullptr);
    EXPECT_EQ(NotifiedStudy(0), nullptr);
    EXPECT_EQ(NotifiedPatient(1), nullptr);
    EXPECT_EQ(NotifiedPatient(2), &m_list.m_lstPatients.front());
    EXPECT_EQ(NotifiedStudy(2), nullptr);
}

// A P record without a C leaves the previous case current, so S2 goes into P1's C1 while the
// message reports P2 as the patient.
TEST_F(PatientSet, AStudyAfterAPatientWithoutACaseGoesToThePreviousCase) {
    ASSERT_TRUE(Read("P|P1\nC|C1\nS|S1\nE|<=>E1\nP|P2\nS|S2\nI|<=>D1\n"));
    ASSERT_EQ(m_list.m_lstPatients.size(), 2u);
    const CQNPatient& p1 = m_list.m_lstPatients.front();
    const CQNPatient& p2 = m_list.m_lstPatients.back();
    EXPECT_TRUE(p2.m_Cases.empty());
    ASSERT_EQ(p1.m_Cases.at(0).m_Studies.size(), 2u);
    EXPECT_EQ(p1.m_Cases[0].m_Studies[1].m_strKey, "S2");
    // The series stays current across the new study.
    EXPECT_EQ(p1.m_Cases[0].m_Studies[0].m_Series.at(0).m_Documents.size(), 1u);
    ASSERT_EQ(m_window.received.size(), 2u);
    EXPECT_EQ(NotifiedPatient(1), &p2) << "the message names the current patient";
    EXPECT_EQ(NotifiedStudy(1), &p1.m_Cases[0].m_Studies[1]);
}

TEST_F(PatientSet, CurrentRecordsSurviveTheGrowthOfTheirVectors) {
    // The current series belongs to the first study while hundreds of studies, cases and
    // patients are added around it; its documents must still reach it.
    std::string text = "P|P1\nC|C1\nS|S1\nE|<=>E1<=><=><=><=><=><=><=><=><=>1.2.E1\nR|R1\n";
    for (int i = 0; i < 300; ++i) {
        text += "S|more" + std::to_string(i) + "\n";
    }
    text += "I|<=>after studies\n";
    for (int i = 0; i < 300; ++i) {
        text += "C|case" + std::to_string(i) + "\n";
    }
    text += "I|<=>after cases\n";
    for (int i = 0; i < 300; ++i) {
        text += "P|patient" + std::to_string(i) + "\n";
    }
    text += "I|<=>after patients\nR|R2\n";
    ASSERT_TRUE(Read(text));
    EXPECT_EQ(m_list.m_lstPatients.size(), 301u);
    const CQNSeries* e1 = m_list.FindSeries("1.2.E1");
    ASSERT_NE(e1, nullptr);
    ASSERT_EQ(e1->m_Documents.size(), 3u);
    EXPECT_EQ(e1->m_Documents[2].m_strKey, "after patients");
    // The current study is the last one added to case C1.
    EXPECT_EQ(m_list.FindStudy("more299")->m_Reports.size(), 1u);
    // S1 holds only R1, so R2 did not land on the first study.
    EXPECT_EQ(m_list.FindStudy("S1")->m_Reports.size(), 1u);
}

TEST_F(PatientSet, GeneratedUIDsAreUniqueAcrossAFile) {
    // The manual clock stands still, so every generated key shares one time stamp; 800 studies
    // with two series each must still give 2400 distinct UIDs.
    platform::ManualClock clock(1336138205123); // every key in the same millisecond
    platform::ScopedClockOverride use(clock);
    std::string text = "P|P\nC|C\n";
    for (int i = 0; i < 800; ++i) {
        text += "S|S" + std::to_string(i) + "\nE|<=>E\nE|<=>F\n";
    }
    ASSERT_TRUE(Read(text));
    std::set<std::string> uids;
    const CQNCase& c = m_list.m_lstPatients.front().m_Cases.at(0);
    ASSERT_EQ(c.m_Studies.size(), 800u);
    for (const CQNStudy& s : c.m_Studies) {
        uids.insert(s.m_strStudyInstanceUID.str());
        ASSERT_EQ(s.m_Series.size(), 2u);
        for (const CQNSeries& e : s.m_Series) {
            uids.insert(e.m_strSeriesInstanceUID.str());
        }
    }
    // Study and series UIDs share one set, so the 2400 also shows no series UID repeats a study
    // UID.
    EXPECT_EQ(uids.size(), 2400u);
}

// A missing file and a directory path both return false and leave the global source untouched.
TEST_F(PatientSet, AMissingFileChangesNothing) {
    g_nPatientListSource = PatientListSource::DicomDir;
    EXPECT_FALSE(m_list.LoadPatientSetFile(testenv::MakeTempDir("none") + "/missing.dat",
                                           m_window.TargetRef(), kStudyMessage, nullptr));
    EXPECT_FALSE(m_list.LoadPatientSetFile(testenv::MakeTempDir("dir"), m_window.TargetRef(),
                                           kStudyMessage, nullptr));
    EXPECT_EQ(g_nPatientListSource, PatientListSource::DicomDir);
    // An empty file reads successfully, sets the source to PatientSet and adds no patients.
    EXPECT_TRUE(Read(""));
    EXPECT_EQ(g_nPatientListSource, PatientListSource::PatientSet);
    EXPECT_TRUE(m_list.m_lstPatients.empty());
}

TEST_F(PatientSet, StopsHalfWayThroughWhenCancelled) {
    // 2000 records; the window cancels the reading on the 500th study, about half-way.
    std::string text = "P|P\nC|C\n";
    for (int i = 0; i < 999; ++i) {
        text += "S|S" + std::to_string(i) + "\nE|<=>E\n";
    }
    platform::Event cancel(platform::Event::Mode::ManualReset);
    // The handler runs during the read, so the event set on the 500th study is seen before the
    // next record; that study stays, but its E line is never read.
    m_window.onMessage = [&](const platform::Message&) {
        if (m_window.received.size() == 500) {
            cancel.Set();
        }
    };
    EXPECT_FALSE(Read(text, &cancel));
    EXPECT_EQ(m_window.received.size(), 500u);
    const CQNCase& c = m_list.m_lstPatients.front().m_Cases.at(0);
    ASSERT_EQ(c.m_Studies.size(), 500u) << "what was read stays";
    // Index 498 is the 499th study, read with its series; index 499 is the 500th, cut off before
    // its series.
    EXPECT_EQ(c.m_Studies[498].m_Series.size(), 1u);
    EXPECT_TRUE(c.m_Studies[499].m_Series.empty());
}

TEST_F(PatientSet, MalformedRecordOrdersKeepTheTreeSound) {
    // Random records over a few keys: every order of levels, repeats and empty records.
    std::mt19937 random(20120504);
    const char letters[] = "PCSEIRpcseirX";
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        // Subtracting one keeps the terminating NUL out of the letters drawn.
        const char letter = letters[random() % (sizeof letters - 1)];
        text += letter;
        text += '|';
        // Up to 13 fields, each empty one time in three and otherwise one of five keys, so repeats
        // and merges happen often.
        const int fields = static_cast<int>(random() % 14);
        for (int f = 0; f < fields; ++f) {
            if (f > 0) {
                text += "<=>";
            }
            if (random() % 3 != 0) {
                text += "k" + std::to_string(random() % 5);
            }
        }
        text += random() % 7 == 0 ? "\r\n" : "\n";
    }
    // Afterwards keys are unique ignoring letter case within each parent, series UIDs likewise
    // within each study, and every document carries its series' UID.
    ASSERT_TRUE(Read(text));

    std::set<std::string> patientKeys;
    for (const CQNPatient& p : m_list.m_lstPatients) {
        EXPECT_TRUE(patientKeys.insert(CString(p.m_strKey).MakeUpper().str()).second);
        std::set<std::string> caseKeys;
        for (const CQNCase& c : p.m_Cases) {
            EXPECT_TRUE(caseKeys.insert(CString(c.m_strKey).MakeUpper().str()).second);
            std::set<std::string> studyKeys;
            for (const CQNStudy& s : c.m_Studies) {
                EXPECT_TRUE(studyKeys.insert(CString(s.m_strKey).MakeUpper().str()).second);
                std::set<std::string> seriesUIDs;
                for (const CQNSeries& e : s.m_Series) {
                    EXPECT_TRUE(
                        seriesUIDs.insert(CString(e.m_strSeriesInstanceUID).MakeUpper().str())
                            .second);
                    for (const CQNDocument& d : e.m_Documents) {
                        EXPECT_EQ(d.m_strSeriesInstanceUID, e.m_strSeriesInstanceUID);
                    }
                }
            }
        }
    }
    // These checks make sure the random text actually built patients and documents, so the loops
    // above were not vacuous.
    EXPECT_FALSE(m_list.m_lstPatients.empty());
    EXPECT_FALSE(m_list.GetDocuments().empty());
}

} // namespace
