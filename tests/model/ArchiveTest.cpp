// The archive form of the study tree, the patient list, the search criteria and NDK
// messages: golden bytes, round trips, schemas and versions, and hostile streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/CPatientList.h"
#include "model/CSearch.h"
#include "model/archive/CArchive.h"
#include "model/archive/ModelArchive.h"
#include "model/archive/NDKMessage.h"
#include "tests/model/CountingAllocation.h"
#include "tests/model/ModelTestSupport.h"

namespace {

using modeltest::SourceGuard;

// Serializes the object into a fresh archive through the free Serialize overload and returns the
// bytes written. The round-trip tests compare these strings byte for byte.
template <typename T> std::string Stored(T& object) {
    CArchive ar;
    Serialize(ar, object);
    return ar.Bytes();
}

// Messages serialize through their member function rather than the free overload, so they need an
// overload of their own. For a CNDKMessage argument this non-template overload is chosen over the
// template.
std::string Stored(CNDKMessage& message) {
    CArchive ar;
    message.Serialize(ar);
    return ar.Bytes();
}

// Lengths below 255 take one byte. From 255 to 65533 the length is a 0xFF marker followed by a
// little-endian 16-bit value: 300 is 0x012C, so it is written FF 2C 01. From 65534 upward it is
// FF, then FFFF, then a 32-bit value.
TEST(ArchiveTest, TextLengthPrefixes) {
    struct Case {
        std::size_t length;
        std::string prefix;
    };
    const Case cases[] = {
        {0, std::string("\x00", 1)},
        {254, "\xFE"},
        {255, std::string("\xFF\xFF\x00", 3)},
        {300, "\xFF\x2C\x01"},
        {65533, "\xFF\xFD\xFF"},
        {65534, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
    };
    for (const Case& c : cases) {
        CArchive ar;
        const std::string text(c.length, 'x');
        ar.WriteString(text);
        EXPECT_EQ(ar.Bytes(), c.prefix + text) << c.length;
        // The text must read back equal to what was written, and the reader must consume exactly
        // the prefix and the text, with nothing left over.
        CArchive back(ar.Bytes());
        EXPECT_EQ(back.ReadString().str(), text) << c.length;
        EXPECT_EQ(back.Remaining(), 0u);
    }
}

// Sets the document fields that the round trip checks. m_strSOPClassUID is also set, and
// TreeRoundTripsInItsStoredFields expects it to come back empty because the layout does not store
// it.
CQNDocument Document(const char* uid) {
    CQNDocument document;
    document.m_strKey = uid;
    document.m_strSOPInstanceUID = uid;
    document.m_nInstanceNumber = 3;
    document.m_strWindowCenter = "40";
    document.m_strWindowWidth = "400";
    document.m_nAux = 1;
    document.m_strSOPClassUID = "not stored";
    return document;
}

// Builds a patient with two cases. The first case holds one study, which has one series of two
// documents and one report; the second case is empty. Each field set to "not stored" is expected
// back empty.
CQNPatient TwoCasePatient() {
    CQNPatient patient;
    patient.m_strKey = "P1";
    patient.m_strPatientName = "DOE^JOHN";
    patient.m_strLastName = "not stored";
    CQNSeries series;
    series.m_strKey = "E1";
    series.m_nSeriesNumber = 5;
    series.m_strSeriesInstanceUID = "1.2.1";
    series.AddDocument(Document("1.2.1.1"));
    series.AddDocument(Document("1.2.1.2"));
    CQNReport report;
    report.m_strKey = "R1";
    report.m_strAux10 = "report text";
    CQNStudy study;
    study.m_strKey = "S1";
    study.m_strStudyInstanceUID = "1.2";
    study.m_strStudyID = "not stored";
    study.AddSeries(series);
    study.m_Reports.push_back(report);
    CQNCase first;
    first.m_strKey = "C1";
    first.m_strAux17 = "aux 17";
    first.AddStudy(study);
    CQNCase second;
    second.m_strKey = "C2";
    patient.AddCase(first);
    patient.AddCase(second);
    return patient;
}

TEST(ArchiveTest, TreeRoundTripsInItsStoredFields) {
    CQNPatient patient = TwoCasePatient();
    const std::string bytes = Stored(patient);
    CArchive ar(bytes);
    CQNPatient back;
    // Cleared before the read so that the comparison with patient.m_nType below depends on the
    // value read, not on a default.
    back.m_nType = 0;
    Serialize(ar, back);
    // Zero bytes remaining shows that the reader consumed everything the writer produced,
    // including the empty second case.
    EXPECT_EQ(ar.Remaining(), 0u);
    // Storing what was read must reproduce the original bytes, which shows that every stored field
    // survived the round trip. The checks after this one spot-check each level of the tree.
    EXPECT_EQ(Stored(back), bytes);
    EXPECT_EQ(back.m_nType, patient.m_nType);
    ASSERT_EQ(back.m_Cases.size(), 2u);
    const CQNStudy& study = back.m_Cases[0].m_Studies.at(0);
    EXPECT_STREQ(back.m_Cases[0].m_strAux17, "aux 17");
    EXPECT_STREQ(study.m_Reports.at(0).m_strAux10, "report text");
    ASSERT_EQ(study.m_Series.at(0).m_Documents.size(), 2u);
    const CQNDocument& document = study.m_Series[0].m_Documents[1];
    EXPECT_STREQ(document.m_strSOPInstanceUID, "1.2.1.2");
    EXPECT_STREQ(document.m_strWindowWidth, "400");
    EXPECT_EQ(study.m_Series[0].m_nSeriesNumber, 5);
    // Fields outside the layouts keep their defaults.
    EXPECT_TRUE(back.m_strLastName.IsEmpty());
    EXPECT_TRUE(study.m_strStudyID.IsEmpty());
    EXPECT_TRUE(document.m_strSOPClassUID.IsEmpty());
}

TEST(ArchiveTest, PatientListDropsARepeatedPatient) {
    SourceGuard source;
    CPatientList list;
    list.AddPatient(TwoCasePatient());
    CQNPatient other = TwoCasePatient();
    other.m_strKey = "P2";
    list.AddPatient(other);
    std::string bytes = Stored(list);
    // The second patient's key made the same as the first one's, ignoring case.
    const std::size_t at = bytes.find("\x02P2");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 3, "\x02p1");
    CArchive ar(bytes);
    CPatientList back;
    Serialize(ar, back);
    // Of two patients whose keys differ only in case, the read keeps one, and the survivor is the
    // first one read.
    ASSERT_EQ(back.m_lstPatients.size(), 1u);
    EXPECT_STREQ(back.m_lstPatients.front().m_strKey, "P1");
}

TEST(ArchiveTest, DocumentSchemaDecidesTheWindowValues) {
    CQNDocument document = Document("1.2.3");
    struct Case {
        unsigned schema; // kNoSchema: a direct call
        const char* center;
    };
    // With no schema set, or with schema 2, the read takes in the window values. With schema 1 it
    // skips them, so m_strWindowCenter stays empty. A schema set on the archive lasts for one read
    // only.
    for (const Case& c : {Case{CArchive::kNoSchema, "40"}, Case{2, "40"}, Case{1, ""}}) {
        CArchive ar(Stored(document));
        ar.SetObjectSchema(c.schema);
        CQNDocument back;
        Serialize(ar, back);
        EXPECT_STREQ(back.m_strWindowCenter, c.center) << c.schema;
        EXPECT_EQ(ar.GetObjectSchema(), CArchive::kNoSchema) << "asking clears the schema";
    }
    // Through the object layer: the class record, then the document.
    CArchive out;
    WriteObject(out, document);
    // The class record is a two-byte new-class tag, the two-byte schema 2, the two-byte name
    // length 11 and then the name: 17 bytes in all, ahead of the document's own fields.
    const std::string record("\xFF\xFF\x02\x00\x0B\x00"
                             "CQNDocument",
                             17);
    EXPECT_EQ(out.Bytes().substr(0, record.size()), record);
    CArchive in(out.Bytes());
    const std::unique_ptr<CQNDocument> back = ReadDocumentObject(in);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->m_strWindowWidth, "400");
    // A class that is not versionable refuses another schema.
    std::string schemaOne = out.Bytes();
    // Byte 2 is the low byte of the schema. Changing 2 to 1 makes the object layer throw, even
    // though a direct read with schema 1 was accepted in the loop above.
    schemaOne[2] = 1;
    CArchive refused(schemaOne);
    EXPECT_THROW(ReadDocumentObject(refused), CArchiveException);
}

