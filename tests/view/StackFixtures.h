// Fixtures of the stack and view tests: small DICOM files written with the DICOM toolkit, a
// message recorder that stands in for a view window, and waits on the event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QtGlobal>

#include "platform/Messages.h"
#include "view/stack/DIVStack.h"
#include "view/stack/DIVStackNotice.h"

class DcmDataset;
class DiPixel;

namespace stackfix {

struct ImageRecipe {
    std::string modality = "CT";
    std::uint16_t rows = 4;
    std::uint16_t columns = 4;
    std::uint16_t bitsAllocated = 16;
    std::uint16_t bitsStored = 12;
    std::uint16_t highBit = 11;
    int frames = 1;                    // pixel data for this many frames
    std::vector<std::uint16_t> pixels; // one frame's samples, repeated; a ramp when empty
    bool orientation = true;           // Image Orientation (Patient) 1\0\0\0\1\0
    // Last changes to the dataset before it is written (remove or add attributes).
    std::function<void(DcmDataset&)> edit;
};

// Writes a monochrome explicit little endian file; the dataset is written as edited. Throws
// std::runtime_error when the file cannot be written.
void WriteImage(const std::string& path, const ImageRecipe& recipe);

// A Sequence of Ultrasound Regions in dataset: one item per region, with its location
// (min x0, min y0, max x1, max y1) in image pixels.
struct RegionLocation {
    std::uint32_t minX0, minY0, maxX1, maxY1;
};
void AddUltrasoundRegions(DcmDataset& dataset, const std::vector<RegionLocation>& regions);
// Appends to the VOI LUT Sequence of dataset a 12-bit LUT of four entries from 0 that maps
// every stored value to `out`; the explanation is left out when empty.
void AddConstantVoiLut(DcmDataset& dataset, std::uint16_t out, const std::string& explanation);
// Writes a 512 x 256 ultrasound image (a ramp) with those regions.
void WriteUltrasoundImage(const std::string& path, const std::vector<RegionLocation>& regions);

// Writes a JPEG 2000 lossless-only file of `frames` grey 8 x 6 frames, 12 bits; frame f holds
// the value 100 * f + x everywhere in column x.
void WriteJpeg2000Frames(const std::string& path, int frames);

// Sample `index` of intermediate pixel data, whatever its representation; NaN outside.
double SampleAt(const DiPixel& pixels, unsigned long index);

// A view window stand-in: records the stack messages it receives, in order.
class MessageRecorder : public platform::MessageTarget {
public:
    struct Entry {
        UINT id = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        DIVStackNotice notice;
        std::string path; // the notice's item's file path, when the item is still there
    };
    ~MessageRecorder() override;
    const std::vector<Entry>& Entries() const { return m_entries; }
    // The message ids received for one file path, in order.
    std::vector<UINT> IdsFor(const std::string& path) const;
    int Count(UINT id) const;

protected:
    LRESULT OnMessage(const platform::Message& message) override;

private:
    std::vector<Entry> m_entries;
};

// The bound of a wait that ends as soon as its condition holds: far beyond what the wait takes
// on a loaded machine.
inline constexpr int kWaitMs = 60000;
// Processes events until done() is true or timeoutMs pass; returns done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs);
// Delivers every event posted so far.
void DeliverPostedEvents();
// Empties the process-wide item cache.
void ClearItemCache();

// A stack of its own with a message recorder as its view; the item cache is emptied before and
// after each test, and the stack's loaders are stopped and waited for after it.
class StackTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds one image under the stack lock and starts its loader.
    void Add(const std::string& path, const CString& presentationStates = CString());
    // Waits until `count` items have reported completion; false after the time-out.
    bool WaitForCompleted(int count);
    // Adds one image and waits for it; the item listed last.
    std::shared_ptr<DIVStackItem> LoadOne(const std::string& path);

    MessageRecorder recorder;
    DIVStack stack{recorder.TargetRef()};
};

// Collects the module's log lines for the life of the object.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // The lines collected so far; the list is empty afterwards.
    std::vector<std::string> Take();

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text);
    QtMessageHandler m_previous = nullptr;
};

// pydicom's five axial CT slices of one frame of reference.
std::vector<std::string> Ct5nSlices();

} // namespace stackfix
