// The loader's second and third tries: the repair of a dataset before a second decode, and the
// conversion into the temporary folder, which is made once and never for a decode refused on
// a bound. Reads of a file and writes into the temporary folder are counted with inotify.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrobow.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "J2kFixtures.h"
#include "StackFixtures.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/IImageData.h"
#include "view/stack/DIVLoaderThreads.h"
#include "view/stack/DIVStack.h"
#include "view/stack/DIVStackItem.h"

namespace fs = std::filesystem;

namespace {

// Counts the events of one kind (files written, files opened) on the files of a folder from
// now on. Closes are watched too: the kernel merges an event into an unread one just like it.
class FileEvents {
public:
    FileEvents(const std::string& folder, std::uint32_t counted)
        : m_fd(inotify_init1(IN_NONBLOCK)), m_counted(counted) {
        if (m_fd >= 0) {
            inotify_add_watch(m_fd, folder.c_str(), counted | IN_CLOSE);
        }
    }
    ~FileEvents() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;

    bool Ready() const { return m_fd >= 0; }

    // How many events `name` had since the watch began.
    int Count(const std::string& name) {
        alignas(inotify_event) std::array<char, 4096> buffer{};
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
            if (n <= 0) {
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                if (event->len > 0) {
                    m_events.emplace_back(event->name, event->mask);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return static_cast<int>(
            std::count_if(m_events.begin(), m_events.end(), [&](const auto& event) {
                return event.first == name && (event.second & m_counted) != 0;
            }));
    }

private:
    int m_fd;
    std::uint32_t m_counted;
    std::vector<std::pair<std::string, std::uint32_t>> m_events;
};

class LoaderRepair : public stackfix::StackTest {
protected:
    std::string Folder() const { return testenv::MakeTempDir("repair"); }
};

// The loader's first decode: the dataset as read, with its flags, under the lock every decode
// takes first.
EI_Status FirstBuildStatus(DcmDataset& dataset) {
    std::lock_guard lock(g_StackLock);
    const E_TransferSyntax xfer = dataset.getOriginalXfer();
    DicomImage image(&dataset, xfer, CIF_AcrNemaCompatibility | CIF_MayDetachPixelData, 0UL,
                     xfer == EXS_JPEG2000LosslessOnly ? 0UL : 1UL);
    return image.getStatus();
}

// A 4 x 4 RGB image, colour by pixel, red = 10 × pixel index, without Planar Configuration.
void WriteRgbWithoutPlanarConfiguration(const std::string& path) {
    stackfix::ImageRecipe recipe;
    recipe.edit = [](DcmDataset& d) {
        d.putAndInsertUint16(DCM_SamplesPerPixel, 3);
        d.putAndInsertString(DCM_PhotometricInterpretation, "RGB");
        d.putAndInsertUint16(DCM_BitsAllocated, 8);
        d.putAndInsertUint16(DCM_BitsStored, 8);
        d.putAndInsertUint16(DCM_HighBit, 7);
        std::vector<Uint8> bytes;
        for (Uint8 i = 0; i < 16; ++i) {
            bytes.insert(bytes.end(), {static_cast<Uint8>(10 * i), 0, 200});
        }
        d.putAndInsertUint8Array(DCM_PixelData, bytes.data(), bytes.size());
        d.findAndDeleteElement(DCM_PlanarConfiguration);
    };
    stackfix::WriteImage(path, recipe);
}

TEST_F(LoaderRepair, AColourImageWithoutPlanarConfigurationIsDecodedAfterTheRepair) {
    const std::string path = Folder() + "/rgb_no_planar.dcm";
    WriteRgbWithoutPlanarConfiguration(path);
    {
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.c_str()).good());
        ASSERT_NE(FirstBuildStatus(*file.getDataset()), EIS_Normal)
            << "the first decode fails, so the repair is what decodes it";
    }
    FileEvents writes(DIVTempFolder(), IN_CLOSE_WRITE);
    const std::shared_ptr<DIVStackItem> item = LoadOne(path);
    ASSERT_TRUE(item->GetErrorText().IsEmpty()) << item->GetErrorText().GetString();
    EXPECT_EQ(writes.Count("rgb_no_planar.dcm"), 0) << "no conversion was needed";
    DicomImage* image = item->GetFirstImage();
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isMonochrome());
    const auto* rgb = static_cast<const Uint8*>(image->getOutputData(8));
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb[3 * 5], 50);
    EXPECT_EQ(rgb[3 * 5 + 2], 200);
}

// Inserting MONOCHROME2 never rescues a first decode: with the ACR-NEMA compatibility flag the
// toolkit takes an image without Photometric Interpretation as MONOCHROME2 already. Every real
// image of the corpus, stripped of the attribute, decodes (or fails) the same with the repair.
TEST(MonochromeRepair, NoImageWithoutPhotometricInterpretationNeedsIt) {
    const fs::path folder = fs::path(testenv::PydicomFile("CT_small.dcm")).parent_path();
    int decoded = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".dcm") {
            continue;
        }
        EI_Status status[2] = {EIS_Normal, EIS_Normal};
        bool image = true;
        for (int repaired = 0; repaired < 2 && image; ++repaired) {
            DcmFileFormat file;
            DcmDataset* dataset = file.getDataset();
            image = file.loadFile(entry.path().c_str()).good() && dataset->tagExists(DCM_PixelData);
            dataset->findAndDeleteElement(DCM_PhotometricInterpretation);
            if (repaired) {
                dataset->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
            }
            status[repaired] = FirstBuildStatus(*dataset);
        }
        if (!image) {
            continue;
        }
        EXPECT_FALSE(status[0] != EIS_Normal && status[1] == EIS_Normal)
            << entry.path().filename() << " needs the repair";
        decoded += status[0] == EIS_Normal ? 1 : 0;
    }
    EXPECT_GT(decoded, 30) << "the corpus was read";
}

