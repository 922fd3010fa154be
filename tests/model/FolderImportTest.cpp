// Folder and file imports into the patient list: pydicom's DICOMDIR test folders, DICOM files
// written here with DCMTK, pictures written with QImage.
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "model/CPatientList.h"
#include "model/dicom/FolderImport.h"
#include "platform/Event.h"
#include "support/PathUtils.h"
#include "tests/common/TestEnvironment.h"
#include "tests/model/ModelTestSupport.h"

namespace {

namespace fs = std::filesystem;
using modeltest::kStudyMessage;

// Totals per level of the list. The defaulted == lets EXPECT_EQ compare whole tallies, and
// operator<< prints them on failure.
struct Counts {
    std::size_t patients = 0, studies = 0, series = 0, documents = 0;
    bool operator==(const Counts&) const = default;
};

// Printed as patients/studies/series/documents, for example "2/6/13/31".
std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << c.patients << "/" << c.studies << "/" << c.series << "/" << c.documents;
}

// Walks patients, cases, studies and series. Cases are passed through but not counted, so a
// patient with two cases adds the studies of both.
Counts Count(CPatientList& list) {
    Counts counts;
    for (const CQNPatient& patient : list.m_lstPatients) {
        ++counts.patients;
        for (const CQNCase& patientCase : patient.m_Cases) {
            for (const CQNStudy& study : patientCase.m_Studies) {
                ++counts.studies;
                for (const CQNSeries& series : study.m_Series) {
                    ++counts.series;
                    counts.documents += series.m_Documents.size();
                }
            }
        }
    }
    return counts;
}

// The bare file names of all documents, as a set, so order is ignored and equal names count once.
std::set<std::string> DocumentNames(CPatientList& list) {
    std::set<std::string> names;
    for (const CQNDocument* document : list.GetDocuments()) {
        names.insert(fs::path(document->m_strFilePath.str()).filename().string());
    }
    return names;
}

// pydicom's dicomdirtests folder: DICOMDIR variants at its root and study subfolders beneath it.
std::string DicomDirTests() {
    return testenv::PydicomFile("dicomdirtests");
}

// The defaults describe one patient, study, series and instance; tests change single fields to
// make siblings. The pointers are not owned, so the strings must outlive the WriteDicom call.
struct Patient {
    const char* name = "DOE^JOHN";
    const char* id = "MRN1";
    const char* study = "1.2.3.1";
    const char* series = "1.2.3.1.1";
    const char* instance = "1.2.3.1.1.1";
};

// A small DICOM file of the patient's study and series.
std::string WriteDicom(const std::string& path, const Patient& p) {
    // Writes only the SOP class and instance, the patient name and ID, the study and series UIDs
    // and modality "OT", with no pixel data. The path is returned so calls can sit inside
    // initializers.
    DcmFileFormat file;
    DcmDataset* data = file.getDataset();
    data->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    data->putAndInsertString(DCM_SOPInstanceUID, p.instance);
    data->putAndInsertString(DCM_PatientName, p.name);
    data->putAndInsertString(DCM_PatientID, p.id);
    data->putAndInsertString(DCM_StudyInstanceUID, p.study);
    data->putAndInsertString(DCM_SeriesInstanceUID, p.series);
    data->putAndInsertString(DCM_Modality, "OT");
    // A failed save is recorded, but the path is still returned, so later steps run and show what
    // follows.
    EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << path;
    return path;
}

// A 4x4 red RGB32 image. QImage chooses the file format from the path's suffix, so ".png" and
// ".bmp" give different formats.
std::string WritePicture(const std::string& path) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_TRUE(image.save(QString::fromStdString(path))) << path;
    return path;
}

// Members are built in declaration order and destroyed in reverse, so m_source is constructed
// before the list and the recorder and destroyed after them.
class FolderImportTest : public ::testing::Test {
protected:
    modeltest::SourceGuard m_source;
    CPatientList m_list;
    modeltest::Recorder m_window;
};

