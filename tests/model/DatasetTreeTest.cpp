// The study tree read from DICOM datasets: the attribute readers as tables over datasets
// built here, the date, time and name forms, and real files of pydicom's test data.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "model/CQNPatient.h"
#include "model/dicom/DatasetTree.h"
#include "tests/common/TestEnvironment.h"

namespace {

// One tag and the text that goes into it unchanged through putAndInsertString; every dataset in
// these tests is built from a list of these.
struct Attribute {
    DcmTagKey tag;
    const char* value;
};

// Inserts the attributes in list order into a dataset returned by value. A failed insert is
// recorded as a test failure, but the loop goes on, so the row still runs on a dataset that lacks
// that tag.
DcmDataset Dataset(const std::vector<Attribute>& attributes) {
    DcmDataset dataset;
    for (const Attribute& attribute : attributes) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros may only be used in functions
        // returning void.
        EXPECT_TRUE(dataset.putAndInsertString(attribute.tag, attribute.value).good());
    }
    return dataset;
}

// Builds the dataset, wraps it in a reader and calls the chosen no-argument member through the
// member pointer. The reader holds the address of the local dataset, so both must live in the same
// scope.
CString Read(const std::vector<Attribute>& attributes, CString (DicomAttributeReader::*reader)()) {
    DcmDataset dataset = Dataset(attributes);
    DicomAttributeReader attributeReader(&dataset);
    return (attributeReader.*reader)();
}

// One table row: a label for failure output, the attributes to insert, the reader member to call
// and the text it must return.
struct TextCase {
    const char* name;
    std::vector<Attribute> attributes;
    CString (DicomAttributeReader::*reader)();
    const char* expected;
};

