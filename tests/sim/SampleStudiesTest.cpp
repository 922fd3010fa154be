// The demo's sample studies as the script makes them with DCMTK's tools, listed and served by
// the stand-in cloud service.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "Accounts.h"
#include "CloudPages.h"
#include "HttpFetch.h"
#include "RezedService.h"
#include "ServiceSetup.h"
#include "StudyCatalog.h"
#include "tests/common/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Runs the script into a new folder; the folder, or "" when the script failed.
std::string MakeSamples(const std::string& folder) {
    // The script path comes from a build-time macro placed between single quotes; the script's
    // standard output goes to standard error so it shows in the test log, and any nonzero exit
    // status yields "".
    const std::string command = "'" ZR_SAMPLE_STUDIES_SCRIPT "' '" + folder + "' >&2";
    return std::system(command.c_str()) == 0 ? folder : std::string();
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Walks patients, then their studies, in catalog order and returns the first study with that
// modality, or nullptr; the pointer points into catalog and is valid only while catalog lives.
const rezed::CatalogStudy* StudyOfModality(const rezed::StudyCatalog& catalog,
                                           const std::string& modality) {
    for (const rezed::CatalogPatient& patient : catalog.Patients()) {
        for (const rezed::CatalogStudy& study : patient.studies) {
            if (study.modality == modality) {
                return &study;
            }
        }
    }
    return nullptr;
}

std::unique_ptr<DcmFileFormat> Load(const std::string& path) {
    auto file = std::make_unique<DcmFileFormat>();
    // Gives nullptr when DCMTK cannot load the file, so callers test the pointer before using it.
    return file->loadFile(path.c_str()).good() ? std::move(file) : nullptr;
}

TEST(SampleStudiesTest, ScriptMakesTheDemoStudiesOnce) {
    // MakeTempDir gives a new folder, and the script creates "studies" below it.
    const std::string folder = MakeSamples(testenv::MakeTempDir("samples") + "/studies");
    ASSERT_FALSE(folder.empty());
    const rezed::StudyCatalog catalog = rezed::StudyCatalog::FromFolder(folder);
    ASSERT_EQ(catalog.Patients().size(), 3u);

    // The CT series: five slices 5 mm apart, then the picture and the presentation state.
    const rezed::CatalogStudy* ct = StudyOfModality(catalog, "CT");
    ASSERT_NE(ct, nullptr);
    ASSERT_EQ(ct->series.size(), 3u);
    const rezed::CatalogSeries& slices = ct->series[0];
    EXPECT_EQ(slices.modality, "CT");
    EXPECT_EQ(slices.description, "Sample CT");
    ASSERT_EQ(slices.documents.size(), 5u);
    // The expected z of slice i is the first slice's z plus 5 mm times i: with a first z of 10,
    // slice 3 must lie at 25, within 0.001.
    double firstZ = 0;
    for (size_t i = 0; i < slices.documents.size(); ++i) {
        const rezed::CatalogDocument& slice = slices.documents[i];
        EXPECT_EQ(slice.instanceNumber, std::to_string(i + 1));
        auto file = Load(slice.file);
        ASSERT_TRUE(file);
        Float64 z = 0;
        // Index 2 picks the third value of Image Position (Patient), which is the z coordinate.
        ASSERT_TRUE(file->getDataset()->findAndGetFloat64(DCM_ImagePositionPatient, z, 2).good());
        firstZ = i == 0 ? z : firstZ;
        EXPECT_NEAR(z, firstZ + 5.0 * static_cast<double>(i), 1e-3) << i;
    }
    const rezed::CatalogSeries& pictures = ct->series[1];
    ASSERT_EQ(pictures.documents.size(), 1u);
    EXPECT_EQ(pictures.documents[0].type, "JPG");
    EXPECT_EQ(ReadBytes(pictures.documents[0].file).substr(0, 3), "\xFF\xD8\xFF");
    const rezed::CatalogSeries& states = ct->series[2];
    EXPECT_EQ(states.modality, "PR");
    ASSERT_EQ(states.documents.size(), 1u);
    EXPECT_EQ(states.documents[0].type, "PR");
    auto state = Load(states.documents[0].file);
    ASSERT_TRUE(state);
    OFString referenced;
    // The last argument searches into sequences, so the referenced SOP Instance UID is found
    // there; it must be the first slice's key.
    ASSERT_TRUE(state->getDataset()
                    ->findAndGetOFString(DCM_ReferencedSOPInstanceUID, referenced, 0, true)
                    .good());
    EXPECT_EQ(referenced.c_str(), slices.documents[0].key);

    const rezed::CatalogStudy* mr = StudyOfModality(catalog, "MR");
    ASSERT_NE(mr, nullptr);
    EXPECT_EQ(mr->CountImages(), 1u);
    const rezed::CatalogStudy* dose = StudyOfModality(catalog, "RTDOSE");
    ASSERT_NE(dose, nullptr);
    ASSERT_EQ(dose->CountImages(), 1u);
    auto doseFile = Load(dose->series[0].documents[0].file);
    ASSERT_TRUE(doseFile);
    Sint32 frames = 0;
    // More than one frame shows that the dose file holds a multi-frame object.
    EXPECT_TRUE(doseFile->getDataset()->findAndGetSint32(DCM_NumberOfFrames, frames).good());
    EXPECT_GT(frames, 1);
    // Each copy has UIDs of its own.
    EXPECT_NE(ct->uid, mr->uid);
    EXPECT_NE(slices.documents[0].key, slices.documents[1].key);

    // A second run keeps what the first made.
    ASSERT_EQ(MakeSamples(folder), folder);
    const rezed::StudyCatalog again = rezed::StudyCatalog::FromFolder(folder);
    const rezed::CatalogStudy* ctAgain = StudyOfModality(again, "CT");
    ASSERT_NE(ctAgain, nullptr);
    EXPECT_EQ(ctAgain->uid, ct->uid);
    EXPECT_EQ(again.CountDocuments(), catalog.CountDocuments());
    // No half-made folder is left beside it.
    std::vector<std::string> beside;
    // The parent is a fresh temporary folder, so any scratch folder the script left behind would
    // show up here beside "studies".
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(folder).parent_path())) {
        beside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(beside, std::vector<std::string>{"studies"});
}

TEST(SampleStudiesTest, ServiceServesThePicture) {
    const std::string folder = MakeSamples(testenv::MakeTempDir("served") + "/studies");
    ASSERT_FALSE(folder.empty());
    rezed::RezedService service;
    ASSERT_TRUE(service.Start()) << service.ErrorText();
    // The catalog, accounts and pages are wired here by hand on the script's folder, not on the
    // shared fixture folder.
    auto catalog =
        std::make_shared<const rezed::StudyCatalog>(rezed::StudyCatalog::FromFolder(folder));
    auto pages = std::make_shared<rezed::CloudPages>(catalog, std::make_shared<rezed::Accounts>(),
                                                     service.BaseAddress());
    rezed::InstallCloudPages(service, pages);
    const rezed::CatalogStudy* ct = StudyOfModality(*catalog, "CT");
    ASSERT_NE(ct, nullptr);
    // The CT study's second series holds the picture, and its Path() is appended to the service's
    // base address.
    const rezed::CatalogDocument& picture = ct->series.at(1).documents.at(0);
    const simtest::Fetched fetched = simtest::Download(service.BaseAddress() + picture.Path());
    ASSERT_TRUE(fetched.ok) << fetched.code << " " << fetched.error;
    EXPECT_EQ(fetched.body, ReadBytes(picture.file));
}

} // namespace