// Three study folders copied without the root's DICOMDIR files scan into 2 patients, 6 studies, 13
// series and 31 documents. The scan marks the list source as FolderScan and sends one message per
// study.
TEST_F(FolderImportTest, ScansStudyFoldersIntoTheirTree) {
    const std::string root = testenv::MakeTempDir("scan");
    for (const char* folder : {"77654033", "98892001", "98892003"}) {
        // Only the subfolders are copied, so the DICOMDIR-named files at the test-data root stay
        // out of this count.
        fs::copy(DicomDirTests() + "/" + folder, root + "/" + folder, fs::copy_options::recursive);
    }
    ASSERT_TRUE(
        ScanDicomFolderTree(m_list, root.c_str(), m_window.TargetRef(), kStudyMessage, nullptr, 0));
    // Extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Count(m_list), (Counts{2, 6, 13, 31}));
    EXPECT_EQ(g_nPatientListSource.load(), PatientListSource::FolderScan);
    // Each study is reported once, with the listed patient and study.
    ASSERT_EQ(m_window.received.size(), 6u);
    std::set<std::string> reported;
    for (std::size_t i = 0; i < m_window.received.size(); ++i) {
        const CQNStudy* study = modeltest::NotifiedStudy(m_window, i);
        ASSERT_NE(study, nullptr);
        // The study pointer in a message is the one the list holds, since FindStudy by key returns
        // the same address.
        EXPECT_EQ(m_list.FindStudy(study->m_strKey), study);
        reported.insert(study->m_strStudyInstanceUID.str());
    }
    EXPECT_EQ(reported.size(), 6u);
    // Keys of every level are 14 digits, and documents know their files and series.
    for (const CQNDocument* document : m_list.GetDocuments()) {
        // Document keys, like case keys, are 14 characters long.
        EXPECT_EQ(document->m_strKey.GetLength(), 14);
        EXPECT_TRUE(IsExistingFile(document->m_strFilePath.GetString()));
        EXPECT_FALSE(document->m_strSeriesInstanceUID.IsEmpty());
    }
}

// Only the file named exactly DICOMDIR is left out; names that merely begin with it are read as
// documents. That gives at least the 31 documents from the subfolders plus these six.
TEST_F(FolderImportTest, WholeFolderSkipsOnlyTheDicomDir) {
    ASSERT_TRUE(ScanDicomFolderTree(m_list, DicomDirTests().c_str(), {}, 0, nullptr, 0));
    const std::set<std::string> names = DocumentNames(m_list);
    EXPECT_EQ(names.count("DICOMDIR"), 0u);
    for (const char* read : {"DICOMDIR-bigEnd", "DICOMDIR-empty.dcm", "DICOMDIR-implicit",
                             "DICOMDIR-nooffset", "DICOMDIR-nopatient", "DICOMDIR-reordered"}) {
        EXPECT_EQ(names.count(read), 1u) << read;
    }
    EXPECT_GE(Count(m_list).documents, 31u + 6u);
}

// Seven files share one patient, study and series and differ only in name and instance UID. With
// switch 0, "b.ko", "f.KO" and "DICOMDIR" are left out. With 1, "a.pr" is also left out, while
// "d.Pr" and "e.pr.x" are still read.
TEST_F(FolderImportTest, SkipRulesFollowTheSwitch) {
    struct Case {
        int skip;
        std::set<std::string> read;
    };
    const Case cases[] = {{0, {"a.pr", "c.dcm", "d.Pr", "e.pr.x"}},
                          {1, {"c.dcm", "d.Pr", "e.pr.x"}}};
    for (const Case& c : cases) {
        const std::string folder = testenv::MakeTempDir("skip");
        int n = 0;
        for (const char* name : {"a.pr", "b.ko", "DICOMDIR", "c.dcm", "d.Pr", "e.pr.x", "f.KO"}) {
            // A distinct instance UID per file. The std::string lives through the WriteDicom call
            // that uses its c_str().
            const std::string uid = "1.2.9." + std::to_string(++n);
            Patient p;
            p.instance = uid.c_str();
            WriteDicom(folder + "/" + name, p);
        }
        CPatientList list;
        // A fresh list for each switch value, so documents from the first case don't count in the
        // second.
        ASSERT_TRUE(ScanFolderForDicom(list, folder.c_str(), {}, 0, nullptr, c.skip));
        EXPECT_EQ(DocumentNames(list), c.read) << c.skip;
    }
    // A folder that does not exist makes the scan return false.
    EXPECT_FALSE(ScanFolderForDicom(m_list, "/nonexistent/folder", {}, 0, nullptr, 0));
}

