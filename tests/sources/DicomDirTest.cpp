/*
 * Tests the DICOMDIR reader by loading into the fixture's patient list and checking the tree it
 * builds, the file paths it gives and the study messages it posts to the fixture's window.
 * DicomDir wraps LoadDicomDir and counts or lists what arrived; its tests read real DICOMDIRs.
 * BuiltDicomDir writes its own DICOMDIR through dcmtk, with two patients sharing an ID, a study
 * without a UID, a lower-case "pr" series and file IDs that try to leave the folder. PatchOffset
 * rewrites directory offsets in those written bytes so records point back at each other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcdirrec.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvrlo.h>

#include "sources/dicom/DicomDirReader.h"
#include "tests/common/TestEnvironment.h"
#include "tests/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

class DicomDir : public ListReaderTest {
protected:
    bool Load(const std::string& path) {
        // Every load goes into the same m_list and posts kStudyMessage to m_window, both members
        // taken from ListReaderTest.
        return LoadDicomDir(path, &m_list, m_window.TargetRef(), kStudyMessage, nullptr);
    }

    struct Counts {
        size_t patients = 0, studies = 0, series = 0, documents = 0;
    };
    // Patients, studies and series are counted by walking the tree; documents come from
    // GetDocuments, so that count is whatever the list reports.
    Counts Count() {
        Counts counts;
        for (CQNPatient& patient : m_list.m_lstPatients) {
            ++counts.patients;
            for (CQNCase& patientCase : patient.m_Cases) {
                for (CQNStudy& study : patientCase.m_Studies) {
                    ++counts.studies;
                    counts.series += study.m_Series.size();
                }
            }
        }
        counts.documents = m_list.GetDocuments().size();
        return counts;
    }

    // The study keys of the list in order, and those the messages carried.
    std::vector<CString> ListedStudyKeys() {
        std::vector<CString> keys;
        for (CQNPatient& patient : m_list.m_lstPatients) {
            for (CQNCase& patientCase : patient.m_Cases) {
                for (CQNStudy& study : patientCase.m_Studies) {
                    keys.push_back(study.m_strKey);
                }
            }
        }
        return keys;
    }
    // While collecting keys, each message is checked to be a study message, so any other kind of
    // message fails the test.
    std::vector<CString> NotifiedStudyKeys() {
        std::vector<CString> keys;
        for (size_t i = 0; i < m_window.received.size(); ++i) {
            EXPECT_EQ(m_window.received[i].id, kStudyMessage);
            keys.push_back(NotifiedStudy(i)->m_strKey);
        }
        return keys;
    }
};

std::string DicomDirTests() {
    return testenv::PydicomFile("dicomdirtests");
}

// pydicom's dicomtests DICOMDIR holds 2 patients, 6 studies, 13 series and 31 documents; one
// message per study, in the order the studies appear in the list.
TEST_F(DicomDir, ReadsEveryLevelOfARealDicomDirAndSendsOncePerStudy) {
    ASSERT_TRUE(Load(DicomDirTests() + "/DICOMDIR"));
    EXPECT_EQ(g_nPatientListSource, PatientListSource::DicomDir);
    const Counts counts = Count();
    EXPECT_EQ(counts.patients, 2u);
    EXPECT_EQ(counts.studies, 6u);
    EXPECT_EQ(counts.series, 13u);
    EXPECT_EQ(counts.documents, 31u);

    EXPECT_EQ(NotifiedStudyKeys(), ListedStudyKeys());
    for (size_t i = 0; i < m_window.received.size(); ++i) {
        const CQNPatient* patient = NotifiedPatient(i);
        ASSERT_NE(m_list.FindPatient(patient->m_strKey), nullptr);
        // The patient sent with each message has no cases, while the study sent with it does have
        // its series.
        EXPECT_TRUE(patient->m_Cases.empty());
        // The study arrives with its series.
        EXPECT_FALSE(NotifiedStudy(i)->m_Series.empty());
    }

    const CQNPatient& first = m_list.m_lstPatients.front();
    // The DICOMDIR gives neither patient nor case a key, so both are generated.
    EXPECT_TRUE(IsGeneratedKey(first.m_strKey));
    EXPECT_EQ(first.m_strPatientID, "77654033");
    EXPECT_EQ(first.m_strPatientName, "Doe^Archibald");
    ASSERT_EQ(first.m_Cases.size(), 1u);
    EXPECT_TRUE(IsGeneratedKey(first.m_Cases[0].m_strKey));
    const CQNStudy& study = first.m_Cases[0].m_Studies.at(0);
    EXPECT_EQ(study.m_strStudyInstanceUID, "1.3.6.1.4.1.5962.1.1.0.0.0.1196527414.5534.0.1");
    EXPECT_EQ(study.m_strStudyDate, study.m_strAcquiredDate);
    const CQNSeries& series = study.m_Series.at(0);
    EXPECT_EQ(series.m_strModality, "CR");
    EXPECT_EQ(series.m_nSeriesNumber, 0);
    const CQNDocument& document = series.m_Documents.at(0);
    EXPECT_EQ(document.m_strType, "DCM");
    EXPECT_EQ(document.m_strSeriesInstanceUID, series.m_strSeriesInstanceUID);
    // Labels are "Image " followed by the instance number, e.g. "Image 3".
    EXPECT_EQ(document.m_strLabel, "Image " + std::to_string(document.m_nInstanceNumber));
    // File IDs become absolute paths below the DICOMDIR's folder, and name the files.
    EXPECT_EQ(document.m_strFilePath, DicomDirTests() + "/77654033/CR1/6154");
    for (const CQNDocument* each : m_list.GetDocuments()) {
        EXPECT_TRUE(std::filesystem::is_regular_file(each->m_strFilePath.str()))
            << each->m_strFilePath;
    }
}

TEST_F(DicomDir, EmptyAndMissingFiles) {
    m_list.AddPatient(Patient("KEEP"));
    // A missing file fails and leaves the list as it was; an empty DICOMDIR succeeds, empties the
    // list and sends nothing.
    EXPECT_FALSE(Load(DicomDirTests() + "/no-such-DICOMDIR"));
    EXPECT_NE(m_list.FindPatient("KEEP"), nullptr) << "a missing file leaves the list";

    EXPECT_TRUE(Load(DicomDirTests() + "/DICOMDIR-empty.dcm"));
    EXPECT_TRUE(m_list.m_lstPatients.empty());
    EXPECT_TRUE(m_window.received.empty());

    // A file that is no DICOM file at all reads as an empty DICOMDIR.
    const std::string junk = testenv::MakeTempDir("junk") + "/DICOMDIR";
    WriteFile(junk, "not a DICOMDIR");
    m_list.AddPatient(Patient("KEEP"));
    EXPECT_TRUE(Load(junk));
    EXPECT_TRUE(m_list.m_lstPatients.empty());
}

// TINY_ALPHA's 50 images have no keys or SOP UIDs of their own; each gets both generated, all
// distinct, each pointing at its own existing file, and no key equals any UID.
TEST_F(DicomDir, EveryImageOfTinyAlphaHasItsOwnKeyAndUid) {
    ASSERT_TRUE(Load(DicomDirTests() + "/TINY_ALPHA/DICOMDIR"));
    const std::vector<CQNDocument*> documents = m_list.GetDocuments();
    ASSERT_EQ(documents.size(), 50u);
    std::set<std::string> keys, uids, paths;
    for (const CQNDocument* document : documents) {
        EXPECT_TRUE(IsGeneratedKey(document->m_strKey));
        EXPECT_TRUE(IsGeneratedKey(document->m_strSOPInstanceUID));
        keys.insert(document->m_strKey.str());
        uids.insert(document->m_strSOPInstanceUID.str());
        paths.insert(document->m_strFilePath.str());
        EXPECT_TRUE(std::filesystem::is_regular_file(document->m_strFilePath.str()));
    }
    EXPECT_EQ(keys.size(), 50u);
    EXPECT_EQ(uids.size(), 50u);
    EXPECT_EQ(paths.size(), 50u);
    for (const std::string& key : keys) {
        EXPECT_EQ(uids.count(key), 0u) << "key and UID are made separately";
    }
}

// A DICOMDIR built here: two patients with the same ID, a study without UID, a "pr" series
// and images whose file IDs try to leave the folder.
class BuiltDicomDir : public DicomDir {
protected:
    // Only makes the folder; Write builds the DICOMDIR in it.
    void SetUp() override { m_folder = testenv::MakeTempDir("dicomdir"); }

    // insertSub hands the record to its parent; a failed insert is reported through EXPECT but the
    // record is still returned.
    static DcmDirectoryRecord* AddRecord(DcmDirectoryRecord& parent, E_DirRecType type) {
        auto* record = new DcmDirectoryRecord(type, nullptr, nullptr);
        EXPECT_TRUE(parent.insertSub(record).good());
        return record;
    }
    // A null fileID makes an image record without a Referenced File ID.
    static DcmDirectoryRecord* AddImage(DcmDirectoryRecord& series, const char* fileID,
                                        const char* number) {
        DcmDirectoryRecord* image = AddRecord(series, ERT_Image);
        if (fileID) {
            image->putAndInsertString(DCM_ReferencedFileID, fileID);
        }
        image->putAndInsertString(DCM_InstanceNumber, number);
        return image;
    }

    std::string Write() {
        const std::string path = m_folder + "/DICOMDIR";
        DcmDicomDir dir(path.c_str(), "TEST");
        DcmDirectoryRecord& root = dir.getRootRecord();
        // Both patients carry the ID "SAME", so the reader must keep two separate patients rather
        // than merge them.
        for (const char* name : {"ONE^PATIENT", "TWO^PATIENT"}) {
            DcmDirectoryRecord* patient = AddRecord(root, ERT_Patient);
            patient->putAndInsertString(DCM_PatientName, name);
            patient->putAndInsertString(DCM_PatientID, "SAME");
        }
        // getSub(0) is ONE^PATIENT; only it gets a study, so TWO^PATIENT has no case.
        DcmDirectoryRecord* patient = root.getSub(0);
        // The study has no Study Instance UID, so the reader must generate one; its date and time
        // are read as "20240102030405".
        DcmDirectoryRecord* study = AddRecord(*patient, ERT_Study);
        study->putAndInsertString(DCM_StudyDate, "20240102");
        study->putAndInsertString(DCM_StudyTime, "030405");
        study->putAndInsertString(DCM_AccessionNumber, "ACC");
        // The lower-case "pr" series holds one image and is expected to be left out entirely.
        DcmDirectoryRecord* presentation = AddRecord(*study, ERT_Series);
        presentation->putAndInsertString(DCM_Modality, "pr");
        presentation->putAndInsertString(DCM_SeriesInstanceUID, "1.2.9");
        AddImage(*presentation, "PR\\1", "1");

        // The CT series has number 4 but no Series Instance UID, so it is keyed "4" and gets a
        // generated UID.
        DcmDirectoryRecord* series = AddRecord(*study, ERT_Series);
        series->putAndInsertString(DCM_Modality, "CT");
        series->putAndInsertString(DCM_SeriesNumber, "4");
        // Images 1 to 6 in order: only "IMG\A1" stays inside the folder; the others climb out with
        // "..", hold an empty component, start with "/", climb out below IMG, or are missing.
        const char* const fileIDs[] = {
            "IMG\\A1",      "..\\..\\ETC\\PASSWD", "IMG\\\\A2",
            "/ETC\\PASSWD", "IMG\\..\\..\\X",      nullptr,
        };
        int number = 1;
        for (const char* fileID : fileIDs) {
            AddImage(*series, fileID, std::to_string(number++).c_str());
        }
        // A file ID of another value representation than CS.
        DcmDirectoryRecord* other = AddImage(*series, nullptr, "7");
        // Image 7 carries its file ID as LO rather than CS, and is expected to get no path either.
        auto* longString = new DcmLongString(DcmTag(DCM_ReferencedFileID, EVR_LO));
        longString->putString("IMG\\A3");
        other->insert(longString);
        EXPECT_TRUE(dir.write().good());
        return path;
    }

    std::string m_folder;
};

// Generated UIDs match three digits, 16 or 17 digits and three digits, e.g.
// "123.20240102030405123.456".
TEST_F(BuiltDicomDir, GeneratesMissingIdentifiersAndLeavesPresentationStatesOut) {
    ASSERT_TRUE(Load(Write()));
    ASSERT_EQ(m_list.m_lstPatients.size(), 2u) << "two records with one patient ID";
    EXPECT_NE(m_list.m_lstPatients.front().m_strKey, m_list.m_lstPatients.back().m_strKey);
    EXPECT_TRUE(m_list.m_lstPatients.back().m_Cases.empty()) << "no study, no case";

    const CQNStudy& study = m_list.m_lstPatients.front().m_Cases.at(0).m_Studies.at(0);
    EXPECT_TRUE(std::regex_match(study.m_strStudyInstanceUID.str(),
                                 std::regex(R"(\d{3}\.\d{16,17}\.\d{3})")))
        << study.m_strStudyInstanceUID;
    EXPECT_EQ(study.m_strAccessionNumber, "ACC");
    EXPECT_EQ(study.m_strStudyDate, "20240102030405");
    ASSERT_EQ(study.m_Series.size(), 1u) << "the pr series is left out";
    const CQNSeries& series = study.m_Series[0];
    EXPECT_EQ(series.m_strModality, "CT");
    EXPECT_EQ(series.m_strKey, "4");
    EXPECT_TRUE(std::regex_match(series.m_strSeriesInstanceUID.str(),
                                 std::regex(R"(\d{3}\.\d{16,17}\.\d{3})")));
    // A single message, because only ONE^PATIENT has a study.
    EXPECT_EQ(m_window.received.size(), 1u);
}

TEST_F(BuiltDicomDir, FileIdsThatLeaveTheFolderGiveNoPath) {
    ASSERT_TRUE(Load(Write()));
    const std::vector<CQNDocument*> documents = m_list.GetDocuments();
    // Seven images: six in the CT series plus the one whose file ID is LO; the pr image is not
    // among them.
    ASSERT_EQ(documents.size(), 7u);
    // The path is a copy of the key when the file ID gave none (the model's rule).
    const std::vector<std::string> expected = {
        m_folder + "/IMG/A1", "", "", "", "", "", "",
    };
    for (size_t i = 0; i < documents.size(); ++i) {
        const CQNDocument& document = *documents[i];
        EXPECT_EQ(document.m_nInstanceNumber, static_cast<int>(i + 1));
        EXPECT_EQ(document.m_strFilePath,
                  expected[i].empty() ? document.m_strKey.str() : expected[i])
            << "image " << i + 1;
    }
}

// Reads the whole file in binary, so bytes such as zero or CR pass through unchanged.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets the value of the first UL element with the tag bytes (little endian) after from.
void PatchOffset(std::string& bytes, Uint32 from, std::initializer_list<unsigned char> tag,
                 Uint32 value) {
    // Explicit VR little endian layout: two group bytes, two element bytes, "UL", then the length
    // 4 as two bytes; the four value bytes follow the pattern. {0x04, 0x00, 0x00, 0x14} is
    // (0004,1400), the offset of the next directory record.
    const std::string pattern =
        std::string(tag.begin(), tag.end()) + "UL" + std::string("\x04\0", 2);
    const size_t at = bytes.find(pattern, from);
    // ASSERT in a void function only returns from it; the caller carries on with the bytes
    // unchanged.
    ASSERT_NE(at, std::string::npos);
    for (int i = 0; i < 4; ++i) {
        // Written least significant byte first: 0x12345678 becomes 78 56 34 12.
        bytes[at + pattern.size() + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Offsets that lead back to a record already read end the walk there.
TEST_F(BuiltDicomDir, CyclicOffsetsEndTheWalk) {
    // The written file is read back with dcmtk so each patient record's file offset is known;
    // those offsets serve both as search starting points and as the new values.
    const std::string path = Write();
    std::vector<Uint32> patients;
    {
        DcmFileFormat format;
        ASSERT_TRUE(format.loadFile(path.c_str()).good());
        DcmSequenceOfItems* records = nullptr;
        ASSERT_TRUE(
            format.getDataset()->findAndGetSequence(DCM_DirectoryRecordSequence, records).good());
        for (unsigned long i = 0; i < records->card(); ++i) {
            auto* record = dynamic_cast<DcmDirectoryRecord*>(records->getItem(i));
            ASSERT_NE(record, nullptr);
            if (record->getRecordType() == ERT_Patient) {
                patients.push_back(record->getFileOffset());
            }
        }
    }
    ASSERT_EQ(patients.size(), 2u);
    // The bytes of the last patient record are patched in place, so nothing else moves: its
    // next record becomes the first patient, its lower level itself.
    std::string bytes = ReadBytes(path);
    // Searching from the second patient's own offset finds that record's elements first.
    // (0004,1400) is pointed at the first patient and (0004,1420), its lower level, at itself.
    PatchOffset(bytes, patients[1], {0x04, 0x00, 0x00, 0x14}, patients[0]);
    PatchOffset(bytes, patients[1], {0x04, 0x00, 0x20, 0x14}, patients[1]);
    WriteFile(path, bytes);
    ASSERT_TRUE(Load(path));
    // The walk stops at records already read, so the list is the same as for the unpatched file:
    // two patients and seven documents, nothing repeated.
    EXPECT_EQ(m_list.m_lstPatients.size(), 2u);
    EXPECT_EQ(m_list.GetDocuments().size(), 7u);
}

} // namespace
