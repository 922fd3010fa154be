/*
 * Builds one folder of DICOM files per test program and records which studies and SOP Instance
 * UIDs the catalog is expected to list, as DCMTK reads them. Build copies pydicom's files, writes
 * derived files with DCMTK and adds junk files the catalog must skip; only files passed to Expect
 * enter the StudyFolder maps. Folder() builds the folder on its first call and returns the same
 * object afterwards, and MakePages puts a catalog, accounts and pages on top of it. Any DCMTK
 * failure during Build throws through Check.
 */
#include "SimFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmpstat/dcmpstat.h>

#include "tests/common/TestEnvironment.h"

namespace simtest {
namespace {

namespace fs = std::filesystem;

// Turns a failed DCMTK condition into an exception that names the step and carries DCMTK's text,
// so Build stops at the first bad step.
void Check(const OFCondition& condition, const std::string& what) {
    if (condition.bad()) {
        throw std::runtime_error(what + ": " + condition.text());
    }
}

// The value stays empty when the tag is missing or cannot be read.
std::string Text(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    item.findAndGetOFString(tag, value);
    return value.c_str();
}

std::string NewUid(const char* root) {
    char uid[100];
    // dcmGenerateUniqueIdentifier fills the buffer with a UID under root and returns it; 100 bytes
    // leave room beyond the 64-character limit of a DICOM UID.
    return dcmGenerateUniqueIdentifier(uid, root);
}

// Adds a file that the catalog must list.
void Expect(StudyFolder& folder, const std::string& file) {
    DcmFileFormat format;
    Check(format.loadFile(file.c_str()), file);
    DcmDataset& dataset = *format.getDataset();
    const std::string sop = Text(dataset, DCM_SOPInstanceUID);
    // The maps are keyed by the UIDs inside the file, not by its name; emplace keeps the first
    // file when a SOP Instance UID repeats.
    folder.studies[Text(dataset, DCM_StudyInstanceUID)].insert(sop);
    folder.files.emplace(sop, file);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Little-endian explicit VR element with a 2-byte length.
std::string ShortElement(uint16_t group, uint16_t element, const char* vr,
                         const std::string& value) {
    std::string out;
    auto put16 = [&](uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    put16(group);
    put16(element);
    out += vr;
    put16(static_cast<uint16_t>(value.size()));
    return out + value;
}

StudyFolder Build() {
    StudyFolder folder;
    folder.path = testenv::MakeTempDir("cloud");
    const fs::path root = folder.path;

    // The copies are registered from their new place under root, so files maps each UID to a path
    // inside the folder.
    for (const char* name : {"CT_small.dcm", "MR_small.dcm"}) {
        fs::copy_file(testenv::PydicomFile(name), root / name);
        Expect(folder, (root / name).string());
    }
    for (const char* patient : {"77654033", "98892001", "98892003"}) {
        const fs::path target = root / "dicomdirtests" / patient;
        fs::create_directories(target);
        fs::copy(testenv::PydicomFile(std::string("dicomdirtests/") + patient), target,
                 fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(target)) {
            if (entry.is_regular_file()) {
                Expect(folder, entry.path().string());
            }
        }
    }

    // The study UIDs are read back from the copies so that ctStudy and mrStudy match what the
    // catalog sees.
    DcmFileFormat ct;
    Check(ct.loadFile((root / "CT_small.dcm").c_str()), "CT_small");
    folder.ctStudy = Text(*ct.getDataset(), DCM_StudyInstanceUID);
    DcmFileFormat mr;
    Check(mr.loadFile((root / "MR_small.dcm").c_str()), "MR_small");
    folder.mrStudy = Text(*mr.getDataset(), DCM_StudyInstanceUID);

    // A presentation state of CT_small, as a viewer would save it.
    {
        DcmPresentationState state;
        Check(state.createFromImage(*ct.getDataset()), "presentation state");
        DcmFileFormat out;
        Check(state.write(*out.getDataset(), OFTrue), "presentation state");
        fs::create_directories(root / "pr");
        const std::string file = (root / "pr" / "state.dcm").string();
        Check(out.saveFile(file.c_str(), EXS_LittleEndianExplicit), file);
        folder.presentationState = Text(*out.getDataset(), DCM_SOPInstanceUID);
        Expect(folder, file);
    }
    // MR_small as another patient whose name and ID need escaping, without a study date.
    {
        DcmFileFormat special;
        Check(special.loadFile((root / "MR_small.dcm").c_str()), "MR_small");
        DcmDataset& d = *special.getDataset();
        // New study, series and instance UIDs make this file a study of its own rather than a
        // second copy of MR_small's file.
        folder.specialStudy = NewUid(SITE_STUDY_UID_ROOT);
        d.putAndInsertString(DCM_PatientName, kSpecialName.c_str());
        d.putAndInsertString(DCM_PatientID, kSpecialId.c_str());
        d.putAndInsertString(DCM_StudyInstanceUID, folder.specialStudy.c_str());
        d.putAndInsertString(DCM_SeriesInstanceUID, NewUid(SITE_SERIES_UID_ROOT).c_str());
        d.putAndInsertString(DCM_SOPInstanceUID, NewUid(SITE_INSTANCE_UID_ROOT).c_str());
        d.findAndDeleteElement(DCM_StudyDate);
        fs::create_directories(root / "special");
        const std::string file = (root / "special" / "special.dcm").string();
        Check(special.saveFile(file.c_str(), EXS_LittleEndianExplicit), file);
        Expect(folder, file);
    }

    // Files the catalog leaves out.
    const fs::path junk = root / "junk";
    fs::create_directories(junk);
    WriteBytes((junk / "notes.txt").string(), "not a DICOM file\n");
    // CT_small cut down to its first 700 bytes.
    WriteBytes((junk / "truncated.dcm").string(),
               ReadBytes((root / "CT_small.dcm").string()).substr(0, 700));
    {
        // The UIDs are there, then an element claims far more bytes than the file holds.
        std::string bytes(128, '\0');
        // A 128-byte zero preamble and "DICM" open the file the way DICOM files begin, and the
        // first value gets a trailing NUL so that its 19 characters become an even 20.
        bytes += "DICM";
        bytes += ShortElement(0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.1") + '\0');
        bytes += ShortElement(0x0008, 0x0018, "UI", "1.2.3.4");
        bytes += ShortElement(0x0020, 0x000D, "UI", "1.2.3.5");
        bytes += ShortElement(0x0020, 0x000E, "UI", "1.2.3.6");
        bytes += std::string("\x09\x00\x10\x00OB\x00\x00\xF0\xFF\xFF\x7F", 12);
        // Only five bytes follow that element's header.
        bytes += "short";
        WriteBytes((junk / "huge.dcm").string(), bytes);
    }
    {
        DcmFileFormat copy;
        Check(copy.loadFile((root / "CT_small.dcm").c_str()), "CT_small");
        copy.getDataset()->putAndInsertString(DCM_SOPInstanceUID, "../../etc/passwd");
        copy.getDataset()->putAndInsertString(DCM_StudyInstanceUID,
                                              NewUid(SITE_STUDY_UID_ROOT).c_str());
        const std::string file = (junk / "traversal.dcm").string();
        Check(copy.saveFile(file.c_str(), EXS_LittleEndianExplicit), file);
    }
    // A byte-for-byte copy of CT_small repeats its SOP Instance UID; it is not passed to Expect,
    // so the catalog must not list that UID a second time.
    fs::copy_file(root / "CT_small.dcm", junk / "zz_copy.dcm");
    return folder;
}

} // namespace

const StudyFolder& Folder() {
    // A function-local static is built on the first call only; if Build throws, the next call
    // tries again.
    static const StudyFolder folder = Build();
    return folder;
}

PagesOnFolder MakePages(const std::string& baseAddress) {
    PagesOnFolder result;
    result.catalog =
        std::make_shared<rezed::StudyCatalog>(rezed::StudyCatalog::FromFolder(Folder().path));
    result.accounts = std::make_shared<rezed::Accounts>();
    std::string error;
    // EXPECT_TRUE outside a TEST body records a failure on the running test without stopping it.
    EXPECT_TRUE(result.accounts->AddAccount("alice:pa:ss&w=rd", &error)) << error;
    EXPECT_TRUE(result.accounts->SetAccountCode("alice:AC-ALICE", &error)) << error;
    EXPECT_TRUE(result.accounts->AddAccount("bob:bobpw", &error)) << error;
    EXPECT_TRUE(result.accounts->AddVirtualCD("VCD-MR:" + Folder().mrStudy, &error)) << error;
    result.pages =
        std::make_shared<rezed::CloudPages>(result.catalog, result.accounts, baseAddress);
    return result;
}

// Only the method and body are set; every other Request field keeps its default.
rezed::Request Post(const std::string& body) {
    rezed::Request request;
    request.method = "POST";
    request.body = body;
    return request;
}

} // namespace simtest