// Each step adds one file to the same list and states the running totals and message count after
// it. Adding the same path again gives another document. A new series stays silent, while a new
// study or a new patient sends a message. The study UID already held by the other patient, and a
// missing file, change nothing, yet AddDicomFile still returns true.
TEST_F(FolderImportTest, MergesFilesIntoListedPatients) {
    const std::string folder = testenv::MakeTempDir("merge");
    const std::string first = WriteDicom(folder + "/1.dcm", Patient{});
    Patient sameSeries;
    sameSeries.instance = "1.2.3.1.1.2";
    Patient newSeries;
    newSeries.series = "1.2.3.1.2";
    newSeries.instance = "1.2.3.1.2.1";
    Patient newStudy;
    newStudy.study = "1.2.3.2";
    newStudy.series = "1.2.3.2.1";
    newStudy.instance = "1.2.3.2.1.1";
    Patient other;
    other.name = "ROE^JANE";
    other.id = "MRN2";
    other.study = "1.2.3.3";
    other.series = "1.2.3.3.1";
    other.instance = "1.2.3.3.1.1";
    // Doe again, with a study UID that Roe's study has: not added anywhere.
    Patient stolen;
    stolen.study = "1.2.3.3";
    stolen.series = "1.2.3.9";
    stolen.instance = "1.2.3.9.1";

    // The file to add, the tallies expected after it and the total number of messages received so
    // far.
    struct Step {
        std::string path;
        Counts after;
        std::size_t messages;
    };
    const Step steps[] = {
        {first, {1, 1, 1, 1}, 1},
        {WriteDicom(folder + "/2.dcm", sameSeries), {1, 1, 1, 2}, 1},
        {first, {1, 1, 1, 3}, 1}, // the same file twice gives two documents
        {WriteDicom(folder + "/3.dcm", newSeries), {1, 1, 2, 4}, 1},
        {WriteDicom(folder + "/4.dcm", newStudy), {1, 2, 3, 5}, 2},
        {WriteDicom(folder + "/5.dcm", other), {2, 3, 4, 6}, 3},
        {WriteDicom(folder + "/6.dcm", stolen), {2, 3, 4, 6}, 3},
        {folder + "/missing.dcm", {2, 3, 4, 6}, 3},
    };
    // The list and recorder persist across steps, so every expectation is cumulative.
    for (const Step& step : steps) {
        EXPECT_TRUE(AddDicomFile(m_list, step.path, m_window.TargetRef(), kStudyMessage, nullptr));
        EXPECT_EQ(Count(m_list), step.after) << step.path;
        EXPECT_EQ(m_window.received.size(), step.messages) << step.path;
    }
    // The new study of the listed patient came as a new case, reported with that patient.
    const CQNPatient* doe = modeltest::NotifiedPatient(m_window, 1);
    EXPECT_STREQ(doe->m_strPatientID, "MRN1");
    EXPECT_EQ(doe->m_Cases.size(), 2u);
    EXPECT_STREQ(modeltest::NotifiedStudy(m_window, 1)->m_strStudyInstanceUID, "1.2.3.2");
}

// The event is created set, as in the cancelled rows later in this file. The scan returns false
// and adds nothing, and a later single-file add also returns false.
TEST_F(FolderImportTest, CancelledBeforeAWalkReadsNoFile) {
    const std::string folder = testenv::MakeTempDir("cancel");
    fs::create_directory(folder + "/sub");
    WriteDicom(folder + "/sub/1.dcm", Patient{});
    WriteDicom(folder + "/2.dcm", Patient{});
    platform::Event cancel(platform::Event::Mode::ManualReset, true);
    EXPECT_FALSE(ScanDicomFolderTree(m_list, folder.c_str(), {}, 0, &cancel, 0));
    // The sub-folder (the first entry) was walked, but its file stopped at the event.
    EXPECT_EQ(Count(m_list), Counts{});
    EXPECT_FALSE(AddDicomFile(m_list, folder + "/2.dcm", {}, 0, &cancel));
    EXPECT_EQ(Count(m_list), Counts{});
}

