/*
 * Reads the header attributes of a DICOM dataset through DCMTK into a DHI: texts, decimals parsed
 * without regard to locale, pixel spacing or ultrasound regions, and per-frame timing tables.
 * DIVExtractHeaderInfo is the entry point and calls the others in order. Regions and spacing come
 * first, then the scalar facts, then the frame count checked against what the pixel data can hold,
 * which sizes the tables DIVFillFrameTiming fills. Most absent or unparsable attributes leave
 * their member at its prior value. Missing bit-depth attributes return a message, and an empty
 * text means success.
 */
#include "view/stack/DIVHeaderInfo.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvrat.h>

#include "view/DIVLog.h"
#include "view/DIVStrings.h"

// All six still 0, as the loader leaves them unless all six values parse, answers false.
bool DHI::HasOrientation() const {
    for (float cosine : ImageOrientationPatient) {
        if (std::fabs(cosine) > 0.001f) {
            return true;
        }
    }
    return false;
}

namespace {

// A decimal number at the start of text (blanks and a plus sign allowed before it), whatever
// the process's locale; nothing for text without a number or a non-finite one.
bool ParseDecimal(const std::string& text, double& value) {
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped here.
    // Trailing text is ignored: "1.5mm" gives 1.5 and "+2" gives 2.
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return false;
    }
    if (text[begin] == '+') {
        ++begin;
    }
    double parsed = 0.0;
    const auto result = std::from_chars(text.data() + begin, text.data() + text.size(), parsed);
    // An out-of-range number fails in from_chars, and "inf" or "nan" parse but fail the finiteness
    // test. On every failure, value is left untouched.
    if (result.ec != std::errc() || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

// Value `index` of a decimal-string attribute.
bool ReadDecimal(DcmItem& item, const DcmTagKey& tag, unsigned long index, double& value) {
    OFString text;
    // A missing attribute or a missing value at index fails the find, and a non-numeric one fails
    // the parse. Either way value keeps what it held, so the DHI defaults survive.
    return item.findAndGetOFString(tag, text, index).good() && ParseDecimal(text.c_str(), value);
}

// All values of an attribute as one text (values joined by "\").
bool ReadAllValues(DcmItem& item, const DcmTagKey& tag, CString& value) {
    OFString text;
    if (item.findAndGetOFStringArray(tag, text).bad()) {
        return false;
    }
    value = CString(text.c_str());
    return true;
}

bool ReadText(DcmItem& item, const DcmTagKey& tag, CString& value) {
    OFString text;
    if (item.findAndGetOFString(tag, text).bad()) {
        return false;
    }
    value = CString(text.c_str());
    return true;
}

// A pair of spacings (row, column); the second is the first when only one value is given.
bool ReadSpacing(DcmItem& item, const DcmTagKey& tag, DHI& facts) {
    double row = 0.0;
    if (!ReadDecimal(item, tag, 0, row)) {
        return false;
    }
    // Defaulting the column to the row means "0.5" alone gives 0.5 for both, while "0.5\0.4" gives
    // 0.5 and 0.4. facts is written only after the first value parsed.
    double column = row;
    ReadDecimal(item, tag, 1, column);
    facts.PixelRowSpacing = row;
    facts.PixelColSpacing = column;
    return true;
}

USREGION ReadRegion(DcmItem& item) {
    // Each attribute is copied only when found with the expected type, so a missing one keeps the
    // USREGION default: flags 2, everything else 0.
    USREGION region;
    Uint16 u16 = 0;
    Uint32 u32 = 0;
    Sint32 s32 = 0;
    Float64 f64 = 0.0;
    if (item.findAndGetUint16(DCM_RegionSpatialFormat, u16).good())
        region.spatialFormat = u16;
    if (item.findAndGetUint16(DCM_RegionDataType, u16).good())
        region.dataType = u16;
    if (item.findAndGetUint32(DCM_RegionFlags, u32).good())
        region.flags = u32;
    if (item.findAndGetUint32(DCM_RegionLocationMinX0, u32).good())
        region.minX0 = static_cast<float>(u32);
    if (item.findAndGetUint32(DCM_RegionLocationMinY0, u32).good())
        region.minY0 = static_cast<float>(u32);
    if (item.findAndGetUint32(DCM_RegionLocationMaxX1, u32).good())
        region.maxX1 = static_cast<float>(u32);
    if (item.findAndGetUint32(DCM_RegionLocationMaxY1, u32).good())
        region.maxY1 = static_cast<float>(u32);
    if (item.findAndGetSint32(DCM_ReferencePixelX0, s32).good())
        region.referencePixelX0 = static_cast<float>(s32);
    if (item.findAndGetSint32(DCM_ReferencePixelY0, s32).good())
        region.referencePixelY0 = static_cast<float>(s32);
    if (item.findAndGetUint16(DCM_PhysicalUnitsXDirection, u16).good())
        region.physicalUnitsX = u16;
    if (item.findAndGetUint16(DCM_PhysicalUnitsYDirection, u16).good())
        region.physicalUnitsY = u16;
    if (item.findAndGetFloat64(DCM_ReferencePixelPhysicalValueX, f64).good())
        region.referencePixelPhysicalValueX = f64;
    if (item.findAndGetFloat64(DCM_ReferencePixelPhysicalValueY, f64).good())
        region.referencePixelPhysicalValueY = f64;
    if (item.findAndGetFloat64(DCM_PhysicalDeltaX, f64).good())
        region.physicalDeltaX = f64;
    if (item.findAndGetFloat64(DCM_PhysicalDeltaY, f64).good())
        region.physicalDeltaY = f64;
    if (item.findAndGetUint32(DCM_TransducerFrequency, u32).good())
        region.transducerFrequency = u32;
    return region;
}

// A time in milliseconds that the tables may hold: finite and not negative (zero allowed when
// allowZero), else the default increment.
float UsableTime(bool present, double value, bool allowZero) {
    // Examples: absent gives 62.5; 0 gives 62.5 for Frame Time but 0 within a vector; -5, NaN or
    // 1e40 (beyond float) give 62.5; 40 gives 40.
    if (!present || !std::isfinite(value) || value < 0.0 || (value == 0.0 && !allowZero) ||
        value > std::numeric_limits<float>::max()) {
        return kDIVDefaultFrameIncrement;
    }
    return static_cast<float>(value);
}

void FillEvenTiming(int frames, float increment, DHI& facts) {
    const std::size_t n = static_cast<std::size_t>(frames);
    // Example: 3 frames at 40 give increments 0, 40, 40, 40 and start times 0, 40, 80, 120, the
    // extra entry holding the lap length.
    facts.FrameIncrements.assign(n + 1, increment);
    facts.FrameStartTimes.assign(n + 1, 0.0f);
    facts.FrameIncrements[0] = 0.0f;
    for (std::size_t i = 1; i <= n; ++i) {
        facts.FrameStartTimes[i] = static_cast<float>(static_cast<double>(i) * increment);
    }
}

} // namespace

bool DIVPointInRegion(float x, float y, const USREGION& region) {
    // The box is half-open, min inclusive and max exclusive. With minX0 10 and maxX1 20, x 10 is
    // inside and x 20 is outside.
    const float width = region.maxX1 - region.minX0;
    const float height = region.maxY1 - region.minY0;
    return region.minX0 <= x && x < region.minX0 + width && region.minY0 <= y &&
           y < region.minY0 + height;
}

void DIVReadUltrasoundRegions(DcmItem& dataset, DHI& facts) {
    // When Pixel Spacing parses, neither the region sequence nor Imager Pixel Spacing is read.
    if (ReadSpacing(dataset, DCM_PixelSpacing, facts)) {
        return; // an image with Pixel Spacing has no ultrasound regions
    }
    DcmSequenceOfItems* sequence = nullptr;
    // A present sequence ends the reading even when it has no items, so Imager Pixel Spacing is
    // read only when neither Pixel Spacing nor a region sequence exists.
    if (dataset.findAndGetSequence(DCM_SequenceOfUltrasoundRegions, sequence).good() && sequence) {
        const unsigned long count = sequence->card();
        for (unsigned long i = 0; i < count; ++i) {
            DcmItem* item = sequence->getItem(i);
            if (!item) {
                continue; // its place keeps the defaults when a later region is stored
            }
            // Growing to i + 1 instead of appending keeps each region at its sequence index, with
            // any gaps filled by default regions.
            if (facts.UsRegions.size() <= i) {
                facts.UsRegions.resize(i + 1);
            }
            facts.UsRegions[i] = ReadRegion(*item);
        }
        return;
    }
    ReadSpacing(dataset, DCM_ImagerPixelSpacing, facts);
}

int DIVHeaderFrameCount(DcmItem& dataset) {
    OFString text;
    if (dataset.findAndGetOFString(DCM_NumberOfFrames, text).bad()) {
        return 1;
    }
    double number = 0.0;
    // Values below 1 (0, negatives, 0.5) and text that does not parse give one frame. A fraction
    // is truncated below, so "3.7" claims 3.
    if (!ParseDecimal(text.c_str(), number) || number < 1.0) {
        qCInfo(lcDIView, "Number of Frames \"%s\" taken as 1", text.c_str());
        return 1;
    }
    const std::int64_t claimed =
        number >= 2147483647.0 ? std::int64_t{2147483647} : static_cast<std::int64_t>(number);

    // What the pixel data can hold.
    std::int64_t capacity = 1;
    DcmElement* element = nullptr;
    if (dataset.findAndGetElement(DCM_PixelData, element).good() && element) {
        auto* pixelData = dynamic_cast<DcmPixelData*>(element);
        DcmPixelSequence* fragments = nullptr;
        E_TransferSyntax xfer = EXS_Unknown;
        const DcmRepresentationParameter* parameter = nullptr;
        if (pixelData) {
            pixelData->getOriginalRepresentationKey(xfer, parameter);
        }
        // Example: 11 items, an offset table plus 10 fragments, give a capacity of 10; a lone
        // offset table still counts as one frame.
        if (pixelData && DcmXfer(xfer).isEncapsulated() &&
            pixelData->getEncapsulatedRepresentation(xfer, parameter, fragments).good() &&
            fragments) {
            // The first item is the offset table; a frame needs at least one fragment.
            capacity = fragments->card() > 1 ? static_cast<std::int64_t>(fragments->card()) - 1 : 1;
        } else {
            Uint16 rows = 0, columns = 0, samples = 1, bitsAllocated = 0;
            dataset.findAndGetUint16(DCM_Rows, rows);
            dataset.findAndGetUint16(DCM_Columns, columns);
            dataset.findAndGetUint16(DCM_SamplesPerPixel, samples);
            dataset.findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
            // Example: 512 x 512, one sample and 8 bits make 2,097,152 bits a frame, so 10,485,760
            // bytes of pixel data hold 40 frames. A samples value of 0 counts as 1, and zero rows,
            // columns or bits leave the capacity at 1.
            const std::uint64_t frameBits = std::uint64_t{rows} * columns *
                                            std::uint64_t{samples ? samples : 1u} * bitsAllocated;
            if (frameBits != 0) {
                capacity =
                    static_cast<std::int64_t>(std::uint64_t{element->getLength()} * 8 / frameBits);
            }
        }
    }
    if (capacity < 1) {
        capacity = 1;
    }
    // Example: a claim of 50 frames with room for 40 answers 40, so the count returned never
    // exceeds the capacity computed above.
    if (claimed > capacity) {
        qCInfo(lcDIView, "Number of Frames %lld limited to the %lld the pixel data holds",
               static_cast<long long>(claimed), static_cast<long long>(capacity));
        return static_cast<int>(capacity);
    }
    return static_cast<int>(claimed);
}

void DIVFillFrameTiming(DcmItem& dataset, int frames, DHI& facts) {
    // At least one frame keeps the tables at two entries or more and keeps the vector path's n - 1
    // index in range.
    if (frames < 1) {
        frames = 1;
    }
    DcmTagKey pointer;
    DcmElement* element = nullptr;
    bool hasPointer = false;
    // The pointer decides the source: Frame Time gives even timing, Frame Time Vector gives
    // per-frame times, and anything else or no pointer gives the 62.5 ms default.
    if (dataset.findAndGetElement(DCM_FrameIncrementPointer, element).good() && element) {
        if (auto* tag = dynamic_cast<DcmAttributeTag*>(element)) {
            hasPointer = tag->getTagVal(pointer, 0).good();
        }
    }
    if (hasPointer && pointer == DCM_FrameTime) {
        CString text;
        double value = 0.0;
        // Parsing the joined text takes only the first value, since parsing stops at the first
        // backslash. FrameTime records the parsed value even when it is unusable, while the tables
        // fall back to the default.
        const bool present =
            ReadAllValues(dataset, DCM_FrameTime, text) && ParseDecimal(text.str(), value);
        if (present) {
            facts.FrameTime = static_cast<float>(value);
        }
        FillEvenTiming(frames, UsableTime(present, value, false), facts);
        return;
    }
    if (hasPointer && pointer == DCM_FrameTimeVector) {
        const std::size_t n = static_cast<std::size_t>(frames);
        facts.FrameIncrements.assign(n + 1, 0.0f);
        facts.FrameStartTimes.assign(n + 1, 0.0f);
        // The whole value as stored, split here: the toolkit counts the values afresh for
        // each one it hands out, indexed or as an array, which is quadratic in their number.
        const char* raw = nullptr;
        const bool hasVector =
            dataset.findAndGetString(DCM_FrameTimeVector, raw).good() && raw != nullptr;
        const std::string vector = hasVector ? raw : "";
        std::size_t at = 0;
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            double value = 0.0;
            bool present = false;
            // Values are consumed left to right. Once the text runs out, at becomes npos and the
            // remaining frames get the default. Example: "0\40" over 3 frames gives increments 0,
            // 40, 62.5 and start times 0, 40, 102.5.
            if (hasVector && at != std::string::npos) {
                const std::size_t end = vector.find('\\', at);
                present = ParseDecimal(
                    vector.substr(at, end == std::string::npos ? std::string::npos : end - at),
                    value);
                at = end == std::string::npos ? std::string::npos : end + 1;
            }
            const float increment = UsableTime(present, value, true);
            sum += increment;
            facts.FrameIncrements[i] = increment;
            // Start time i includes increment i itself, so it is the running sum through frame i.
            facts.FrameStartTimes[i] = static_cast<float>(sum);
        }
        // The extra entry repeats the last increment, and the lap length adds it once more: 62.5
        // and 165 in the example above.
        facts.FrameIncrements[n] = facts.FrameIncrements[n - 1];
        facts.FrameStartTimes[n] = static_cast<float>(facts.FrameIncrements[n] + sum);
        return;
    }
    FillEvenTiming(frames, kDIVDefaultFrameIncrement, facts);
}

