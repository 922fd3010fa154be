// DHI: the header facts of one stack item, and USREGION, one ultrasound region. Filled by the
// item's loader (DIVExtractHeaderInfo) before the item is listed; read and partly written by
// the view afterwards, on the user-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/CString.h"

// Unset values of the module's doubles and floats.
inline constexpr double kDIVUnset = -9999.0;
// A value above this counts as set.
inline constexpr double kDIVSetThreshold = -9990.0;
// Frame increment used when the header gives no usable frame timing, in milliseconds.
inline constexpr float kDIVDefaultFrameIncrement = 62.5f;

struct USREGION {
    std::uint16_t spatialFormat = 0;           // Region Spatial Format (0018,6012)
    std::uint16_t dataType = 0;                // Region Data Type (0018,6014)
    std::uint32_t flags = 2;                   // Region Flags (0018,6016)
    float minX0 = 0;                           // Region Location Min X0 (0018,6018)
    float minY0 = 0;                           // Region Location Min Y0 (0018,601A)
    float maxX1 = 0;                           // Region Location Max X1 (0018,601C)
    float maxY1 = 0;                           // Region Location Max Y1 (0018,601E)
    float referencePixelX0 = 0;                // Reference Pixel X0 (0018,6020)
    float referencePixelY0 = 0;                // Reference Pixel Y0 (0018,6022)
    std::uint16_t physicalUnitsX = 0;          // Physical Units X Direction (0018,6024)
    std::uint16_t physicalUnitsY = 0;          // Physical Units Y Direction (0018,6026)
    double referencePixelPhysicalValueX = 0.0; // (0018,6028)
    double referencePixelPhysicalValueY = 0.0; // (0018,602A)
    double physicalDeltaX = 0.0;               // Physical Delta X (0018,602C)
    double physicalDeltaY = 0.0;               // Physical Delta Y (0018,602E)
    std::uint32_t transducerFrequency = 0;     // Transducer Frequency (0018,6030)
};

struct DHI {
    CString PhotometricInterpretation;
    int ColorImage = 0; // 1 unless the photometric interpretation starts with "MON"
    CString Modality;
    CString PatientOrientation; // all values as one text
    CString ImageType;          // all values as one text
    int CT = 0;                 // 1 when the modality is exactly "CT"
    double RescaleSlope = 1.0;
    double RescaleIntercept = 0.0;
    std::uint16_t BitsAllocated = 0;
    std::uint16_t BitsStored = 0;
    std::uint16_t HighBit = 0;
    std::uint16_t Columns = 0;
    std::uint16_t Rows = 0;
    double WindowCenter = kDIVUnset;
    double WindowWidth = kDIVUnset;
    double PixelRowSpacing = kDIVUnset; // Pixel Spacing, else Imager Pixel Spacing, value 0
    double PixelColSpacing = kDIVUnset; // value 1 (value 0 when there is only one)
    float ImageOrientationPatient[6] = {0, 0, 0, 0, 0, 0}; // all six or none
    float ImagePositionPatient[3] = {0, 0, 0};             // all three or none
    float SliceThickness = static_cast<float>(kDIVUnset);
    float SliceLocation = static_cast<float>(kDIVUnset);
    CString FrameOfReferenceUID;
    float FrameTime = static_cast<float>(kDIVUnset); // Frame Time (0018,1063), milliseconds
    // One entry more than frames. Increments: entry k is the time from frame k - 1 to frame k
    // (entry 0 is 0, the last repeats the one before it); start times: entry k is the time from
    // the start of a lap to frame k, the last entry the length of a lap. Always filled by the
    // loader, so the cine bar can read them.
    std::vector<float> FrameIncrements;
    std::vector<float> FrameStartTimes;
    std::uint16_t PreferredPlaybackSequencing = 0; // 0 looping, 1 sweeping
    // Texts of the attribute legend lines, keyed by element * 65536 + group.
    std::map<std::uint32_t, CString> LegendValues;
    int VoiLutChoice = -1;
    int WindowChoice = -1;
    std::vector<USREGION> UsRegions;
    int SelectedRegion = -1;
    int HoveredRegion = -1;

    // Every member back to its value after construction.
    void Reset() { *this = DHI(); }
    // Whether any direction cosine of the orientation has a magnitude above 0.001.
    bool HasOrientation() const;
};
