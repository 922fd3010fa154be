/*
 * Exercises CPatientList as an in-memory tree of patients, cases, studies, series and documents.
 * FillSample builds a fixed two-patient tree through the model's own Add methods, and each test
 * checks lookups, counts, copying and clearing against addresses taken straight from the stored
 * vectors. The tests show that study, series and document lookups are case-sensitive while patient
 * keys and matches against another patient are not, and that report series stay out of series and
 * document searches. Every CPatientList constructor resets the process-wide g_nPatientListSource,
 * so each test runs under a SourceGuard that restores it when the test ends.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ModelTestSupport.h"
#include "platform/Clock.h"
#include "platform/NamedMutex.h"
#include "support/PathUtils.h"

using namespace modeltest;

namespace {

// The fixture holds only a SourceGuard, so whatever a test or a newly built list does to the
// global source is undone after the test.
class PatientList : public ::testing::Test {
protected:
    SourceGuard m_source;
};

// Two patients: P1 with case C1 (study S1: series 1.2.A with 2 documents, a report whose
// series holds document 9.9.1) and case C2 (study S2: series 1.2.B with 1 document);
// P2 with case C3 (study S3, no series).
void FillSample(CPatientList& list) {
    // The report's series 9.9 sits beside the study's own series, so later lookups can show that
    // report contents are never searched.
    CQNStudy s1 = Study("S1", "1.2.UID.1");
    s1.AddSeries(Series("1.2.A", "MR", 2));
    CQNReport report;
    report.m_strKey = "R";
    report.m_Series.push_back(Series("9.9", "SR", 1));
    s1.AddReport(report);
    CQNStudy s2 = Study("S2", "1.2.UID.2");
    s2.AddSeries(Series("1.2.B", "CT", 1));

    // Only P1 gets the name, sex, birth date and patient ID that the matching test probes against;
    // P2 keeps empty fields.
    CQNPatient p1 = Patient("P1");
    p1.m_strPatientName = "DOE^JOHN";
    p1.m_strSex = "M";
    p1.m_strBirthDate = "1970-01-01";
    p1.m_strPatientID = "ID1";
    p1.AddCase(Case("C1"));
    p1.AddCase(Case("C2"));
    // Each study is attached by the key of a case added just above, so the cases must exist first.
    p1.AddStudyToCase("C1", s1);
    p1.AddStudyToCase("C2", s2);
    list.AddPatient(p1);

    CQNPatient p2 = Patient("P2");
    p2.AddCase(Case("C3"));
    p2.AddStudyToCase("C3", Study("S3", "1.2.UID.3"));
    list.AddPatient(p2);
}

// The second patient's key differs only in letter case, so its add is dropped whole: the first
// patient keeps its single case A and nothing of case B is merged in, even though the second one
// is moved in.
TEST_F(PatientList, AddPatientDropsARepeatedKeyIgnoringCase) {
    CPatientList list;
    CQNPatient first = Patient("Key1");
    first.AddCase(Case("A"));
    CQNPatient second = Patient("KEY1");
    second.AddCase(Case("B"));
    list.AddPatient(first);
    list.AddPatient(std::move(second));
    ASSERT_EQ(list.m_lstPatients.size(), 1u);
    EXPECT_EQ(list.FindPatient("key1"), &list.m_lstPatients.front());
    EXPECT_EQ(list.FindPatient("Key1"), &list.m_lstPatients.front());
    ASSERT_EQ(list.m_lstPatients.front().m_Cases.size(), 1u);
    EXPECT_EQ(list.m_lstPatients.front().m_Cases[0].m_strKey, "A");
    EXPECT_EQ(list.FindPatient("Key2"), nullptr);
}

// Study, series and document lookups by key or UID are case-sensitive, and a report's series and
// documents are invisible to FindSeries, FindDocument and FindSeriesOfDocument.
TEST_F(PatientList, LookupsCompareAsTheListSays) {
    CPatientList list;
    FillSample(list);
    CQNPatient& p1 = list.m_lstPatients.front();
    CQNPatient& p2 = list.m_lstPatients.back();
    CQNStudy& s1 = p1.m_Cases[0].m_Studies[0];
    CQNStudy& s2 = p1.m_Cases[1].m_Studies[0];
    // Results and expected addresses are held as untyped pointers so one loop can compare lookups
    // of different types; a nullptr row expects a miss.
    const struct {
        const char* what;
        const void* found;
        const void* expected;
    } cases[] = {
        {"study by key", list.FindStudy("S2"), &s2},
        {"study by key, other case", list.FindStudy("s2"), nullptr},
        {"study by UID", list.FindStudyByUID("1.2.UID.3"), &p2.m_Cases[0].m_Studies[0]},
        {"study by UID, other case", list.FindStudyByUID("1.2.uid.3"), nullptr},
        {"patient of study", list.FindPatientOfStudy("S3"), &p2},
        {"patient of missing study", list.FindPatientOfStudy("S9"), nullptr},
        {"case of study", list.FindCaseOfStudy("S2"), &p1.m_Cases[1]},
        {"study of series", list.FindStudyOfSeries("1.2.B"), &s2},
        {"study of series, other case", list.FindStudyOfSeries("1.2.b"), nullptr},
        {"series", list.FindSeries("1.2.A"), &s1.m_Series[0]},
        {"report's series", list.FindSeries("9.9"), nullptr},
        {"document", list.FindDocument("1.2.A.2"), &s1.m_Series[0].m_Documents[1]},
        {"document, other case", list.FindDocument("1.2.a.2"), nullptr},
        {"report's document", list.FindDocument("9.9.1"), nullptr},
        {"series of document", list.FindSeriesOfDocument("1.2.B.1"), &s2.m_Series[0]},
        {"series of report's document", list.FindSeriesOfDocument("9.9.1"), nullptr},
        {"first study", list.GetFirstStudy(), &s1},
    };
    // The row's label is streamed with the failure so it names the lookup that went wrong.
    for (const auto& c : cases) {
        EXPECT_EQ(c.found, c.expected) << c.what;
    }
}

// GetFirstStudy takes patients and cases in order and returns the first study it meets: nullptr
// for an empty list, still nullptr when the only case has no study, and Q's study once Q is added
// after P.
TEST_F(PatientList, FirstStudySkipsCasesWithoutStudies) {
    CPatientList list;
    EXPECT_EQ(list.GetFirstStudy(), nullptr);
    CQNPatient p = Patient("P");
    p.AddCase(Case("empty"));
    list.AddPatient(p);
    EXPECT_EQ(list.GetFirstStudy(), nullptr);
    CQNPatient q = Patient("Q");
    q.AddCase(Case("C"));
    q.AddStudyToCase("C", Study("S"));
    list.AddPatient(q);
    EXPECT_EQ(list.GetFirstStudy(), list.FindStudy("S"));
}

// The probe differs from P1 in its key and in letter case and still matches; changing only the
// patient ID to ID2 breaks the match, so the ID is compared and the key is not needed.
TEST_F(PatientList, LookupsByAnotherPatientIgnoreCase) {
    CPatientList list;
    FillSample(list);

    CQNPatient probe = Patient("other");
    probe.m_strPatientName = "doe^john";
    probe.m_strSex = "m";
    probe.m_strBirthDate = "1970-01-01";
    probe.m_strPatientID = "id1";
    EXPECT_EQ(list.FindMatchingPatient(&probe), &list.m_lstPatients.front());
    probe.m_strPatientID = "ID2";
    EXPECT_EQ(list.FindMatchingPatient(&probe), nullptr);
    EXPECT_EQ(list.FindMatchingPatient(nullptr), nullptr);

    // The first study of the probe's first case, compared ignoring case.
    probe.AddCase(Case("X"));
    // FindStudyOf and FindSeriesOf look only at the probe's first case X; while X is empty both
    // give nullptr, even after case Y gets a study whose UID matches S2.
    EXPECT_EQ(list.FindStudyOf(&probe), nullptr) << "first case without studies";
    EXPECT_EQ(list.FindSeriesOf(&probe), nullptr);
    probe.AddCase(Case("Y"));
    probe.AddStudyToCase("Y", Study("any", "1.2.UID.2"));
    EXPECT_EQ(list.FindStudyOf(&probe), nullptr) << "only the first case counts";

    // The lower-case UID finds S2 and the lower-case series UID finds 1.2.A, so these probes
    // ignore letter case; the series found belongs to S1, not to the matched S2.
    CQNStudy study = Study("any", "1.2.uid.2");
    study.AddSeries(Series("1.2.a"));
    probe.AddStudyToCase("X", study);
    EXPECT_EQ(list.FindStudyOf(&probe), list.FindStudy("S2"));
    EXPECT_EQ(list.FindSeriesOf(&probe), list.FindSeries("1.2.A"));
    EXPECT_EQ(list.FindStudyOf(nullptr), nullptr);
    EXPECT_EQ(list.FindSeriesOf(nullptr), nullptr);
}

// CountStudies sums over every case, three in A plus two in B giving 5; GetDocuments lists series
// documents in patient, case, study and series order and leaves out the report's document 9.9.1.
TEST_F(PatientList, CountsAndListsDocumentsInTreeOrder) {
    CPatientList list;
    EXPECT_EQ(list.CountStudies(), 0);
    EXPECT_TRUE(list.GetDocuments().empty());

    CQNPatient p = Patient("P");
    p.AddCase(Case("A"));
    p.AddCase(Case("B"));
    for (const char* key : {"1", "2", "3"}) {
        p.AddStudyToCase("A", Study(key));
    }
    for (const char* key : {"4", "5"}) {
        p.AddStudyToCase("B", Study(key));
    }
    list.AddPatient(p);
    EXPECT_EQ(list.CountStudies(), 5);

    CPatientList sample;
    FillSample(sample);
    std::vector<CString> uids;
    for (const CQNDocument* d : sample.GetDocuments()) {
        uids.push_back(d->m_strSOPInstanceUID);
    }
    EXPECT_EQ(uids, (std::vector<CString>{"1.2.A.1", "1.2.A.2", "1.2.B.1"}));
}

// Clear removes patients and clients, blanks the XML result and also sets the process-wide source
// back to None.
TEST_F(PatientList, ClearEmptiesEverythingAndResetsTheSource) {
    CPatientList list;
    FillSample(list);
    list.m_lstClients.emplace_back();
    list.m_strXmlResult = "<x/>";
    g_nPatientListSource = PatientListSource::StudyListXml;
    list.Clear();
    EXPECT_TRUE(list.m_lstPatients.empty());
    EXPECT_TRUE(list.m_lstClients.empty());
    EXPECT_EQ(list.m_strXmlResult, "");
    EXPECT_EQ(g_nPatientListSource, PatientListSource::None);
}

// Assignment drops the target's own patients and takes copies of the source's; like a constructor
// it resets the global source, and it leaves the XML result blank and the client list empty
// instead of copying them.
TEST_F(PatientList, AssignmentCopiesPatientsOnly) {
    CPatientList source;
    FillSample(source);
    source.m_lstClients.emplace_back();
    source.m_strXmlResult = "source";

    CPatientList target;
    target.AddPatient(Patient("old"));
    target.m_strXmlResult = "target";
    g_nPatientListSource = PatientListSource::PatientSet;
    target = source;
    EXPECT_EQ(g_nPatientListSource, PatientListSource::None);
    EXPECT_EQ(target.m_strXmlResult, "");
    EXPECT_TRUE(target.m_lstClients.empty());
    ASSERT_EQ(target.m_lstPatients.size(), 2u);
    EXPECT_EQ(target.FindPatient("old"), nullptr);
    EXPECT_EQ(target.GetDocuments().size(), 3u);
    // The same UID found at different addresses shows the target owns its own documents.
    EXPECT_NE(target.FindDocument("1.2.A.1"), source.FindDocument("1.2.A.1"));

    // From an empty list too.
    CPatientList empty;
    // Assigning an empty list still empties the target, blanks its XML result and resets the
    // source.
    target.m_strXmlResult = "again";
    g_nPatientListSource = PatientListSource::StudyListXml;
    target = empty;
    EXPECT_TRUE(target.m_lstPatients.empty());
    EXPECT_EQ(target.m_strXmlResult, "");
    EXPECT_EQ(g_nPatientListSource, PatientListSource::None);
}

// Self-assignment keeps the patients and the XML result and, unlike assignment from another list,
// leaves the global source untouched.
TEST_F(PatientList, SelfAssignmentChangesNothing) {
    CPatientList list;
    FillSample(list);
    list.m_strXmlResult = "kept";
    g_nPatientListSource = PatientListSource::StudyListXml;
    CPatientList& alias = list;
    list = alias;
    EXPECT_EQ(list.m_lstPatients.size(), 2u);
    EXPECT_EQ(list.m_strXmlResult, "kept");
    EXPECT_EQ(g_nPatientListSource, PatientListSource::StudyListXml);
}

// Building any list, even while another holds loaded data, sets the global source to None, so the
// source has to be recorded after every list has been constructed.
TEST_F(PatientList, EveryNewListResetsTheProcessWideSource) {
    CPatientList loaded;
    g_nPatientListSource = PatientListSource::StudyListXml;
    CPatientList another;
    EXPECT_EQ(g_nPatientListSource, PatientListSource::None);
}

// The list's mutex is named after the local time at construction, cut to the whole second and
// written as digits from year to second after a fixed prefix; the override makes the constructor
// read this manual clock, and the lock file shows the mutex was created.
TEST_F(PatientList, MutexIsNamedByTheSecondTheListWasMade) {
    platform::ManualClock clock;
    SYSTEMTIME t{};
    t.wYear = 2012;
    t.wMonth = 5;
    t.wDay = 4;
    t.wHour = 13;
    t.wMinute = 30;
    t.wSecond = 5;
    t.wMilliseconds = 250;
    clock.SetLocal(t);
    platform::ScopedClockOverride use(clock);

    CPatientList first;
    EXPECT_TRUE(IsExistingFile(
        platform::NamedMutex::LockFilePath("QNDatabaseMutexObj-20120504133005").c_str()));
    // Half a second later the clock is still within the same second, so the second list gets the
    // same name; a further second gives the third a new one.
    clock.Advance(500); // the same second
    CPatientList second;
    clock.Advance(1000);
    CPatientList third;

    // The first two share one mutex: while this thread holds the first, no other thread can
    // take the second; the third is free.
    ASSERT_TRUE(first.m_Mutex.Lock());
    // Start values are the opposite of the expected outcomes, so only a real failed Lock and a
    // real successful Lock pass.
    bool secondTaken = true;
    bool thirdTaken = false;
    std::thread other([&] {
        // The short timeout lets the blocked attempt on the shared mutex give up instead of
        // holding up the join.
        second.m_Mutex.SetTimeoutMs(50);
        secondTaken = second.m_Mutex.Lock();
        thirdTaken = third.m_Mutex.Lock();
        third.m_Mutex.Unlock();
    });
    // Joining before unlocking makes sure both attempts happen while this thread holds the first
    // mutex.
    other.join();
    first.m_Mutex.Unlock();
    EXPECT_FALSE(secondTaken);
    EXPECT_TRUE(thirdTaken);
}

} // namespace