// Each row below runs alone on a fresh dataset, so a row shows only what one reader makes of the
// attributes it lists. For example, " m" reads as "M", and both "X" and an absent sex read as "O".
// "DOE^JOHN^A" becomes "DOE, JOHN A", with the family name before the comma and the other parts
// joined by blanks. "^^^" gives an empty string, while an absent name gives ", ".
TEST(DatasetTreeTest, TextReadersFollowTheirTables) {
    // Fallback order is shown by the date rows. A StudyTime of "090000.000" makes GetStudyDateTime
    // take the acquisition date and time, even though StudyDate is set. With "143015.123", the
    // study's own values win, and the fraction is dropped. A SeriesTime with no SeriesDate gives
    // the 1800-01-01 date with that time, not the acquisition date. For the presentation-state SOP
    // class, the creation date and time win over ContentDate.
    const TextCase cases[] = {
        {"sex f", {{DCM_PatientSex, "f"}}, &DicomAttributeReader::GetPatientSex, "F"},
        {"sex m", {{DCM_PatientSex, " m"}}, &DicomAttributeReader::GetPatientSex, "M"},
        {"sex X", {{DCM_PatientSex, "X"}}, &DicomAttributeReader::GetPatientSex, "O"},
        {"sex absent", {}, &DicomAttributeReader::GetPatientSex, "O"},
        {"name carets",
         {{DCM_PatientName, "DOE^JOHN^A"}},
         &DicomAttributeReader::GetPersonName,
         "DOE, JOHN A"},
        {"name comma",
         {{DCM_PatientName, "SMITH, ANNA"}},
         &DicomAttributeReader::GetPersonName,
         "SMITH, ANNA"},
        {"name blank",
         {{DCM_PatientName, "JOHN DOE"}},
         &DicomAttributeReader::GetPersonName,
         "JOHN, DOE"},
        {"name word", {{DCM_PatientName, "DOE"}}, &DicomAttributeReader::GetPersonName, "DOE, "},
        {"name separators", {{DCM_PatientName, "^^^"}}, &DicomAttributeReader::GetPersonName, ""},
        {"name absent", {}, &DicomAttributeReader::GetPersonName, ", "},
        {"name six parts",
         {{DCM_PatientName, "A^B^C^D^E^F"}},
         &DicomAttributeReader::GetPersonName,
         "A, B C D E F"},
        {"modality rg", {{DCM_Modality, "rg"}}, &DicomAttributeReader::GetModalityCode, "3"},
        {"modality CR", {{DCM_Modality, "CR"}}, &DicomAttributeReader::GetModalityCode, "3"},
        {"modality as", {{DCM_Modality, "as"}}, &DicomAttributeReader::GetModalityCode, "6"},
        {"modality OT", {{DCM_Modality, "OT"}}, &DicomAttributeReader::GetModalityCode, "7"},
        {"modality absent code", {}, &DicomAttributeReader::GetModalityCode, "7"},
        {"modality absent", {}, &DicomAttributeReader::GetModality, "UNKNOWN"},
        {"modality kept", {{DCM_Modality, "rg"}}, &DicomAttributeReader::GetModality, "rg"},
        {"type pr", {{DCM_Modality, "pr"}}, &DicomAttributeReader::GetDocumentType, "pr"},
        {"type KO", {{DCM_Modality, "KO"}}, &DicomAttributeReader::GetDocumentType, "KO"},
        {"type rg", {{DCM_Modality, "rg"}}, &DicomAttributeReader::GetDocumentType, "DCM"},
        {"description",
         {{DCM_StudyDescription, "HEAD"}, {DCM_PatientComments, "note"}},
         &DicomAttributeReader::GetDescriptionOrComments,
         "HEAD"},
        {"comments",
         {{DCM_PatientComments, " note "}},
         &DicomAttributeReader::GetDescriptionOrComments,
         "note"},
        {"processing first",
         {{DCM_AcquisitionDeviceProcessingDescription, "PROC"},
          {DCM_ImageType, "ORIGINAL\\PRIMARY"}},
         &DicomAttributeReader::GetImageComments,
         "PROC"},
        {"image type first value",
         {{DCM_ImageType, "ORIGINAL\\PRIMARY"}},
         &DicomAttributeReader::GetImageComments,
         "ORIGINAL"},
        {"image comments",
         {{DCM_ImageComments, "tilted"}},
         &DicomAttributeReader::GetImageComments,
         "tilted"},
        {"pixel spacing first",
         {{DCM_PixelSpacing, "0.5\\0.6"}},
         &DicomAttributeReader::GetPixelSpacing,
         "0.5"},
        {"birth date slashes",
         {{DCM_PatientBirthDate, "03/21/1960"}},
         &DicomAttributeReader::GetBirthDate,
         "1960-03-21"},
        {"birth date absent", {}, &DicomAttributeReader::GetBirthDate, "1800-01-01"},
        {"study time placeholder",
         {{DCM_StudyDate, "20100507"},
          {DCM_StudyTime, "090000.000"},
          {DCM_AcquisitionDate, "20100508"},
          {DCM_AcquisitionTime, "101112"}},
         &DicomAttributeReader::GetStudyDateTime,
         "2010-05-08 10:11:12"},
        {"study date missing",
         {{DCM_AcquisitionDate, "20100508"}, {DCM_AcquisitionTime, "101112"}},
         &DicomAttributeReader::GetStudyDateTime,
         "2010-05-08 10:11:12"},
        {"study date and time",
         {{DCM_StudyDate, "20100507"},
          {DCM_StudyTime, "143015.123"},
          {DCM_AcquisitionDate, "20100508"},
          {DCM_AcquisitionTime, "101112"}},
         &DicomAttributeReader::GetStudyDateTime,
         "2010-05-07 14:30:15"},
        {"study nothing", {}, &DicomAttributeReader::GetStudyDateTime, "1800-01-01 00:00:00"},
        {"series from acquisition",
         {{DCM_AcquisitionDate, "20100507"}},
         &DicomAttributeReader::GetSeriesDateTime,
         "2010-05-07 00:00:00"},
        {"series own time",
         {{DCM_SeriesTime, "1430"}, {DCM_AcquisitionDate, "20100507"}},
         &DicomAttributeReader::GetSeriesDateTime,
         "1800-01-01 14:30:00"},
        {"content of a presentation state",
         {{DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.11.1"},
          {DCM_PresentationCreationDate, "20200102"},
          {DCM_PresentationCreationTime, "030405"},
          {DCM_ContentDate, "20100507"}},
         &DicomAttributeReader::GetContentDateTime,
         "2020-01-02 03:04:05"},
        {"content from acquisition",
         {{DCM_AcquisitionDate, "20100507"}, {DCM_AcquisitionTime, "0102"}},
         &DicomAttributeReader::GetContentDateTime,
         "2010-05-07 01:02:00"},
        {"content own",
         {{DCM_ContentDate, "20100507"}, {DCM_AcquisitionDate, "20110101"}},
         &DicomAttributeReader::GetContentDateTime,
         "2010-05-07 00:00:00"},
    };
    // Every row is checked even after a failure; the streamed name tells which row broke.
    // GetString reads the temporary CString before the full expression ends.
    for (const TextCase& c : cases) {
        EXPECT_STREQ(Read(c.attributes, c.reader).GetString(), c.expected) << c.name;
    }
}

// Photometric rows: MONOCHROME1 with 12 bits stored gives 4095, which is (1 << 12) - 1. The
// lowercase "monochrome1" with 65535 bits gives -1. MONOCHROME2 gives 0, YBR_FULL_422 gives -9 and
// "palette color" gives -3. An unlisted or absent value gives -9999. A window center of
// "40.7\\400" reads as 40, taking the first value without its fraction. An absent width reads 0,
// and " 17" reads 17 despite the blank.
TEST(DatasetTreeTest, NumberReadersFollowTheirTables) {
    // Same shape as TextCase, for readers that return int.
    struct NumberCase {
        const char* name;
        std::vector<Attribute> attributes;
        int (DicomAttributeReader::*reader)();
        int expected;
    };
    const NumberCase cases[] = {
        {"monochrome1 12 bits",
         {{DCM_PhotometricInterpretation, "MONOCHROME1"}, {DCM_BitsStored, "12"}},
         &DicomAttributeReader::GetPhotometricCode,
         4095},
        {"monochrome1 huge bits",
         {{DCM_PhotometricInterpretation, "monochrome1"}, {DCM_BitsStored, "65535"}},
         &DicomAttributeReader::GetPhotometricCode,
         -1},
        {"monochrome2",
         {{DCM_PhotometricInterpretation, "MONOCHROME2"}},
         &DicomAttributeReader::GetPhotometricCode,
         0},
        {"ybr 422",
         {{DCM_PhotometricInterpretation, "YBR_FULL_422"}},
         &DicomAttributeReader::GetPhotometricCode,
         -9},
        {"palette",
         {{DCM_PhotometricInterpretation, "palette color"}},
         &DicomAttributeReader::GetPhotometricCode,
         -3},
        {"photometric unknown",
         {{DCM_PhotometricInterpretation, "YBR_ICT"}},
         &DicomAttributeReader::GetPhotometricCode,
         -9999},
        {"photometric absent", {}, &DicomAttributeReader::GetPhotometricCode, -9999},
        {"window center",
         {{DCM_WindowCenter, "40.7\\400"}},
         &DicomAttributeReader::GetWindowCenter,
         40},
        {"window width absent", {}, &DicomAttributeReader::GetWindowWidth, 0},
        {"instance", {{DCM_InstanceNumber, " 17"}}, &DicomAttributeReader::GetInstanceNumber, 17},
    };
    // A new dataset and reader for each row, so no state carries over between rows.
    for (const NumberCase& c : cases) {
        DcmDataset dataset = Dataset(c.attributes);
        DicomAttributeReader reader(&dataset);
        EXPECT_EQ((reader.*c.reader)(), c.expected) << c.name;
    }
}

// FormatDicomDate gives "1800-01-01" for an empty, year-only or year-month input. It gives "" for
// a month of 13, a year of 1700 or a day of 32, so a bad date differs from a missing one.
// Separated forms keep their digits unpadded: "5/7/2010" becomes "2010-5-7". FormatDicomTime takes
// four or six digits with an optional fraction, turns other lengths into "00:00:00" and turns an
// out-of-range hour, minute or second into "". NormalizeDicomDate turns slashed or MMDDYYYY input
// into YYYYMMDD, gives "1800-01-01" for "0321" and passes other shapes through.
TEST(DatasetTreeTest, DateTimeAndNameFormsFollowTheirTables) {
    struct FormCase {
        // A plain function pointer, so the three free functions can share one table.
        CString (*form)(const CString&);
        const char* input;
        const char* expected;
    };
    const FormCase cases[] = {
        {FormatDicomDate, "", "1800-01-01"},
        {FormatDicomDate, "1960", "1800-01-01"},
        {FormatDicomDate, "20100507", "2010-05-07"},
        {FormatDicomDate, "5/7/2010", "2010-5-7"},
        {FormatDicomDate, "2010/5/7", "2010-5-7"},
        {FormatDicomDate, "2010.05.07", "2010-05-07"},
        {FormatDicomDate, "2010/05", "1800-01-01"},
        {FormatDicomDate, "20101307", ""},
        {FormatDicomDate, "17000507", ""},
        {FormatDicomDate, "20100532", ""},
        {FormatDicomDate, "1960-03-21", "1960-3--21"},
        {FormatDicomTime, "", "00:00:00"},
        {FormatDicomTime, "1430", "14:30:00"},
        {FormatDicomTime, "143015", "14:30:15"},
        {FormatDicomTime, "143015.123", "14:30:15"},
        {FormatDicomTime, "1430.5", "00:00:00"},
        {FormatDicomTime, "14301", "00:00:00"},
        {FormatDicomTime, "2500", ""},
        {FormatDicomTime, "146100", ""},
        {FormatDicomTime, "143061", ""},
        {NormalizeDicomDate, "03/21/1960", "19600321"},
        {NormalizeDicomDate, "03211960", "19600321"},
        {NormalizeDicomDate, "19600321", "19600321"},
        {NormalizeDicomDate, "1960-03-21", "1960-03-21"},
        {NormalizeDicomDate, "0321", "1800-01-01"},
        {NormalizeDicomDate, "03/211960", "03/211960"},
    };
    // The rows have no label, so the input itself is streamed to name a failing row.
    for (const FormCase& c : cases) {
        EXPECT_STREQ(c.form(c.input).GetString(), c.expected) << c.input;
    }

    // A raw name and its five expected parts, in the order family, given, middle, prefix, suffix.
    struct NameCase {
        const char* name;
        std::vector<const char*> parts;
    };
    // "^JOHN" puts JOHN into family, and six components leave all five parts empty. The same
    // six-part input still gave "A, B C D E F" from GetPersonName in the first table.
    const NameCase names[] = {
        {"DOE^JOHN^A^DR^JR", {"DOE", "JOHN", "A", "DR", "JR"}},
        {"^JOHN", {"JOHN", "", "", "", ""}},
        {"A^B^C^D^E^F", {"", "", "", "", ""}},
        {"", {"", "", "", "", ""}},
    };
    for (const NameCase& c : names) {
        const PersonNameParts parts = SplitPersonName(c.name);
        // Each part is turned into std::string, so a failed vector comparison prints readable
        // values.
        const std::vector<std::string> got = {parts.family.str(), parts.given.str(),
                                              parts.middle.str(), parts.prefix.str(),
                                              parts.suffix.str()};
        // The expected vector is built from the row's const char* parts so that both sides have
        // the same type.
        EXPECT_EQ(got, std::vector<std::string>(c.parts.begin(), c.parts.end())) << c.name;
    }
}

// A null dataset makes LoadFromDCM return false with no case added. A reader on nullptr still
// answers with its defaults: "UNKNOWN" for the modality and 0 for an integer tag.
TEST(DatasetTreeTest, NullDatasetFailsAndReadsNothing) {
    CQNPatient patient;
    EXPECT_FALSE(LoadFromDCM(patient, nullptr));
    EXPECT_TRUE(patient.m_Cases.empty());
    DicomAttributeReader reader(nullptr);
    EXPECT_STREQ(reader.GetModality().GetString(), "UNKNOWN");
    EXPECT_EQ(reader.GetInteger(DCM_Rows), 0u);
}

// One dataset yields exactly one case, one study, one series and one document under the patient;
// each ASSERT_EQ on a size stops the test before indexing an empty list.
TEST(DatasetTreeTest, PatientBuildsTheWholeChain) {
    DcmDataset dataset = Dataset({{DCM_PatientName, "DOE^JOHN"},
                                  {DCM_PatientSex, "f"},
                                  {DCM_PatientBirthDate, "03/21/1960"},
                                  {DCM_Modality, "pr"},
                                  {DCM_ProtocolName, "ABCDEFGHIJKLMNOPQRSTUVWXY"},
                                  {DCM_StudyInstanceUID, "1.2.3"},
                                  {DCM_SeriesInstanceUID, "1.2.3.4"},
                                  {DCM_SOPInstanceUID, "1.2.3.4.5"},
                                  {DCM_Rows, "512"}});
    CQNPatient patient;
    ASSERT_TRUE(LoadFromDCM(patient, &dataset));
    EXPECT_STREQ(patient.m_strPatientName, "DOE, JOHN");
    EXPECT_STREQ(patient.m_strSex, "F");
    // The raw sex "f" is kept in m_strDicomSex, while m_strSex holds the mapped "F".
    EXPECT_STREQ(patient.m_strDicomSex, "f");
    EXPECT_STREQ(patient.m_strBirthDate, "1960-03-21");
    // The birth date is kept in two forms: formatted with dashes, and normalised to YYYYMMDD from
    // the slashed input.
    EXPECT_STREQ(patient.m_strDicomBirthDate, "19600321");
    EXPECT_STREQ(patient.m_strLastName, "DOE");
    EXPECT_STREQ(patient.m_strFirstName, "JOHN");
    ASSERT_EQ(patient.m_Cases.size(), 1u);
    const CQNCase& patientCase = patient.m_Cases[0];
    // The generated case key is 14 characters long, and the patient keeps the same key in
    // m_strGeneratedCaseKey.
    EXPECT_EQ(patientCase.m_strKey.GetLength(), 14);
    EXPECT_STREQ(patientCase.m_strKey, patient.m_strGeneratedCaseKey);
    ASSERT_EQ(patientCase.m_Studies.size(), 1u);
    const CQNStudy& study = patientCase.m_Studies[0];
    EXPECT_STREQ(study.m_strStudyInstanceUID, "1.2.3");
    EXPECT_STREQ(study.m_strModality, "pr");
    // "pr" maps to modality code 7, the same code as "OT" and an absent modality in the text
    // table.
    EXPECT_STREQ(study.m_strModalityCode, "7");
    EXPECT_STREQ(study.m_strImportSource, "Nortavisk DICOM Import");
    ASSERT_EQ(study.m_Series.size(), 1u);
    const CQNSeries& series = study.m_Series[0];
    // The 25-letter protocol name is cut to its first 20 letters.
    EXPECT_STREQ(series.m_strProtocolName, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_STREQ(series.m_strModality, "pr");
    EXPECT_EQ(series.m_nSeriesNumber, 0);
    ASSERT_EQ(series.m_Documents.size(), 1u);
    const CQNDocument& document = series.m_Documents[0];
    EXPECT_STREQ(document.m_strType, "pr");
    EXPECT_STREQ(document.m_strRows, "512");
    // Absent numeric attributes reach the document as text: columns as "0" and the photometric
    // code as "-9999".
    EXPECT_STREQ(document.m_strColumns, "0");
    EXPECT_STREQ(document.m_strPhotometricCode, "-9999");
    EXPECT_STREQ(document.m_strSOPInstanceUID, "1.2.3.4.5");
    // The document key is still empty after a load from a dataset alone.
    EXPECT_TRUE(document.m_strKey.IsEmpty());
    EXPECT_EQ(study.CountDocuments(), 1);

    // An absent sex stays "O" in both forms; a second load draws another case key.
    DcmDataset bare;
    CQNPatient other;
    // An empty dataset still loads successfully, unlike a null one.
    ASSERT_TRUE(LoadFromDCM(other, &bare));
    EXPECT_STREQ(other.m_strDicomSex, "O");
    EXPECT_STREQ(other.m_strDicomBirthDate, "1800-01-01");
    CQNPatient again;
    ASSERT_TRUE(LoadFromDCM(again, &bare));
    // Two loads of identical empty datasets get different case keys, so the key does not come from
    // the dataset's contents alone.
    EXPECT_STRNE(again.m_strGeneratedCaseKey, other.m_strGeneratedCaseKey);
}

// A study description of 70 * 1024 = 71680 characters is stored by DCMTK without error, yet the
// reader returns it as empty, the same as an absent value.
TEST(DatasetTreeTest, HostileLengthReadsAsAbsent) {
    DcmDataset dataset;
    ASSERT_TRUE(
        dataset.putAndInsertString(DCM_StudyDescription, std::string(70 * 1024, 'A').c_str())
            .good());
    DicomAttributeReader reader(&dataset);
    EXPECT_TRUE(reader.GetStudyDescription().IsEmpty());
}

// pydicom's CT_small.dcm read through the whole chain: the caret name is formatted with a comma,
// and the first value of ImageType becomes the document comments. The study, series and document
// dates come from different attributes, so they differ.
TEST(DatasetTreeTest, RealFilesLoad) {
    DcmFileFormat file;
    // ASSERT stops the test if the test-data file cannot be loaded, instead of checking a patient
    // that was never filled.
    ASSERT_TRUE(file.loadFile(testenv::PydicomFile("CT_small.dcm").c_str()).good());
    CQNPatient patient;
    ASSERT_TRUE(LoadFromDCM(patient, file.getDataset()));
    EXPECT_STREQ(patient.m_strPatientName, "CompressedSamples, CT1");
    EXPECT_STREQ(patient.m_strPatientID, "1CT1");
    EXPECT_STREQ(patient.m_strSex, "O");
    const CQNStudy* study = patient.GetFirstStudy();
    ASSERT_NE(study, nullptr);
    EXPECT_STREQ(study->m_strStudyDate, "2004-01-19 07:27:30");
    EXPECT_STREQ(study->m_strModalityCode, "2");
    EXPECT_STREQ(study->m_strDescription, "e+1");
    const CQNSeries* series = patient.GetFirstSeries();
    ASSERT_NE(series, nullptr);
    EXPECT_STREQ(series->m_strSeriesDate, "1997-04-30 11:27:49");
    // at(0) throws if the series has no document, rather than reading out of bounds.
    const CQNDocument& document = series->m_Documents.at(0);
    EXPECT_STREQ(document.m_strRows, "128");
    EXPECT_STREQ(document.m_strPhotometricCode, "0");
    EXPECT_STREQ(document.m_strBitsStored, "16");
    EXPECT_STREQ(document.m_strPixelSpacing, "0.661468");
    EXPECT_STREQ(document.m_strComments, "ORIGINAL");
    EXPECT_STREQ(document.m_strDateTime, "1997-04-30 11:30:08");

    // Names reach the tree in UTF-8 from the file's character set.
    struct Charset {
        // The file name under pydicom's charset folder and the raw patient name expected from it,
        // as UTF-8 bytes.
        const char* file;
        const char* dicomName;
    };
    // Each escaped literal is split before letters that are hex digits, because a \x escape would
    // otherwise absorb them.
    const Charset charsets[] = {{"chrGerm.dcm", "\xC3\x84neas^R\xC3\xBC"
                                                "diger"},
                                {"chrRuss.dcm", "\xD0\x9B\xD1\x8E\xD0\xBA"
                                                "ce\xD0\xBC\xD0\xB1"
                                                "yp\xD0\xB3"}};
    for (const Charset& c : charsets) {
        DcmFileFormat coded;
        ASSERT_TRUE(
            coded.loadFile(testenv::PydicomFile(std::string("../charset_files/") + c.file).c_str())
                .good())
            << c.file;
        CQNPatient named;
        ASSERT_TRUE(LoadFromDCM(named, coded.getDataset()));
        // Compares the raw-form name, m_strDicomPatientName, rather than the comma-formatted one.
        EXPECT_STREQ(named.m_strDicomPatientName, c.dicomName) << c.file;
    }
}

} // namespace
