// The DICOM file utilities meeting files crafted against the toolkit: each is unreadable at
// once, without its cost, and nothing the toolkit throws leaves them.
#include <gtest/gtest.h>

#include <string>

#include "model/CPatientList.h"
#include "sources/dicom/DicomDirReader.h"
#include "sources/dicom/DicomTagValue.h"
#include "tests/common/CraftedDicomFiles.h"
#include "tests/common/SanitizerWatch.h"
#include "tests/common/TestEnvironment.h"
#include "tests/model/ModelTestSupport.h"

namespace {

// For every crafted file, two tag reads, one with "0x"-prefixed numbers and one without, must both
// return empty, and no single allocation during them may reach 4 MiB.
TEST(CraftedDicomFiles, TheTagReaderFindsNothingInEachWithoutItsCost) {
    const std::string folder = testenv::MakeTempDir("tags");
    for (const crafted::HostileFile& hostile : crafted::HostileFiles()) {
        SCOPED_TRACE(hostile.name);
        const std::string path = hostile.write(folder + "/crafted.pr");
        CString references, modality;
        // Leaks are ignored only while this object lives, that is, for one file's reads.
        const sanwatch::ScopedLeaksIgnored ignored; // the toolkit's objects of a throw
        const std::size_t largest = sanwatch::LargestAllocation([&] {
            references = GetDicomTagValue(path, "0x0008", "0x1155", 2, true);
            modality = GetDicomTagValue(path, "0008", "0060", 0, false);
        });
        EXPECT_EQ(references, "");
        EXPECT_EQ(modality, "");
        EXPECT_LT(largest, 4 * sanwatch::kMiB);
    }
}

TEST(CraftedDicomFiles, EachReadAsADicomDirGivesAnEmptyListWithoutItsCost) {
    modeltest::SourceGuard source;
    const std::string folder = testenv::MakeTempDir("dicomdir");
    for (const crafted::HostileFile& hostile : crafted::HostileFiles()) {
        SCOPED_TRACE(hostile.name);
        const std::string path = hostile.write(folder + "/DICOMDIR");
        CPatientList list;
        // The list starts with one patient, so an empty list afterwards shows the load replaced it
        // even though the file gave nothing; LoadDicomDir must still report success.
        list.AddPatient(modeltest::Patient("OLD"));
        bool result = false;
        const sanwatch::ScopedLeaksIgnored ignored;
        const std::size_t largest = sanwatch::LargestAllocation(
            [&] { result = LoadDicomDir(path.c_str(), &list, {}, 0, nullptr); });
        EXPECT_TRUE(result);
        EXPECT_TRUE(list.m_lstPatients.empty());
        EXPECT_LT(largest, 4 * sanwatch::kMiB);
    }
}

} // namespace