TEST_F(LoaderRepair, AnImageWithoutPhotometricInterpretationIsShownAsMonochrome2) {
    const std::string path = Folder() + "/no_photometric.dcm";
    stackfix::ImageRecipe recipe;
    recipe.edit = [](DcmDataset& d) { d.findAndDeleteElement(DCM_PhotometricInterpretation); };
    stackfix::WriteImage(path, recipe);
    const std::shared_ptr<DIVStackItem> item = LoadOne(path);
    ASSERT_TRUE(item->GetErrorText().IsEmpty()) << item->GetErrorText().GetString();
    EXPECT_EQ(item->GetFirstImage()->getPhotometricInterpretation(), EPI_Monochrome2);
}

// Rows written with the VR UN: the toolkit keeps it as an unknown element, so the image lacks
// its Rows, but the copy written as implicit little endian gets its VR from the dictionary.
void WriteUnknownVrRows(const std::string& path, Uint16 bitsStored) {
    stackfix::ImageRecipe recipe;
    recipe.bitsAllocated = 8;
    recipe.bitsStored = bitsStored;
    recipe.highBit = 7;
    recipe.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    recipe.edit = [](DcmDataset& d) {
        const Uint8 rows[2] = {4, 0};
        auto* unknown = new DcmOtherByteOtherWord(DcmTag(DCM_Rows, EVR_UN));
        unknown->putUint8Array(rows, 2);
        d.findAndDeleteElement(DCM_Rows);
        d.insert(unknown);
    };
    stackfix::WriteImage(path, recipe);
}

TEST_F(LoaderRepair, AFileTheToolkitCannotDecodeIsConvertedOnceAndShownFromTheCopy) {
    const std::string path = Folder() + "/unknown_vr.dcm";
    WriteUnknownVrRows(path, 8);
    FileEvents writes(DIVTempFolder(), IN_CLOSE_WRITE);
    ASSERT_TRUE(writes.Ready());
    const std::shared_ptr<DIVStackItem> item = LoadOne(path);
    ASSERT_TRUE(item->GetErrorText().IsEmpty()) << item->GetErrorText().GetString();
    EXPECT_EQ(writes.Count("unknown_vr.dcm"), 1);
    EXPECT_TRUE(fs::exists(DIVTempFolder() + "/unknown_vr.dcm"));
    DicomImage* image = item->GetFirstImage();
    ASSERT_TRUE(image);
    image->setMinMaxWindow();
    const auto* grey = static_cast<const Uint8*>(image->getOutputData(8));
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey[0], 0);
    EXPECT_EQ(grey[15], 255);
}

TEST_F(LoaderRepair, ACopyThatFailsAgainIsNotConvertedASecondTime) {
    const std::string path = Folder() + "/unknown_vr_bad_bits.dcm";
    WriteUnknownVrRows(path, 12); // more bits stored than allocated
    FileEvents writes(DIVTempFolder(), IN_CLOSE_WRITE);
    ASSERT_TRUE(writes.Ready());
    const std::shared_ptr<DIVStackItem> item = LoadOne(path);
    const CString error = item->GetErrorText();
    EXPECT_EQ(error.Left(4), "*** ");
    EXPECT_NE(error.Find("\nFile unknown_vr_bad_bits.dcm"), -1) << error.GetString();
    EXPECT_EQ(writes.Count("unknown_vr_bad_bits.dcm"), 1);
    EXPECT_EQ(item->GetFirstImage(), nullptr);
}

// Files whose decode is refused on a bound: a frame larger than its code stream, and a JPEG
// stream on which the toolkit's scan would never end (it would hold g_StackLock for ever).
// Each fails at its first try with the toolkit's status text; neither the repair's second
// decode nor a conversion is tried.
TEST_F(LoaderRepair, ARefusalOnABoundIsNotTriedAgain) {
    const std::vector<std::uint8_t> temJpeg = {0xFF, 0xD8, 0xFF, 0x01, 0x00, 0x00, 0xFF, 0xD9};
    std::vector<std::int32_t> samples(8 * 8, 100);
    const std::vector<std::uint8_t> small = j2k::EncodeGrey(samples, 8, 8, 12, false);
    struct Case {
        const char* file;
        j2k::PixelModule module;
        std::vector<std::uint8_t> fragment;
        E_TransferSyntax xfer;
    } cases[] = {
        {"j2k_32768.dcm", j2k::Module(32768, 32768, 1, 16, 12), small, EXS_JPEG2000LosslessOnly},
        {"jpeg_tem.dcm", j2k::Module(4, 4, 1, 8, 8), temJpeg, EXS_JPEGProcess1},
    };
    for (const Case& c : cases) {
        const std::string path = Folder() + "/" + c.file;
        {
            auto dataset = j2k::MakeDataset(c.module, {c.fragment}, c.xfer);
            dataset->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
            DcmFileFormat file(dataset.get());
            ASSERT_TRUE(file.saveFile(path.c_str(), c.xfer).good()) << c.file;
        }
        FileEvents opens(fs::path(path).parent_path().string(), IN_OPEN);
        ASSERT_TRUE(opens.Ready());
        const std::shared_ptr<DIVStackItem> item = LoadOne(path);
        EXPECT_EQ(item->GetErrorText(), CString("*** Invalid DICOM image \nFile ") + c.file);
        EXPECT_EQ(item->GetFirstImage(), nullptr);
        EXPECT_EQ(opens.Count(c.file), 1) << c.file << ": read once, for one try";
    }
}

} // namespace
