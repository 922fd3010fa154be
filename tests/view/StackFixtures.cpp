/*
 * Builds the inputs and instruments the stack tests use: DICOM files assembled with DCMTK from a
 * recipe, a message target that records each stack notice with the path of its item, waits that
 * run the Qt event loop, and a Qt log handler that gathers lines into one process-wide list under
 * a mutex. StackTest joins them. Each test gets a stack whose view is the recorder. Add queues an
 * image under the stack lock and then starts loaders, and completion is counted from the recorded
 * stackItemCompleted messages. TearDown empties the shared item cache only after the stack's
 * loaders and any stray loader threads have been stopped and joined.
 */
#include "StackFixtures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmimgle/dipixel.h>

#include "J2kFixtures.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/IImageData.h"
#include "view/stack/DIVLoaderThreads.h"
#include "view/stack/DIVStackItem.h"

namespace stackfix {

void AddUltrasoundRegions(DcmDataset& dataset, const std::vector<RegionLocation>& regions) {
    for (const RegionLocation& r : regions) {
        DcmItem* item = nullptr;
        // Position -2 makes DCMTK create a new item and append it, so a second call adds regions
        // after those already there instead of replacing them. A failed ASSERT_TRUE returns from
        // this void function and leaves the remaining regions out.
        ASSERT_TRUE(
            dataset.findOrCreateSequenceItem(DCM_SequenceOfUltrasoundRegions, item, -2).good());
        item->putAndInsertUint32(DCM_RegionLocationMinX0, r.minX0);
        item->putAndInsertUint32(DCM_RegionLocationMinY0, r.minY0);
        item->putAndInsertUint32(DCM_RegionLocationMaxX1, r.maxX1);
        item->putAndInsertUint32(DCM_RegionLocationMaxY1, r.maxY1);
    }
}

void AddConstantVoiLut(DcmDataset& dataset, std::uint16_t out, const std::string& explanation) {
    DcmItem* lut = nullptr;
    ASSERT_TRUE(dataset.findOrCreateSequenceItem(DCM_VOILUTSequence, lut, -2).good());
    // The descriptor holds the entry count, the first stored value mapped and the bits per entry.
    // With all four data values equal to out, stored values 0 to 3 map to out.
    const Uint16 descriptor[] = {4, 0, 12};
    const Uint16 data[] = {out, out, out, out};
    lut->putAndInsertUint16Array(DCM_LUTDescriptor, descriptor, 3);
    lut->putAndInsertUint16Array(DCM_LUTData, data, 4);
    if (!explanation.empty()) {
        lut->putAndInsertString(DCM_LUTExplanation, explanation.c_str());
    }
}

void WriteUltrasoundImage(const std::string& path, const std::vector<RegionLocation>& regions) {
    ImageRecipe recipe;
    recipe.modality = "US";
    recipe.columns = 512;
    recipe.rows = 256;
    // Capturing regions by reference is enough because WriteImage calls edit before it returns and
    // does not keep the recipe.
    recipe.edit = [&regions](DcmDataset& d) { AddUltrasoundRegions(d, regions); };
    WriteImage(path, recipe);
}

void WriteImage(const std::string& path, const ImageRecipe& recipe) {
    DcmFileFormat file;
    DcmDataset* data = file.getDataset();
    // dcmGenerateUniqueIdentifier writes the new UID into this buffer and returns it. 100
    // characters leave room beyond the 64-character UID limit.
    char uid[100];
    // The SOP class is CT Image Storage whatever recipe.modality says, for example for the US
    // files written by WriteUltrasoundImage.
    data->putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
    data->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
    data->putAndInsertString(DCM_Modality, recipe.modality.c_str());
    data->putAndInsertString(DCM_FrameOfReferenceUID, "1.2.826.0.1.3680043.2.1125.77");
    if (recipe.orientation) {
        data->putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
        data->putAndInsertString(DCM_ImagePositionPatient, "0\\0\\0");
    }
    data->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    data->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    data->putAndInsertUint16(DCM_Rows, recipe.rows);
    data->putAndInsertUint16(DCM_Columns, recipe.columns);
    data->putAndInsertUint16(DCM_BitsAllocated, recipe.bitsAllocated);
    data->putAndInsertUint16(DCM_BitsStored, recipe.bitsStored);
    data->putAndInsertUint16(DCM_HighBit, recipe.highBit);
    data->putAndInsertUint16(DCM_PixelRepresentation, 0);
    // Single-frame files carry no Number of Frames. The edit hook can still add one or overwrite
    // this value.
    if (recipe.frames > 1) {
        data->putAndInsertString(DCM_NumberOfFrames, std::to_string(recipe.frames).c_str());
    }
    // Rows is widened before the multiply because two uint16_t operands would be promoted to int,
    // and 65535 * 65535 overflows int.
    const std::size_t samples = std::size_t{recipe.rows} * recipe.columns;
    std::vector<std::uint16_t> frame = recipe.pixels;
    // The ramp is (i * 37) mod 2^min(bitsStored, 15). With 12 bits stored, sample 1 is 37 and
    // sample 111 is 4107 mod 4096 = 11.
    if (frame.empty()) {
        for (std::size_t i = 0; i < samples; ++i) {
            frame.push_back(static_cast<std::uint16_t>(
                (i * 37) % (1u << std::min<int>(recipe.bitsStored, 15))));
        }
    }
    // Explicit pixels shorter than rows * columns are padded with zeros, and longer ones are cut,
    // so every frame has exactly that many samples.
    frame.resize(samples, 0);
    // In 8-bit files each value keeps only its low byte. std::max makes a frame count of zero or
    // less still write one frame.
    if (recipe.bitsAllocated == 8) {
        std::vector<Uint8> bytes;
        for (int f = 0; f < std::max(recipe.frames, 1); ++f) {
            for (std::uint16_t v : frame) {
                bytes.push_back(static_cast<Uint8>(v));
            }
        }
        data->putAndInsertUint8Array(DCM_PixelData, bytes.data(), bytes.size());
    } else {
        std::vector<Uint16> words;
        for (int f = 0; f < std::max(recipe.frames, 1); ++f) {
            words.insert(words.end(), frame.begin(), frame.end());
        }
        data->putAndInsertUint16Array(DCM_PixelData, words.data(), words.size());
    }
    // The edit runs after every attribute and the pixel data are in place, so it can change or
    // remove any of them, including Number of Frames.
    if (recipe.edit) {
        recipe.edit(*data);
    }
    if (file.saveFile(path.c_str(), EXS_LittleEndianExplicit).bad()) {
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteJpeg2000Frames(const std::string& path, int frames) {
    constexpr std::uint32_t kWidth = 8;
    constexpr std::uint32_t kHeight = 6;
    std::vector<std::vector<std::uint8_t>> streams;
    for (int f = 0; f < frames; ++f) {
        std::vector<std::int32_t> samples;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                // Within a frame, every row repeats 100 * f + x. Frame 2, column 5 gives 205. The
                // largest x is 7, so values stay within 12 bits (4095) while f is at most 40.
                samples.push_back(100 * f + static_cast<std::int32_t>(x));
            }
        }
        // One encoded stream per frame, in frame order.
        streams.push_back(j2k::EncodeGrey(samples, kWidth, kHeight, 12, false));
    }
    j2k::PixelModule module;
    module.rows = kHeight;
    module.columns = kWidth;
    module.bitsStored = 12;
    module.numberOfFrames = frames;
    std::unique_ptr<DcmDataset> dataset = j2k::MakeDataset(module, streams);
    char uid[100];
    dataset->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    dataset->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
    dataset->putAndInsertString(DCM_Modality, "OT");
    DcmFileFormat file(dataset.get());
    if (file.saveFile(path.c_str(), EXS_JPEG2000LosslessOnly).bad()) {
        throw std::runtime_error("cannot write " + path);
    }
}

double SampleAt(const DiPixel& pixels, unsigned long index) {
    // An out-of-range index or missing data gives NaN, so callers can compare the result without
    // first checking the count.
    if (index >= pixels.getCount() || !pixels.getData()) {
        return std::nan("");
    }
    const void* data = pixels.getData();
    switch (pixels.getRepresentation()) {
    case EPR_Uint8:
        return static_cast<const Uint8*>(data)[index];
    case EPR_Sint8:
        return static_cast<const Sint8*>(data)[index];
    case EPR_Uint16:
        return static_cast<const Uint16*>(data)[index];
    case EPR_Sint16:
        return static_cast<const Sint16*>(data)[index];
    case EPR_Uint32:
        return static_cast<const Uint32*>(data)[index];
    case EPR_Sint32:
        return static_cast<const Sint32*>(data)[index];
    }
    // A representation not handled by the switch also yields NaN.
    return std::nan("");
}

MessageRecorder::~MessageRecorder() {
    DetachTarget();
}

LRESULT MessageRecorder::OnMessage(const platform::Message& message) {
    Entry entry;
    entry.id = message.id;
    entry.wParam = message.wParam;
    entry.lParam = message.lParam;
    // The pointer form of std::any_cast returns null when the payload holds something other than a
    // DIVStackNotice. Such messages keep an empty notice and an empty path.
    if (const auto* notice = std::any_cast<DIVStackNotice>(&message.payload)) {
        entry.notice = *notice;
        // The item is held weakly. When it has already been freed the path stays empty, and IdsFor
        // will not attribute the message to any file.
        if (const auto item = notice->item.lock()) {
            entry.path = item->GetFilePath().str();
        }
    }
    m_entries.push_back(std::move(entry));
    // Every message is answered with 0.
    return 0;
}

// This is a linear scan in receipt order. Entries with no notice, or whose item had expired, have
// an empty path, so asking for "" returns them.
std::vector<UINT> MessageRecorder::IdsFor(const std::string& path) const {
    std::vector<UINT> ids;
    for (const Entry& entry : m_entries) {
        if (entry.path == path) {
            ids.push_back(entry.id);
        }
    }
    return ids;
}

int MessageRecorder::Count(UINT id) const {
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [id](const Entry& e) { return e.id == id; }));
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    // QTest::qWaitFor keeps processing events between checks, so messages posted by loader threads
    // are delivered while the test waits.
    return QTest::qWaitFor(done, timeoutMs);
}