// Sets the fields that the search tests check. It also sets m_strText1 and m_lstValues1, which the
// layout does not store.
CSearch FilledSearch() {
    CSearch search;
    search.m_strCriteria1 = "DOE";
    search.m_nParam9 = 9;
    search.m_lstValues3 = {"a", "b", "c"};
    search.m_strLocalFile = "/tmp/x.dcm";
    search.m_bFlag5 = true;
    search.m_nParam17 = 17;
    search.m_bFlag8 = false;
    search.m_strCallingAE = "ME";
    search.m_strCalledAE = "NODE";
    search.m_strHost = "10.0.0.1";
    search.m_nLocalPort = 11112;
    search.m_nPeerPort = 4242;
    search.m_strText1 = "not stored";
    search.m_lstValues1 = {"not stored"};
    return search;
}

TEST(ArchiveTest, SearchRoundTripsDirectlyAndThroughTheObjectLayer) {
    CSearch search = FilledSearch();
    const std::string bytes = Stored(search);
    // The direct form opens with the little-endian int32 4. OlderSearchVersions rewrites this same
    // value, just after the class record, to 1, 2 or 3.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\x00\x00\x00", 4));

    CSearch direct;
    // This value is set before the read and must survive it. That shows a read leaves fields
    // outside the layout untouched rather than resetting them.
    direct.m_strText1 = "reader's own";
    CArchive ar(bytes);
    Serialize(ar, direct);
    EXPECT_EQ(ar.Remaining(), 0u);
    EXPECT_STREQ(direct.m_strText1, "reader's own");
    EXPECT_TRUE(direct.m_lstValues1.empty());

    CArchive out;
    WriteObject(out, search);
    CArchive in(out.Bytes());
    // The object layer reads the class record and then the same fields as the direct read, and
    // must end exactly at the end of the stream.
    const std::unique_ptr<CSearch> layered = ReadSearchObject(in);
    ASSERT_NE(layered, nullptr);
    EXPECT_EQ(in.Remaining(), 0u);
    // Both read paths must give the same value for every stored field.
    for (const CSearch* back : {&direct, layered.get()}) {
        EXPECT_STREQ(back->m_strCriteria1, "DOE");
        EXPECT_EQ(back->m_nParam9, 9);
        EXPECT_EQ(back->m_lstValues3, search.m_lstValues3);
        EXPECT_STREQ(back->m_strLocalFile, "/tmp/x.dcm");
        EXPECT_TRUE(back->m_bFlag5);
        EXPECT_EQ(back->m_nParam17, 17);
        EXPECT_FALSE(back->m_bFlag8);
        EXPECT_STREQ(back->m_strCallingAE, "ME");
        EXPECT_STREQ(back->m_strCalledAE, "NODE");
        EXPECT_STREQ(back->m_strHost, "10.0.0.1");
        EXPECT_EQ(back->m_nLocalPort, 11112);
        EXPECT_EQ(back->m_nPeerPort, 4242);
    }
}