CString DIVExtractHeaderInfo(DcmItem& dataset, DHI& facts) {
    if (ReadText(dataset, DCM_PhotometricInterpretation, facts.PhotometricInterpretation)) {
        // The first three letters are compared without regard to case: "MONOCHROME2" gives 0 and
        // "RGB" gives 1. With no attribute, ColorImage keeps its value.
        facts.ColorImage =
            facts.PhotometricInterpretation.Left(3).CompareNoCase("MON") != 0 ? 1 : 0;
    }
    DIVReadUltrasoundRegions(dataset, facts);
    if (ReadText(dataset, DCM_Modality, facts.Modality)) {
        facts.CT = facts.Modality == "CT" ? 1 : 0;
    }
    ReadAllValues(dataset, DCM_ImageType, facts.ImageType);
    ReadAllValues(dataset, DCM_PatientOrientation, facts.PatientOrientation);
    ReadDecimal(dataset, DCM_RescaleSlope, 0, facts.RescaleSlope);
    ReadDecimal(dataset, DCM_RescaleIntercept, 0, facts.RescaleIntercept);

    // Reads stop at the first missing attribute, and the early return leaves every later member,
    // timing tables included, at its prior value.
    if (dataset.findAndGetUint16(DCM_BitsAllocated, facts.BitsAllocated).bad() ||
        dataset.findAndGetUint16(DCM_BitsStored, facts.BitsStored).bad() ||
        dataset.findAndGetUint16(DCM_HighBit, facts.HighBit).bad()) {
        return DIVLoadString(res::kIdsDivMissingBits);
    }
    dataset.findAndGetUint16(DCM_Columns, facts.Columns);
    dataset.findAndGetUint16(DCM_Rows, facts.Rows);
    ReadDecimal(dataset, DCM_WindowCenter, 0, facts.WindowCenter);
    ReadDecimal(dataset, DCM_WindowWidth, 0, facts.WindowWidth);
    double value = 0.0;
    if (ReadDecimal(dataset, DCM_SliceLocation, 0, value)) {
        facts.SliceLocation = static_cast<float>(value);
    }
    if (ReadDecimal(dataset, DCM_SliceThickness, 0, value)) {
        facts.SliceThickness = static_cast<float>(value);
    }

    double position[3] = {};
    unsigned long found = 0;
    while (found < 3 && ReadDecimal(dataset, DCM_ImagePositionPatient, found, position[found])) {
        ++found;
    }
    if (found == 3) {
        for (int i = 0; i < 3; ++i) {
            facts.ImagePositionPatient[i] = static_cast<float>(position[i]);
        }
    }
    double orientation[6] = {};
    found = 0;
    while (found < 6 &&
           ReadDecimal(dataset, DCM_ImageOrientationPatient, found, orientation[found])) {
        ++found;
    }
    if (found == 6) {
        for (int i = 0; i < 6; ++i) {
            facts.ImageOrientationPatient[i] = static_cast<float>(orientation[i]);
        }
    }
    ReadText(dataset, DCM_FrameOfReferenceUID, facts.FrameOfReferenceUID);

    // The cine bar reads the timing tables of every item, so they are always filled.
    const int frames = DIVHeaderFrameCount(dataset);
    DIVFillFrameTiming(dataset, frames, facts);
    OFString numberOfFrames;
    // Preferred Playback Sequencing is read only when the dataset states Number of Frames;
    // otherwise it stays 0, looping.
    if (dataset.findAndGetOFString(DCM_NumberOfFrames, numberOfFrames).good()) {
        dataset.findAndGetUint16(DCM_PreferredPlaybackSequencing,
                                 facts.PreferredPlaybackSequencing);
    }
    return CString();
}