// "a/b/up" points back to "a", and "again" points to "a" as well. The one DICOM file is still
// counted once, and the picture import of the same tree finds the one picture once while leaving
// the .dcm file out.
TEST_F(FolderImportTest, SymlinkLoopIsWalkedOnce) {
    const std::string folder = testenv::MakeTempDir("loop");
    fs::create_directories(folder + "/a/b");
    WriteDicom(folder + "/a/b/1.dcm", Patient{});
    // A relative link target resolves from the link's own folder, "a/b", so ".." names "a".
    fs::create_directory_symlink("..", folder + "/a/b/up");
    fs::create_directory_symlink(folder + "/a", folder + "/again");
    ASSERT_TRUE(ScanDicomFolderTree(m_list, folder.c_str(), {}, 0, nullptr, 0));
    EXPECT_EQ(Count(m_list), (Counts{1, 1, 1, 1}));
    CPatientList pictures;
    WritePicture(folder + "/a/p.png");
    ASSERT_TRUE(ImportNonDicomFolderTree(pictures, folder.c_str(), true, {}, 0, nullptr));
    EXPECT_EQ(Count(pictures), (Counts{1, 1, 1, 1}));
}

TEST_F(FolderImportTest, PictureImportsMakeOneSyntheticPatient) {
    const std::string folder = testenv::MakeTempDir("pictures");
    const std::vector<std::string> files = {WritePicture(folder + "/a.png"),
                                            WritePicture(folder + "/b.bmp"),
                                            WritePicture(folder + "/c.png")};
    ASSERT_TRUE(
        ImportNonDicomFiles(m_list, files, true, m_window.TargetRef(), kStudyMessage, nullptr));
    ASSERT_EQ(Count(m_list), (Counts{1, 1, 1, 3}));
    ASSERT_EQ(m_window.received.size(), 1u);
    const CQNPatient& patient = m_list.m_lstPatients.front();
    EXPECT_STREQ(patient.m_strPatientName, "<file>");
    EXPECT_EQ(patient.m_strKey.GetLength(), 8);
    const CQNStudy* study = m_list.GetFirstStudy();
    EXPECT_STREQ(study->m_strModality, "M-FL");
    EXPECT_STREQ(study->m_strDescription, "<file>");
    const std::string uid = study->m_strStudyInstanceUID.str();
    ASSERT_EQ(uid.size(), 13u);
    EXPECT_EQ(uid[3], '.');
    EXPECT_EQ(uid[9], '.');
    const CQNSeries& series = study->m_Series.at(0);
    // rfind with position 0 succeeds only at the start, so this checks that the series UID begins
    // with the study UID and a dot.
    EXPECT_EQ(series.m_strSeriesInstanceUID.str().rfind(uid + ".", 0), 0u);
    for (int i = 0; i < 3; ++i) {
        const CQNDocument& document = series.m_Documents[i];
        EXPECT_STREQ(document.m_strKey, std::to_string(i + 1).c_str());
        EXPECT_EQ(document.m_nInstanceNumber, i + 1);
        EXPECT_STREQ(document.m_strFilePath, files[i].c_str());
        // Each SOP instance UID is the series UID plus "." plus the document's position.
        EXPECT_EQ(document.m_strSOPInstanceUID.str(),
                  series.m_strSeriesInstanceUID.str() + "." + std::to_string(i + 1));
    }

    // A folder: DICOM files, thumbnails and (with only pictures) other files stay out.
    const std::string mixed = testenv::MakeTempDir("mixed");
    WritePicture(mixed + "/x.png");
    WritePicture(mixed + "/x_th.bmp");
    WriteDicom(mixed + "/y.dcm", Patient{});
    modeltest::WriteFile(mixed + "/z.txt", "text");
    struct FolderCase {
        bool onlyPictures;
        std::set<std::string> names;
    };
    // The thumbnail "x_th.bmp" and the DICOM file stay out both times. "z.txt" is taken only when
    // not limited to pictures, and the patient is named "<folder>".
    for (const FolderCase& c :
         {FolderCase{true, {"x.png"}}, FolderCase{false, {"x.png", "z.txt"}}}) {
        CPatientList list;
        ASSERT_TRUE(ImportNonDicomFolder(list, mixed.c_str(), c.onlyPictures, {}, 0, nullptr));
        EXPECT_EQ(DocumentNames(list), c.names);
        EXPECT_STREQ(list.m_lstPatients.front().m_strPatientName, "<folder>");
    }

    // Only DICOM files: nothing added, nothing reported.
    const std::string dicomOnly = testenv::MakeTempDir("dicomonly");
    WriteDicom(dicomOnly + "/y.dcm", Patient{});
    modeltest::Recorder quiet;
    CPatientList none;
    // A folder with only DICOM files still returns true, but adds nothing and sends no message. A
    // missing folder returns false.
    ASSERT_TRUE(ImportNonDicomFolder(none, dicomOnly.c_str(), false, quiet.TargetRef(),
                                     kStudyMessage, nullptr));
    EXPECT_EQ(Count(none), Counts{});
    EXPECT_TRUE(quiet.received.empty());
    EXPECT_FALSE(ImportNonDicomFolder(none, "/nonexistent/folder", false, {}, 0, nullptr));
}