void DeliverPostedEvents() {
    // With no receiver given, Qt dispatches every event already posted for objects on the calling
    // thread.
    QCoreApplication::sendPostedEvents();
}

void ClearItemCache() {
    // The cache is only touched under g_StackLock, as the tests' own Cached lookup also does.
    std::lock_guard lock(g_StackLock);
    DIVGetStackItemCache().clear();
}

void StackTest::SetUp() {
    ClearItemCache();
}

void StackTest::TearDown() {
    // The order matters. Loaders are told to stop and are waited for before the stack is cleared,
    // stray loader threads are joined, and only then is the shared cache emptied for the next
    // test.
    stack.SetStopping();
    stack.WaitForLoaderThreads();
    stack.Clear();
    DIVJoinStrayLoaderThreads();
    ClearItemCache();
}

void StackTest::Add(const std::string& path, const CString& presentationStates) {
    {
        // Several tests call Add while already holding a DIVStackLockGuard, so the same thread
        // takes the stack lock again here.
        DIVStackLockGuard lock;
        stack.AddImageData(IImageData(path.c_str(), "1.2.3", presentationStates));
    }
    // Loaders are started only after the guard is released.
    stack.StartLoaders();
}

bool StackTest::WaitForCompleted(int count) {
    // The count covers every completion the recorder has seen since the test began, not only those
    // of the latest Add.
    return WaitUntil([&] { return recorder.Count(DIVMessages().stackItemCompleted) >= count; });
}

