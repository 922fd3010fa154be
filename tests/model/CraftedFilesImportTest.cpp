// Folder imports meeting files crafted against the toolkit: each is skipped at once, without
// its cost, and the files after it are still read.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "model/CPatientList.h"
#include "model/dicom/FolderImport.h"
#include "tests/common/CraftedDicomFiles.h"
#include "tests/common/SanitizerWatch.h"
#include "tests/common/TestEnvironment.h"
#include "tests/model/ModelTestSupport.h"

namespace {

namespace fs = std::filesystem;

// A set, so the comparison ignores patient order and merges names that repeat.
std::set<std::string> PatientNames(CPatientList& list) {
    std::set<std::string> names;
    for (const CQNPatient& patient : list.m_lstPatients) {
        names.insert(patient.m_strDicomPatientName.str());
    }
    return names;
}

TEST(CraftedFilesImport, AFileTheToolkitThrowsOnIsSkippedAndTheFilesAfterItAreRead) {
    modeltest::SourceGuard source;
    const std::string folder = testenv::MakeTempDir("throwing");
    fs::copy_file(testenv::PydicomFile("CT_small.dcm"), folder + "/1.dcm");
    // The crafted record sits between two readable files. Getting both expected patients back
    // shows that the scan went on past the throw.
    crafted::WriteThrowingRecord(folder + "/2.dcm");
    fs::copy_file(testenv::PydicomFile("MR_small.dcm"), folder + "/3.dcm");

    CPatientList list;
    const sanwatch::ScopedLeaksIgnored ignored; // the toolkit's objects of the throw
    // The scan still reports success even though one of its files was skipped.
    ASSERT_TRUE(ScanFolderForDicom(list, folder.c_str(), {}, 0, nullptr, 0));
    EXPECT_EQ(PatientNames(list),
              (std::set<std::string>{"CompressedSamples^CT1", "CompressedSamples^MR1"}));
    EXPECT_EQ(list.GetDocuments().size(), 2u);
}

TEST(CraftedFilesImport, EachCraftedFileIsSkippedWithoutItsCost) {
    modeltest::SourceGuard source;
    const std::string folder = testenv::MakeTempDir("crafted");
    for (const crafted::HostileFile& hostile : crafted::HostileFiles()) {
        SCOPED_TRACE(hostile.name);
        // write returns the path of the file it produced. A fresh list for each file keeps the
        // cases apart.
        const std::string path = hostile.write(folder + "/crafted.dcm");
        CPatientList list;
        bool result = false;
        const sanwatch::ScopedLeaksIgnored ignored;
        // LargestAllocation runs the import and reports the largest single allocation made during
        // it. The 4 MiB bound limits how much any crafted file can make the import reserve at
        // once.
        const std::size_t largest =
            sanwatch::LargestAllocation([&] { result = AddDicomFile(list, path, {}, 0, nullptr); });
        // The call succeeds while adding no patient, so a crafted file is skipped rather than
        // reported as a failure.
        EXPECT_TRUE(result);
        EXPECT_TRUE(list.m_lstPatients.empty());
        EXPECT_LT(largest, 4 * sanwatch::kMiB);
    }
}

} // namespace