// A missing file and a DICOM file are refused. A text file is taken only when not limited to
// pictures. The same picture imported twice yields two patients, each with its own message.
TEST_F(FolderImportTest, SingleFilesAreCheckedAndImportsInOneSecondBothStay) {
    const std::string folder = testenv::MakeTempDir("single");
    const std::string picture = WritePicture(folder + "/a.png");
    modeltest::WriteFile(folder + "/b.txt", "text");
    const std::string dicom = WriteDicom(folder + "/c.dcm", Patient{});
    struct Case {
        std::string path;
        bool onlyPictures;
        bool added;
    };
    const Case cases[] = {{folder + "/missing.png", false, false},
                          {dicom, false, false},
                          {folder + "/b.txt", true, false},
                          {folder + "/b.txt", false, true},
                          {picture, true, true},
                          {picture, true, true}};
    std::size_t patients = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(ImportNonDicomFile(m_list, c.path, c.onlyPictures, m_window.TargetRef(),
                                     kStudyMessage, nullptr),
                  c.added)
            << c.path;
        // The running number of patients expected after each row.
        patients += c.added ? 1 : 0;
        // Imports within one second each keep their own patient.
        EXPECT_EQ(m_list.m_lstPatients.size(), patients) << c.path;
    }
    EXPECT_EQ(m_window.received.size(), patients);
}

// Each import path is run once live and once with the event already set. The live run returns
// true, adds one entry per level and sends one message. The cancelled run returns false, adds
// nothing and sends nothing.
TEST_F(FolderImportTest, PictureImportsReportListedPatientsAndAddNothingOnceCancelled) {
    const std::string folder = testenv::MakeTempDir("picturecancel");
    const std::string picture = WritePicture(folder + "/a.png");
    struct Case {
        const char* what;
        std::function<bool(CPatientList&, const platform::MessageTargetRef&, platform::Event*)>
            import;
    };
    const Case cases[] = {
        {"file",
         [&](CPatientList& list, const platform::MessageTargetRef& window,
             platform::Event* cancel) {
             return ImportNonDicomFile(list, picture, true, window, kStudyMessage, cancel);
         }},
        {"files",
         [&](CPatientList& list, const platform::MessageTargetRef& window,
             platform::Event* cancel) {
             return ImportNonDicomFiles(list, {picture}, true, window, kStudyMessage, cancel);
         }},
        {"folder",
         [&](CPatientList& list, const platform::MessageTargetRef& window,
             platform::Event* cancel) {
             return ImportNonDicomFolder(list, folder.c_str(), true, window, kStudyMessage, cancel);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool cancelled : {false, true}) {
            CPatientList list;
            modeltest::Recorder window;
            // The patient a message reports is the listed one, so that its row can be opened.
            std::vector<bool> listed;
            // The message carries the patient in wParam and the study in lParam. The callback
            // records whether that patient is found in the list by its key at the same address and
            // whether the study is its first one.
            window.onMessage = [&](const platform::Message& message) {
                const auto* patient = reinterpret_cast<const CQNPatient*>(message.wParam);
                listed.push_back(patient && list.FindPatient(patient->m_strKey) == patient &&
                                 patient->GetFirstStudy() ==
                                     reinterpret_cast<const CQNStudy*>(message.lParam));
            };
            platform::Event cancel(platform::Event::Mode::ManualReset, cancelled);
            // The return value is the inverse of cancellation for all three paths.
            EXPECT_EQ(c.import(list, window.TargetRef(), &cancel), !cancelled);
            EXPECT_EQ(Count(list), cancelled ? Counts{} : (Counts{1, 1, 1, 1}));
            EXPECT_EQ(listed, cancelled ? std::vector<bool>{} : std::vector<bool>{true});
        }
    }
}

} // namespace