TEST(ArchiveTest, OlderSearchVersionsReadTheirGroupsOnly) {
    CSearch search = FilledSearch();
    CArchive out;
    WriteObject(out, search);
    // Offset 13 is the first byte after the class record, which is the low byte of the search's
    // version int32.
    const std::size_t versionAt = 2 + 2 + 2 + 7; // tag, schema, length, "CSearch"
    struct Case {
        char version;
        int param9;
        const char* criteria1;
        const char* localFile;
        int peerPort;
    };
    // Version 1 leaves m_nParam9 and m_strCriteria1 at their defaults, version 2 reads them, and
    // version 3 adds m_strLocalFile. In all three, m_nPeerPort stays at 104 rather than the 4242
    // that was written.
    const Case cases[] = {
        {1, 0, "", "", 104}, {2, 9, "DOE", "", 104}, {3, 9, "DOE", "/tmp/x.dcm", 104}};
    for (const Case& c : cases) {
        std::string bytes = out.Bytes();
        bytes[versionAt] = c.version;
        CArchive in(bytes);
        const std::unique_ptr<CSearch> back = ReadSearchObject(in);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->m_nParam9, c.param9) << int(c.version);
        EXPECT_STREQ(back->m_strCriteria1, c.criteria1) << int(c.version);
        EXPECT_STREQ(back->m_strLocalFile, c.localFile) << int(c.version);
        EXPECT_EQ(back->m_nPeerPort, c.peerPort) << int(c.version);
        // The reader stops after the groups its version contains, so the bytes of the later groups
        // stay in the archive.
        EXPECT_GT(in.Remaining(), 0u) << "later groups are left unread";
    }
}