std::shared_ptr<DIVStackItem> StackTest::LoadOne(const std::string& path) {
    Add(path);
    // The target is one more completion than already recorded: after two loads the count is 2, so
    // this waits for 3. The result is the item listed last.
    EXPECT_TRUE(WaitForCompleted(recorder.Count(DIVMessages().stackItemCompleted) + 1));
    return stack.GetItem(stack.GetItemCount() - 1);
}

namespace {

// Function-local statics are shared by every LogCapture. Handle is static, so it can be passed to
// qInstallMessageHandler as a plain function pointer.
std::mutex& LogMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& LogLines() {
    static std::vector<std::string> lines;
    return lines;
}

} // namespace

LogCapture::LogCapture() {
    std::lock_guard lock(LogMutex());
    LogLines().clear();
    // The handler it replaces is kept so the destructor can put it back. Lines from before this
    // point are discarded.
    m_previous = qInstallMessageHandler(&LogCapture::Handle);
}

LogCapture::~LogCapture() {
    // Restoring the previous handler does not clear the collected lines.
    qInstallMessageHandler(m_previous);
}

std::vector<std::string> LogCapture::Take() {
    std::lock_guard lock(LogMutex());
    // The lines are moved out under the same mutex that Handle writes under.
    return std::move(LogLines());
}

// Message type and context are ignored, so every level is collected. While installed, messages are
// not passed on to the previous handler.
void LogCapture::Handle(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard lock(LogMutex());
    LogLines().push_back(text.toStdString());
}

std::vector<std::string> Ct5nSlices() {
    const std::string folder = testenv::PydicomFile("dicomdirtests/98892001/CT5N");
    std::vector<std::string> files;
    // Directory iteration order is unspecified. Sorting the full paths gives the tests a stable
    // slice order, and every entry in the folder is included.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace stackfix
