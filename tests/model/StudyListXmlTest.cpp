/*
 * Tests that an XML study list answer is read into the patient list m_list through LoadFromXML.
 * Each nesting level (patient, study, series, document, report) copies attributes onto model
 * fields by exact attribute name. Missing keys are generated, and a repeated key is dropped,
 * ignoring letter case, so the first one stays. Each study read is posted to a message target as a
 * StudyNotification. The StudyListXml fixture reuses m_list and the recording window m_window from
 * ListReaderTest, and every load marks g_nPatientListSource. The tests cover text that is not XML,
 * cancellation, a target that no longer exists, unique generated keys under a frozen clock, and
 * LoadFromXML called on a single level.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "ModelTestSupport.h"
#include "model/StudyNotification.h"
#include "platform/Clock.h"
#include "platform/Event.h"

using namespace modeltest;

namespace {

// The One* accessors check counts with EXPECT, not ASSERT. A wrong count fails the test, but the
// accessor still goes on to return the first element.
class StudyListXml : public ListReaderTest {
protected:
    // Reads text into m_list on this thread, reporting each study to m_window.
    void Load(const std::string& text) {
        // The cancel event is nullptr, so every study read is posted to m_window under the id
        // kStudyMessage, which later tests compare against.
        m_list.LoadFromXML(text, m_window.TargetRef(), kStudyMessage, nullptr);
    }
    CQNPatient& OnlyPatient() {
        EXPECT_EQ(m_list.m_lstPatients.size(), 1u);
        return m_list.m_lstPatients.front();
    }
    // A patient's studies are looked for under m_Cases[0], because the reader gives each patient
    // one case of its own (see the patient without studies in SmallAnswers).
    CQNStudy& OnlyStudy() {
        CQNPatient& patient = OnlyPatient();
        EXPECT_EQ(patient.m_Cases.size(), 1u);
        EXPECT_EQ(patient.m_Cases.at(0).m_Studies.size(), 1u);
        return patient.m_Cases.at(0).m_Studies.at(0);
    }
    // Reaches the only document through the only study, so the study-level count checks run first.
    CQNDocument& OnlyDocument() {
        CQNStudy& study = OnlyStudy();
        EXPECT_EQ(study.m_Series.size(), 1u);
        EXPECT_EQ(study.m_Series.at(0).m_Documents.size(), 1u);
        return study.m_Series.at(0).m_Documents.at(0);
    }
};

// Element names here are descriptive, but later tests use L, P, S and I. Those tests show that
// patients, studies and documents are taken by depth, whatever their names.
TEST_F(StudyListXml, ReadsEveryLevelsAttributes) {
    Load(R"(<?xml version="1.0"?>
<ANSWER>
 <PATIENT T90010201="PK1" T00100020="MRN1" T00100010="O&apos;BRIEN^ANNA" T00100040="F"
          T00100030="1960-03-21" T00102297="OWNER" T99990000="ignored">
  <STUDY T00711102="SK1" T0020000D="1.2.3" T00081030="CHEST" T00080050="ACC1"
         T00080020="2012-05-04 10:00:00" T00080022="2012-05-04 10:05:00" T90010301="2"
         T90010302="X8" T00080060="CR">
   <SERIES T90010401="EK1" T00080031="10:01:02" T0008103E="PA" T00200011=" 7th" T00080060="CR"
           T0020000E="1.2.3.4">
    <IMAGE T00711101="DK1" T00080016="1.2.840.10008.5.1.4.1.1.1" T00200013="3" T00080008="DCM"
           T00200037="1\0\0\0\1\0" T00080018="1.2.3.4.5" T00041500="https://host/d/DK1.dcm"
           T00280011="2048" T00280010="1024" T00280100="16" T00280101="12" T90010101="0"
           T00281050="2000" T00281051="4000" T90010102="11" T90010103="12" T0020000E="other"/>
   </SERIES>
   <REPORT T90010001="RK1" T90010002="r2" T90010003="r5" T90010004="r8" T90010005="r6"/>
  </STUDY>
 </PATIENT>
</ANSWER>)");
    // Every load sets the global list source, whether or not the text reads well (see
    // TextThatIsNotXmlLeavesTheListEmpty).
    EXPECT_EQ(g_nPatientListSource, PatientListSource::StudyListXml);
    const CQNPatient& p = OnlyPatient();
    EXPECT_EQ(p.m_strKey, "PK1");
    EXPECT_EQ(p.m_strPatientID, "MRN1");
    // The &apos; entity is decoded, and the unknown attribute T99990000 leaves no trace.
    EXPECT_EQ(p.m_strPatientName, "O'BRIEN^ANNA");
    EXPECT_EQ(p.m_strSex, "F");
    EXPECT_EQ(p.m_strBirthDate, "1960-03-21");
    EXPECT_EQ(p.m_strOwner, "OWNER");
    ASSERT_EQ(p.m_Cases.size(), 1u);
    // The answer has no case element, so the reader creates one case with a generated key that
    // points back to the patient through m_strPatientKey.
    EXPECT_TRUE(IsGeneratedKey(p.m_Cases[0].m_strKey));
    EXPECT_EQ(p.m_Cases[0].m_strPatientKey, "PK1");

    const CQNStudy& s = OnlyStudy();
    EXPECT_EQ(s.m_strKey, "SK1");
    EXPECT_EQ(s.m_strStudyInstanceUID, "1.2.3");
    EXPECT_EQ(s.m_strDescription, "CHEST");
    EXPECT_EQ(s.m_strAccessionNumber, "ACC1");
    EXPECT_EQ(s.m_strStudyDate, "2012-05-04 10:00:00");
    EXPECT_EQ(s.m_strAcquiredDate, "2012-05-04 10:05:00");
    EXPECT_EQ(s.m_strImageCount, "2");
    EXPECT_EQ(s.m_strAux8, "X8");
    EXPECT_EQ(s.m_strModality, "CR");

    const CQNSeries& e = s.m_Series.at(0);
    EXPECT_EQ(e.m_strKey, "EK1");
    EXPECT_EQ(e.m_strSeriesDate, "10:01:02") << "the series date holds the Series Time";
    EXPECT_EQ(e.m_strDescription, "PA");
    // The attribute value " 7th" gives 7: the leading space is skipped and parsing stops at the
    // suffix.
    EXPECT_EQ(e.m_nSeriesNumber, 7);
    EXPECT_EQ(e.m_strModality, "CR");
    EXPECT_EQ(e.m_strSeriesInstanceUID, "1.2.3.4");
    // A series records the key of its study in m_strAux3.
    EXPECT_EQ(e.m_strAux3, "SK1");

    const CQNDocument& d = OnlyDocument();
    EXPECT_EQ(d.m_strKey, "DK1");
    EXPECT_EQ(d.m_strSOPClassUID, "1.2.840.10008.5.1.4.1.1.1");
    EXPECT_EQ(d.m_nInstanceNumber, 3);
    EXPECT_EQ(d.m_strType, "DCM");
    EXPECT_EQ(d.m_strImageOrientation, "1\\0\\0\\0\\1\\0");
    EXPECT_EQ(d.m_strSOPInstanceUID, "1.2.3.4.5");
    EXPECT_EQ(d.m_strFilePath, "https://host/d/DK1.dcm");
    EXPECT_EQ(d.m_strColumns, "2048");
    EXPECT_EQ(d.m_strRows, "1024");
    EXPECT_EQ(d.m_strBitsAllocated, "16");
    EXPECT_EQ(d.m_strBitsStored, "12");
    EXPECT_EQ(d.m_strPhotometricCode, "0");
    EXPECT_EQ(d.m_strWindowCenter, "2000");
    EXPECT_EQ(d.m_strWindowWidth, "4000");
    EXPECT_EQ(d.m_strAux8, "11");
    EXPECT_EQ(d.m_strAux9, "12");
    // No attribute sets m_nAux, yet a document read from XML ends with 1; the unparsable document
    // at the end of the file shows the same.
    EXPECT_EQ(d.m_nAux, 1);
    EXPECT_EQ(d.m_strSeriesInstanceUID, "1.2.3.4") << "always the series' own UID";
    // The document's m_strAux3 holds its series number written out again ("7"), not the raw "
    // 7th".
    EXPECT_EQ(d.m_strAux3, "7");
    // The XML reader leaves m_strLabel empty.
    EXPECT_EQ(d.m_strLabel, "");

    ASSERT_EQ(s.m_Reports.size(), 1u);
    const CQNReport& r = s.m_Reports[0];
    EXPECT_EQ(r.m_strKey, "RK1");
    EXPECT_EQ(r.m_strAux2, "r2");
    EXPECT_EQ(r.m_strAux5, "r5");
    EXPECT_EQ(r.m_strAux8, "r8");
    EXPECT_EQ(r.m_strAux6, "r6");
    // A report records the key of its study in m_strAux9, as a series does in m_strAux3.
    EXPECT_EQ(r.m_strAux9, "SK1");
}

// One small answer per row, checked on the list it gives.
TEST_F(StudyListXml, SmallAnswers) {
    // A document whose wanted values come after forty other tag attributes and forty others.
    std::string crowded = "<L><P><S><SERIES><I";
    // Each pass adds one tag-style attribute and one other attribute: i=0 gives ` T70000010="v"
    // X0="w"` and i=39 gives ` T70000049="v" X39="w"`, so 80 attributes come before the wanted
    // ones.
    for (int i = 0; i < 40; ++i) {
        crowded += " T700000" + std::to_string(10 + i) + "=\"v\" X" + std::to_string(i) + "=\"w\"";
    }
    // T00080018 appears twice, so the test also checks that the first value ("late") is taken
    // after a long scan.
    crowded += R"( T00080018="late" T00200013="9" T00080018="later"/></SERIES></S></P></L>)";
    // Each row gives a label, an answer text and a check run on m_list after that text alone is
    // loaded. The pointer from crowded.c_str() stays valid because crowded outlives the loop.
    const struct {
        const char* what;
        const char* text;
        std::function<void(CPatientList&)> check;
    } rows[] = {
        {"keyless patient and study get generated keys", R"(<L><P><S/></P></L>)",
         [](CPatientList& list) {
             ASSERT_EQ(list.m_lstPatients.size(), 1u);
             const CQNPatient& p = list.m_lstPatients.front();
             EXPECT_TRUE(IsGeneratedKey(p.m_strKey));
             EXPECT_TRUE(IsGeneratedKey(p.m_Cases.at(0).m_strKey));
             // Two keys generated back to back, for the patient and then its case, still differ.
             EXPECT_NE(p.m_strKey, p.m_Cases.at(0).m_strKey);
             EXPECT_TRUE(IsGeneratedKey(p.m_Cases.at(0).m_Studies.at(0).m_strKey));
         }},
        {"doubled patient keys keep the first",
         R"(<L><P T90010201="k" T00100010="FIRST"><S T00711102="1"/></P>
               <P T90010201="K" T00100010="SECOND"><S T00711102="2"/></P></L>)",
         [](CPatientList& list) {
             // "k" and "K" match ignoring letter case, so the second patient is dropped together
             // with its study, which leaves one study.
             ASSERT_EQ(list.m_lstPatients.size(), 1u);
             EXPECT_EQ(list.m_lstPatients.front().m_strPatientName, "FIRST");
             EXPECT_EQ(list.CountStudies(), 1);
         }},
        {"doubled study keys keep the first",
         R"(<L><P T90010201="p"><S T00711102="s" T00081030="A"/><S T00711102="S" T00081030="B"/>
            </P></L>)",
         [](CPatientList& list) {
             EXPECT_EQ(list.CountStudies(), 1);
             EXPECT_EQ(list.FindStudy("s")->m_strDescription, "A");
         }},
        {"doubled series UIDs keep the first with its documents",
         R"(<L><P><S><SERIES T0020000E="1.2.a"><I T00080018="1"/></SERIES>
                  <SERIES T0020000E="1.2.A"><I T00080018="2"/><I T00080018="3"/></SERIES></S>
            </P></L>)",
         [](CPatientList& list) {
             // "1.2.A" repeats "1.2.a" ignoring letter case. The second series is dropped whole
             // and its two documents are not merged, so the kept series has one document.
             const CQNStudy* s = list.GetFirstStudy();
             ASSERT_EQ(s->m_Series.size(), 1u);
             EXPECT_EQ(s->m_Series[0].m_Documents.size(), 1u);
         }},
        {"a report before the series: both read",
         R"(<L><P><S T00711102="SK"><REPORT T90010001="R"/><SERIES T0020000E="1"/></S></P></L>)",
         [](CPatientList& list) {
             // A report may come before a series. Both are read and both record the study key
             // "SK".
             const CQNStudy* s = list.FindStudy("SK");
             ASSERT_EQ(s->m_Series.size(), 1u);
             ASSERT_EQ(s->m_Reports.size(), 1u);
             EXPECT_EQ(s->m_Reports[0].m_strAux9, "SK");
             EXPECT_EQ(s->m_Series[0].m_strAux3, "SK");
         }},
        {"series and reports need their names in upper case",
         R"(<L><P><S><series T0020000E="1"/><Report T90010001="R"/><OTHER/></S></P></L>)",
         [](CPatientList& list) {
             // The lower-case series, the mixed-case Report and OTHER are all skipped, so within a
             // study only SERIES and REPORT count.
             EXPECT_TRUE(list.GetFirstStudy()->m_Series.empty());
             EXPECT_TRUE(list.GetFirstStudy()->m_Reports.empty());
         }},
        {"names are compared without their namespace prefix",
         R"(<q:L xmlns:q="urn:x"><q:P><q:S><q:SERIES T0020000E="1"><q:I/></q:SERIES>
            <q:REPORT/></q:S></q:P></q:L>)",
         [](CPatientList& list) {
             ASSERT_EQ(list.GetDocuments().size(), 1u);
             EXPECT_EQ(list.GetFirstStudy()->m_Reports.size(), 1u);
         }},
        {"a series without UID gets one, and its documents carry it",
         R"(<L><P><S><SERIES><I/><I/></SERIES></S></P></L>)",
         [](CPatientList& list) {
             // A series without a UID gets a generated UID and a different generated key. Its
             // documents copy that UID and get generated keys and SOP instance UIDs of their own.
             const CQNSeries& e = list.GetFirstStudy()->m_Series.at(0);
             EXPECT_TRUE(IsGeneratedKey(e.m_strSeriesInstanceUID));
             EXPECT_TRUE(IsGeneratedKey(e.m_strKey));
             EXPECT_NE(e.m_strKey, e.m_strSeriesInstanceUID);
             for (const CQNDocument& d : e.m_Documents) {
                 EXPECT_EQ(d.m_strSeriesInstanceUID, e.m_strSeriesInstanceUID);
                 EXPECT_TRUE(IsGeneratedKey(d.m_strKey));
                 EXPECT_TRUE(IsGeneratedKey(d.m_strSOPInstanceUID));
             }
             EXPECT_NE(e.m_Documents.at(0).m_strKey, e.m_Documents.at(1).m_strKey);
         }},
        {"zero dates read as no date",
         R"(<L><P T00100030="0000-00-00"><S T00080020="0000-00-00" T00080022="0000-00-00">
            <SERIES T00080031="0000-00-00"/></S></P>
            <P T00100030="0000-00-00 "><S T00080020=" 0000-00-00"/></P></L>)",
         [](CPatientList& list) {
             // Only the exact value "0000-00-00" counts as no date, and only for the birth, study
             // and series dates. The copies padded with a space in the second patient are kept as
             // read.
             const CQNPatient& first = list.m_lstPatients.front();
             const CQNStudy& s = first.m_Cases.at(0).m_Studies.at(0);
             EXPECT_EQ(first.m_strBirthDate, "");
             EXPECT_EQ(s.m_strStudyDate, "");
             EXPECT_EQ(s.m_strAcquiredDate, "0000-00-00") << "only the study date is cleared";
             EXPECT_EQ(s.m_Series.at(0).m_strSeriesDate, "");
             const CQNPatient& second = list.m_lstPatients.back();
             EXPECT_EQ(second.m_strBirthDate, "0000-00-00 ");
             EXPECT_EQ(second.m_Cases.at(0).m_Studies.at(0).m_strStudyDate, " 0000-00-00");
         }},
        {"comments and text make no phantom objects",
         R"(<L><!-- patients follow -->text<P T90010201="P"><!-- c -->more<S T00711102="S">
            <SERIES T0020000E="1"><!-- d -->x<I T00080018="D"/><![CDATA[y]]></SERIES>
            </S></P><?pi data?></L>)",
         [](CPatientList& list) {
             // Comments, text, CDATA and the processing instruction create no patient, study or
             // document.
             ASSERT_EQ(list.m_lstPatients.size(), 1u);
             EXPECT_EQ(list.CountStudies(), 1);
             ASSERT_EQ(list.GetDocuments().size(), 1u);
             EXPECT_EQ(list.GetDocuments()[0]->m_strSOPInstanceUID, "D");
         }},
        {"a doubled attribute counts with its first value",
         R"(<L><P T90010201="A" T00100010="N1" T90010201="B" T00100010="N2">
            <S T00711102="s1" T00711102="s2"><SERIES T0020000E="1" T0020000E="2">
            <I T00080018="x" T00080018="y"/></SERIES><REPORT T90010001="r1" T90010001="r2"/>
            </S></P></L>)",
         [](CPatientList& list) {
             // Each doubled attribute, at every level, keeps its first value.
             const CQNPatient& p = list.m_lstPatients.front();
             EXPECT_EQ(p.m_strKey, "A");
             EXPECT_EQ(p.m_strPatientName, "N1");
             const CQNStudy& s = p.m_Cases.at(0).m_Studies.at(0);
             EXPECT_EQ(s.m_strKey, "s1");
             EXPECT_EQ(s.m_Series.at(0).m_strSeriesInstanceUID, "1");
             EXPECT_EQ(s.m_Series.at(0).m_Documents.at(0).m_strSOPInstanceUID, "x");
             EXPECT_EQ(s.m_Reports.at(0).m_strKey, "r1");
         }},
        {"attribute names match exactly",
         R"(<L><P><S><SERIES T0008103e="lower" t0008103E="t" T0008103E0="long" T0008103="short"
            q:T0008103E="prefixed" T0008103E ="spaced" T00200011="4"/></S></P></L>)",
         [](CPatientList& list) {
             // Names must match exactly in letter case, length and lack of a prefix. Only
             // `T0008103E ="spaced"` matches, because whitespace before '=' is allowed in XML.
             const CQNSeries& e = list.GetFirstStudy()->m_Series.at(0);
             EXPECT_EQ(e.m_strDescription, "spaced");
             EXPECT_EQ(e.m_nSeriesNumber, 4);
         }},
        {"values after many other attributes are found", crowded.c_str(),
         [](CPatientList& list) {
             const CQNDocument& d = *list.GetDocuments().at(0);
             EXPECT_EQ(d.m_strSOPInstanceUID, "late");
             EXPECT_EQ(d.m_nInstanceNumber, 9);
         }},
        {"an empty answer", R"(<L/>)",
         [](CPatientList& list) { EXPECT_TRUE(list.m_lstPatients.empty()); }},
        {"a patient without studies still gets its case", R"(<L><P T90010201="P"/></L>)",
         [](CPatientList& list) {
             // A study-less patient still gets its one case, which stays empty.
             ASSERT_EQ(list.m_lstPatients.size(), 1u);
             ASSERT_EQ(list.m_lstPatients.front().m_Cases.size(), 1u);
             EXPECT_TRUE(list.m_lstPatients.front().m_Cases[0].m_Studies.empty());
         }},
        {"text outside the DICOM character range stays as read",
         "<L><P T00100010=\"M\xC3\xBCLLER^J\xC3\x96RG\"/></L>",
         [](CPatientList& list) {
             // Multi-byte UTF-8 bytes pass into the name unchanged.
             EXPECT_EQ(list.m_lstPatients.front().m_strPatientName, "M\xC3\xBCLLER^J\xC3\x96RG");
         }},
    };
    // m_list is reused for every row, and each row checks counts from its own text alone. This
    // holds only if Load replaces whatever the previous row left.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Load(row.text);
        EXPECT_EQ(g_nPatientListSource, PatientListSource::StudyListXml);
        row.check(m_list);
    }
}

// Keys are chosen in this order: T00711101 as given, then T00080018, then the last '/'-separated
// name of T00041500, then a generated key. From the path, ".dcm", ".jpeg" and a bare trailing '.'
// are dropped, while ".5", ".hidden" and a dotted query part stay. A backslash path, a name right
// after a leading '/' and a path ending in '/' all give a generated key.
TEST_F(StudyListXml, DocumentKeysComeFromTheUIDOrThePath) {
    const struct {
        const char* attributes;
        const char* key; // null: a generated key
    } rows[] = {
        {R"(T00711101="K" T00080018="1.2.3" T00041500="a/b.dcm")", "K"},
        {R"(T00711101="../x\y" T00041500="a/b.dcm")", "../x\\y"}, // kept as it arrives
        {R"(T00080018="1.2.3" T00041500="a/b.dcm")", "1.2.3"},
        {R"(T00041500="studies/IMG001.dcm")", "IMG001"},
        {R"(T00041500="files/1.2.840.5")", "1.2.840.5"},
        {R"(T00041500="https://host/x/IMG_5.jpeg")", "IMG_5"},
        {R"(T00041500="https://host/get?id=7.dcm&amp;s=1")", "get?id=7.dcm&s=1"},
        {R"(T00041500="x/name.")", "name"},
        {R"(T00041500="x/.hidden")", ".hidden"},
        {R"(T00041500="x/../up")", "up"},
        {R"(T00041500="C:\data\IMG001.dcm")", nullptr},
        {R"(T00041500="/IMG001.dcm")", nullptr},
        {R"(T00041500="folder/")", nullptr},
        {"", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.attributes);
        // Each row becomes a one-document answer, for example `<L><P><S><SERIES><I
        // T00041500="x/name."/></SERIES></S></P></L>`.
        Load(std::string("<L><P><S><SERIES><I ") + row.attributes + "/></SERIES></S></P></L>");
        const CQNDocument& d = OnlyDocument();
        if (row.key) {
            EXPECT_EQ(d.m_strKey, row.key);
        } else {
            EXPECT_TRUE(IsGeneratedKey(d.m_strKey)) << d.m_strKey.str();
        }
        // Every row, generated keys included, leaves a non-empty SOP instance UID.
        EXPECT_FALSE(d.m_strSOPInstanceUID.IsEmpty());
    }
}

// Each text fails to read: empty, not XML, an unclosed P, and a missing </L>. The list is empty
// afterwards even though a patient was added first.
TEST_F(StudyListXml, TextThatIsNotXmlLeavesTheListEmpty) {
    for (const char* text : {"", "not xml", "<L><P T90010201=\"1\"></L>", "<L><P></P>"}) {
        SCOPED_TRACE(text);
        m_list.AddPatient(Patient("before"));
        // The source is reset before each load so that the check below shows Load set it again.
        g_nPatientListSource = PatientListSource::PatientSet;
        Load(text);
        EXPECT_TRUE(m_list.m_lstPatients.empty());
        EXPECT_EQ(g_nPatientListSource, PatientListSource::StudyListXml);
        // Nothing is posted for any of these texts, including the one whose P element opened with
        // a key.
        EXPECT_TRUE(m_window.received.empty());
    }
}

TEST_F(StudyListXml, KeylessPatientsOfOneMillisecondStayApart) {
    // With the clock standing still every key falls in the same millisecond.
    platform::ManualClock clock(1336138205123);
    platform::ScopedClockOverride use(clock);
    std::string text = "<L>";
    for (int i = 0; i < 1200; ++i) {
        text += "<P><S><SERIES><I/></SERIES></S></P>";
    }
    // 1200 patients each need five generated values: patient key, case key, study key, series UID
    // and document key.
    Load(text + "</L>");
    ASSERT_EQ(m_list.m_lstPatients.size(), 1200u);
    std::set<std::string> keys;
    for (const CQNPatient& p : m_list.m_lstPatients) {
        keys.insert(p.m_strKey.str());
        const CQNStudy& s = p.m_Cases.at(0).m_Studies.at(0);
        keys.insert(p.m_Cases[0].m_strKey.str());
        keys.insert(s.m_strKey.str());
        keys.insert(s.m_Series.at(0).m_strSeriesInstanceUID.str());
        keys.insert(s.m_Series.at(0).m_Documents.at(0).m_strKey.str());
    }
    // 1200 × 5 = 6000 distinct strings means no generated value repeats, either within a level or
    // across levels.
    EXPECT_EQ(keys.size(), 1200u * 5);
}

TEST_F(StudyListXml, EachStudyIsReportedWithItsPatientAsItIsRead) {
    Load(R"(<L><P T90010201="P1" T00100010="DOE^JOHN">
               <S T00711102="A"><SERIES T0020000E="1"><I/><I/></SERIES><REPORT T90010001="R"/></S>
               <S T00711102="a" T00081030="repeat"/>
               <S T00711102="B"/></P>
            <P T90010201="P2"><S T00711102="C"/></P></L>)");
    // The four studies are A, a, B and C. "a" repeats "A" ignoring letter case and is not kept,
    // yet it is still posted.
    ASSERT_EQ(m_window.received.size(), 4u) << "a dropped repeat is reported too";
    const char* studyKeys[] = {"A", "a", "B", "C"};
    const char* patientKeys[] = {"P1", "P1", "P1", "P2"};
    for (size_t i = 0; i < 4; ++i) {
        const platform::Message& m = m_window.received[i];
        EXPECT_EQ(m.id, kStudyMessage);
        // std::any_cast on a pointer gives nullptr when the payload holds another type, so the
        // ASSERT catches a wrong payload.
        const auto* note = std::any_cast<StudyNotification>(&m.payload);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(NotifiedPatient(i), note->patient.get());
        EXPECT_EQ(NotifiedStudy(i), note->study.get());
        EXPECT_EQ(NotifiedPatient(i)->m_strKey, patientKeys[i]);
        // The posted patient carries its attributes but no cases, while the posted study carries
        // its series, documents and reports.
        EXPECT_TRUE(NotifiedPatient(i)->m_Cases.empty()) << "the patient has no case yet";
        EXPECT_EQ(NotifiedStudy(i)->m_strKey, studyKeys[i]);
    }
    EXPECT_EQ(NotifiedPatient(0)->m_strPatientName, "DOE^JOHN");
    EXPECT_EQ(NotifiedStudy(0)->m_Series.at(0).m_Documents.size(), 2u);
    EXPECT_EQ(NotifiedStudy(0)->m_Reports.size(), 1u);
    EXPECT_EQ(NotifiedStudy(1)->m_strDescription, "repeat");
    // Only three studies stay in the list, because the posted repeat was dropped.
    EXPECT_EQ(m_list.CountStudies(), 3);
    // The notified objects are the receiver's own, not the list's.
    EXPECT_NE(NotifiedStudy(0), m_list.FindStudy("A"));
}

TEST_F(StudyListXml, NothingIsReportedToAWindowThatIsGoneOrWhenCancelled) {
    const char* text = R"(<L><P><S T00711102="A"/><S T00711102="B"/></P></L>)";
    // The event is created already set, so this load counts as cancelled from its start.
    platform::Event cancel(platform::Event::Mode::ManualReset, true);
    m_list.LoadFromXML(text, m_window.TargetRef(), kStudyMessage, &cancel);
    EXPECT_TRUE(m_window.received.empty());
    EXPECT_EQ(m_list.CountStudies(), 2) << "the text is still read to its end";

    // shortLived is destroyed at the end of the block, so gone refers to a recorder that no longer
    // exists.
    platform::MessageTargetRef gone;
    {
        Recorder shortLived;
        gone = shortLived.TargetRef();
    }
    m_list.LoadFromXML(text, gone, kStudyMessage, nullptr);
    // A default MessageTargetRef names no target at all.
    m_list.LoadFromXML(text, platform::MessageTargetRef(), kStudyMessage, nullptr);
    // Both loads must run through, and each leaves the two studies of the text.
    EXPECT_EQ(m_list.CountStudies(), 2);
}

TEST_F(StudyListXml, ARealisticAnswer) {
    // 3 patients, 5 studies, 10 series (one of presentation states), 50 documents.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STUDYLIST>\n";
    int study = 0, series = 0, document = 0;
    const int studiesOf[] = {2, 1, 2};
    for (int p = 1; p <= 3; ++p) {
        text += "<PATIENT T90010201=\"P" + std::to_string(p) + "\" T00100020=\"MRN" +
                std::to_string(p) + "\" T00100010=\"PATIENT^" + std::to_string(p) +
                "\" T00100040=\"O\" T00100030=\"19" + std::to_string(50 + p) + "-01-01\">\n";
        for (int s = 0; s < studiesOf[p - 1]; ++s) {
            ++study;
            text += " <STUDY T00711102=\"S" + std::to_string(study) +
                    "\" T0020000D=\"1.2.826.0.1." + std::to_string(study) +
                    "\" T00080020=\"2012-05-0" + std::to_string(study) +
                    " 00:00:00\" T90010301=\"10\" T00080060=\"CT\">\n";
            for (int e = 0; e < 2; ++e) {
                ++series;
                // Only the tenth series, the second one of S5, is given modality PR.
                const bool pr = series == 10;
                const std::string uid = "1.2.826.0.2." + std::to_string(series);
                text += "  <SERIES T90010401=\"E" + std::to_string(series) + "\" T00200011=\"" +
                        std::to_string(e + 1) + "\" T00080060=\"" + (pr ? "PR" : "CT") +
                        "\" T0020000E=\"" + uid + "\">\n";
                for (int d = 1; d <= 5; ++d) {
                    ++document;
                    // Document UIDs are the series UID plus ".d". For example, series 7 (the first
                    // series of S4, under P3) holds "1.2.826.0.2.7.3" as its third document.
                    text += "   <DOCUMENT T00711101=\"D" + std::to_string(document) +
                            "\" T00080018=\"" + uid + "." + std::to_string(d) + "\" T00200013=\"" +
                            std::to_string(d) + "\" T00080008=\"" + (pr ? "PR" : "DCM") +
                            "\" T00041500=\"https://cloud/d/D" + std::to_string(document) +
                            ".dcm\" T00280011=\"512\"/>\n";
                }
                text += "  </SERIES>\n";
            }
            text += " </STUDY>\n";
        }
        text += "</PATIENT>\n";
    }
    text += "</STUDYLIST>\n";

    Load(text);
    EXPECT_EQ(m_list.m_lstPatients.size(), 3u);
    EXPECT_EQ(m_list.CountStudies(), 5);
    const std::vector<CQNDocument*> documents = m_list.GetDocuments();
    ASSERT_EQ(documents.size(), 50u);
    for (size_t i = 0; i < documents.size(); ++i) {
        // GetDocuments walks patients, studies, series and documents in reading order, so the keys
        // come back as D1 to D50.
        EXPECT_EQ(documents[i]->m_strKey, "D" + std::to_string(i + 1));
    }
    EXPECT_EQ(m_window.received.size(), 5u);
    CQNStudy* last = m_list.FindStudy("S5");
    ASSERT_NE(last, nullptr);
    // S5 holds series 9 (CT, 5 documents) and series 10 (PR, 5 documents); only the CT five are
    // counted.
    EXPECT_EQ(last->CountDocuments(), 5) << "the presentation states are not counted";
    EXPECT_EQ(m_list.FindPatientOfStudy("S5")->m_strKey, "P3");
    EXPECT_EQ(m_list.FindSeriesOfDocument("1.2.826.0.2.7.3")->m_strKey, "E7");
    // Series 7 has series number 1, so its documents record "1" in m_strAux3.
    EXPECT_EQ(m_list.FindDocument("1.2.826.0.2.7.3")->m_strAux3, "1");
    // With no accession number the key is shown in angle brackets. The count 10 comes from
    // T90010301, and the midnight time is removed from the date, leaving a trailing space.
    EXPECT_EQ(last->GetSummaryText(), "Exam #<S5>; 10 images; 2012-05-05 ");
}

TEST_F(StudyListXml, EachLevelReadsATextOfItsOwnElement) {
    // An empty target and message id 0 mean the single-level loads below post nothing anywhere.
    const platform::MessageTargetRef none;
    CQNDocument document;
    // At document level the root element is the document itself. Its key comes from the SOP UID,
    // and a negative instance number is kept.
    document.LoadFromXML(R"(<DOC T00080018="1.2" T00200013="-4"/>)", none, 0, nullptr);
    EXPECT_EQ(document.m_strKey, "1.2");
    EXPECT_EQ(document.m_nInstanceNumber, -4);

    CQNSeries series;
    series.LoadFromXML(R"(<SERIES T0020000E="9" T00200011="3"><D/><D/></SERIES>)", none, 0,
                       nullptr);
    EXPECT_EQ(series.m_Documents.size(), 2u);
    // Documents read under a series record its series number "3".
    EXPECT_EQ(series.m_Documents[1].m_strAux3, "3");

    CQNReport report;
    report.LoadFromXML("<REPORT/>", none, 0, nullptr);
    // A report without T90010001 keeps an empty key, unlike the other levels.
    EXPECT_EQ(report.m_strKey, "") << "reports get no generated key";

    // With the children-only flag a study keeps its own attributes and gains the children.
    CQNStudy study = Study("OWN", "1.2.OWN");
    study.m_strDescription = "kept";
    study.AddSeries(Series("1"));
    // The trailing true reads only the children. Series "1" is already present and is skipped,
    // series "2" is added, and the report is added.
    study.LoadFromXML(R"(<S T00711102="NEW" T00081030="new"><SERIES T0020000E="1"/>
                         <SERIES T0020000E="2"/><REPORT T90010001="R"/></S>)",
                      none, 0, nullptr, true);
    EXPECT_EQ(study.m_strKey, "OWN");
    EXPECT_EQ(study.m_strDescription, "kept");
    EXPECT_EQ(study.m_Series.size(), 2u);
    // The added series records the study's own key "OWN", not the "NEW" from the text.
    EXPECT_EQ(study.m_Series[1].m_strAux3, "OWN");
    EXPECT_EQ(study.m_Reports.size(), 1u);

    Recorder window;
    CQNPatient patient;
    // Each of the two keyless studies gets its own generated key, so neither counts as a repeat.
    // Both are posted to the window under id 7.
    patient.LoadFromXML(R"(<P T90010201="PK"><S/><S/></P>)", window.TargetRef(), 7, nullptr);
    EXPECT_EQ(patient.m_strKey, "PK");
    ASSERT_EQ(patient.m_Cases.size(), 1u);
    EXPECT_EQ(patient.m_Cases[0].m_Studies.size(), 2u);
    EXPECT_EQ(window.received.size(), 2u);

    CQNDocument broken;
    // Text that does not parse still leaves the document with a generated key and m_nAux 1. This
    // differs from the list, which ends up empty.
    broken.LoadFromXML("<unclosed", none, 0, nullptr);
    EXPECT_TRUE(IsGeneratedKey(broken.m_strKey));
    EXPECT_EQ(broken.m_nAux, 1);
}

} // namespace