// Five elements of different kinds: text, search criteria, a raw type 200 holding eight value
// bytes, a byte buffer, and a QNM record with a header, a number and a list.
CNDKMessage SampleMessage() {
    CNDKMessage message;
    message.m_nId = 7;
    CNDKMessageData text;
    text.m_nDataType = CNDKMessageData::kText;
    text.m_strValue = "abc";
    CNDKMessageData criteria;
    criteria.m_nDataType = CNDKMessageData::kSearch;
    criteria.Search().m_strCriteria1 = "DOE^JOHN";
    CNDKMessageData raw;
    raw.m_nDataType = 200;
    raw.m_value = {1, 2, 3, 4, 5, 6, 7, 8};
    CNDKMessageData buffer;
    buffer.m_nDataType = CNDKMessageData::kBuffer;
    buffer.m_buffer.m_data = {9, 8, 7};
    CNDKMessageData qnm;
    qnm.m_nDataType = CNDKMessageData::kQNM;
    qnm.DataQNM().m_strHeader = "head";
    qnm.DataQNM().m_nNumber5 = 5;
    qnm.DataQNM().m_arrList2 = {"x", "y"};
    message.m_arrElements = {text, criteria, raw, buffer, qnm};
    return message;
}

TEST(ArchiveTest, MessagesRoundTrip) {
    SourceGuard source;
    CNDKMessage message = SampleMessage();
    const std::string bytes = Stored(message);
    CArchive in(bytes);
    CNDKMessage back;
    // Set before the read, which must reset it to 0.
    back.m_nReadIndex = 3;
    back.Serialize(in);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(back.m_nId, 7);
    EXPECT_EQ(back.m_nReadIndex, 0);
    ASSERT_EQ(back.m_arrElements.size(), 5u);
    EXPECT_STREQ(back.m_arrElements[0].m_strValue, "abc");
    EXPECT_STREQ(back.m_arrElements[1].Search().m_strCriteria1, "DOE^JOHN");
    EXPECT_EQ(back.m_arrElements[2].m_nDataType, 200);
    EXPECT_EQ(back.m_arrElements[2].m_value, message.m_arrElements[2].m_value);
    EXPECT_EQ(back.m_arrElements[3].m_buffer.m_data, (std::vector<unsigned char>{9, 8, 7}));
    EXPECT_STREQ(back.m_arrElements[4].DataQNM().m_strHeader, "head");
    EXPECT_EQ(back.m_arrElements[4].DataQNM().m_nNumber5, 5);
    EXPECT_EQ(back.m_arrElements[4].DataQNM().m_arrList2,
              message.m_arrElements[4].DataQNM().m_arrList2);
    // Storing the message again must reproduce the stream, which shows no element changed its
    // stored form.
    EXPECT_EQ(Stored(back), bytes);

    // A type of 200 is its byte and eight value bytes; an empty buffer its zero length only.
    CArchive raw;
    message.m_arrElements[2].Serialize(raw);
    // The type byte 0xC8 is 200, and the eight value bytes follow it directly, with no length in
    // front.
    EXPECT_EQ(raw.Bytes(), std::string("\xC8\x01\x02\x03\x04\x05\x06\x07\x08", 9));
    CNDKMessageData empty;
    empty.m_nDataType = CNDKMessageData::kBuffer;
    CArchive zero;
    empty.Serialize(zero);
    // The type byte 0x0B is followed by a little-endian int32 length of 0 and no data.
    EXPECT_EQ(zero.Bytes(), std::string("\x0B\x00\x00\x00\x00", 5));
    CNDKMessageData filled = message.m_arrElements[3];
    CArchive zeroIn(zero.Bytes());
    // Reading an empty buffer into an element that already holds three bytes must clear those
    // bytes rather than keep them.
    filled.Serialize(zeroIn);
    EXPECT_TRUE(filled.m_buffer.m_data.empty());
    // A fresh element's value bytes are zero.
    EXPECT_EQ(CNDKMessageData().m_value, (std::array<unsigned char, 8>{}));
}

TEST(ArchiveTest, MessageOfAnotherSchemaKeepsItsElements) {
    SourceGuard source;
    CNDKMessage message = SampleMessage();
    std::string bytes = Stored(message);
    // A stored message starts with a new-class tag and schema 1, and byte 2 is the low byte of
    // that schema.
    ASSERT_EQ(bytes.substr(0, 4), std::string("\xFF\xFF\x01\x00", 4));
    bytes[2] = 2;
    CNDKMessage kept;
    kept.m_nId = 3;
    kept.m_arrElements.resize(1);
    CArchive in(bytes);
    // A message of schema 2 is read without an exception and without any change, so the preset id
    // 3 and the single element remain.
    kept.Serialize(in);
    EXPECT_EQ(kept.m_nId, 3);
    EXPECT_EQ(kept.m_arrElements.size(), 1u);
}

TEST(ArchiveTest, PatientListElementsDropRepeatedPatients) {
    SourceGuard source;
    CNDKMessage message;
    // Builds two patient-list elements, each holding a patient keyed P1 and a patient keyed P9.
    for (int list = 0; list < 2; ++list) {
        CNDKMessageData element;
        element.m_nDataType = CNDKMessageData::kPatientList;
        CQNPatient patient = TwoCasePatient();
        element.PatientList().AddPatient(patient);
        patient.m_strKey = "P9";
        element.PatientList().AddPatient(patient);
        message.m_arrElements.push_back(element);
    }
    std::string bytes = Stored(message);
    const std::size_t at = bytes.find("\x02P9");
    ASSERT_NE(at, std::string::npos);
    // Elements are stored in order, so find stops in the first list. That list now holds P1 and
    // p1, while the second still holds P1 and P9, which shows repeats are dropped within one list
    // but not across lists.
    bytes.replace(at, 3, "\x02p1"); // the first list repeats its first patient's key
    CNDKMessage back;
    CArchive in(bytes);
    back.Serialize(in);
    ASSERT_EQ(back.m_arrElements.size(), 2u);
    EXPECT_EQ(back.m_arrElements[0].PatientList().m_lstPatients.size(), 1u);
    EXPECT_EQ(back.m_arrElements[1].PatientList().m_lstPatients.size(), 2u);
}

TEST(ArchiveTest, HostileStreamsRaiseTheArchiveError) {
    SourceGuard source;
    CNDKMessage message = SampleMessage();
    const std::string bytes = Stored(message);
    // Every cut of a good stream.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        CArchive in(bytes.substr(0, length));
        CNDKMessage back;
        EXPECT_THROW(back.Serialize(in), CArchiveException) << length;
    }
    // Counts and lengths far beyond the bytes there are.
    const std::string header("\xFF\xFF\x01\x00\x0B\x00"
                             "CNDKMessage"
                             "\x07\x00\x00\x00",
                             21);
    // Each stream below claims more than it holds or begins with a tag that does not open a
    // CNDKMessage. The text case has three prefix bytes and then 0x7FFFFFFF, while the wide-text
    // case stops right after its marker.
    const std::string cases[] = {
        header + std::string("\xFF\xFF\xFF\x7F", 4),                     // element count
        header + std::string("\xFF\xFF\xFF\xFF", 4),                     // negative count
        header + std::string("\x01\x00\x00\x00\x0B\xFF\xFF\xFF\x7F", 9), // buffer length
        header + std::string("\x01\x00\x00\x00\x0A\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 12), // text
        header + std::string("\x01\x00\x00\x00\x0A\xFF\xFE\xFF", 8),                  // wide text
        header + std::string("\x01\x00\x00\x00\x0E\xFF\xFF\xFF\x7F", 9),      // patient count
        header + std::string("\x01\x00\x00\x00\x0C\x00\x00\x00\x00\x00", 10), // QNM cut
        std::string("\x01\x80", 2),                                           // unknown class
        std::string("\x05\x00", 2),                                           // object reference
        std::string("\xFF\xFF\x01\x00\x07\x00"
                    "CSearch",
                    13), // another class
    };
    for (const std::string& hostile : cases) {
        CArchive in(hostile);
        CNDKMessage back;
        EXPECT_THROW(back.Serialize(in), CArchiveException) << hostile.size();
        // A failed read leaves m_nId at 0, even in the cases where the header's id 7 could already
        // be read.
        EXPECT_EQ(back.m_nId, 0);
    }
    // A patient stream whose last four bytes give a count near the int32 maximum, with no bytes
    // behind it, must also throw.
    CArchive tree(std::string("\x01\x00\x00\x00\x00\xFF\xFF\xFF\x7F", 9));
    CQNPatient patient;
    EXPECT_THROW(Serialize(tree, patient), CArchiveException);
}

// The bytes of a little-endian int32.
std::string Int32(std::int32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // Converting to unsigned before the shift makes it well defined for negative values, so -1
        // gives four 0xFF bytes.
        bytes[i] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// A message of many small elements, or of one element holding many small parts, costs memory
// in proportion to its bytes (a patient list's repeated keys are found without a walk of the
// list for each), and elements that carry no list leave the list source alone.
TEST(ArchiveTest, MessageReadingCostStaysInProportionToItsBytes) {
    // The same CNDKMessage class record and id 7 used in the hostile cases. Each case appends its
    // own element count and elements.
    const std::string header = std::string("\xFF\xFF\x01\x00\x0B\x00"
                                           "CNDKMessage",
                                           17) +
                               Int32(7);
    std::string patients;
    {
        // One list of many patients with keys of their own, as its owner would store it.
        CNDKMessage message;
        message.m_arrElements.resize(1);
        CNDKMessageData& element = message.m_arrElements.front();
        element.m_nDataType = CNDKMessageData::kPatientList;
        // The keys "0" to "14999" are all different, so no patient is dropped and the single
        // element keeps all 15000 patients.
        for (int i = 0; i < 15000; ++i) {
            element.PatientList().m_lstPatients.emplace_back().m_strKey = std::to_string(i);
        }
        patients = Stored(message);
    }
    std::string criteria;
    {
        CNDKMessage message;
        message.m_arrElements.resize(1000);
        for (CNDKMessageData& element : message.m_arrElements) {
            element.m_nDataType = CNDKMessageData::kSearch;
        }
        criteria = Stored(message);
    }
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t elements;
        bool lists = false; // every list made resets the list source
    };
    // Joins count copies of part into one string.
    const auto repeat = [](const std::string& part, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            out += part;
        }
        return out;
    };
    // An empty text element is type 0x0A followed by a zero length byte. An empty patient list is
    // 0x0E followed by a zero int32 count. The QNM case is one element whose list holds 200000
    // empty texts, each a single zero length byte.
    const Case cases[] = {
        {"empty texts", header + Int32(100000) + repeat(std::string("\x0A\x00", 2), 100000),
         100000},
        {"empty patient lists",
         header + Int32(40000) + repeat(std::string("\x0E\x00\x00\x00\x00", 5), 40000), 40000,
         true},
        {"default search criteria", criteria, 1000},
        {"QNM list of empty texts",
         header + Int32(1) + "\x0C" + Int32(0) + std::string(1, '\0') + repeat(Int32(0), 5) +
             std::string(5, '\0') + Int32(200000) + std::string(200000, '\0') + Int32(0),
         1},
        {"patients", patients, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceGuard source;
        // Set to a known value so that the check below can tell whether reading elements without
        // lists changed the list source.
        g_nPatientListSource = PatientListSource::StudyListXml;
        CArchive in(c.bytes);
        CNDKMessage back;
        // The peak is reset to the bytes live now, so held is the most extra memory alive at any
        // one moment of the read, not the total ever allocated.
        const std::size_t before = alloccount::LiveBytes();
        alloccount::ResetPeak();
        ASSERT_NO_THROW(back.Serialize(in));
        const std::size_t held = alloccount::PeakBytes() - before;
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(back.m_arrElements.size(), c.elements);
        // An element of two bytes is held in about a hundred; a text read in about thirty.
        EXPECT_LT(held, 128 * c.bytes.size()) << held << " bytes held for " << c.bytes.size();
        // Only the cases that build lists may reset the source.
        if (!c.lists) {
            EXPECT_EQ(g_nPatientListSource.load(), PatientListSource::StudyListXml);
        }
    }
}

} // namespace
