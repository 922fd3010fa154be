// Reading the header facts of a stack item from its DICOM dataset. Header values are outside
// input: counts are clamped to what the pixel data can hold and timing values to sane ranges.
//
// The dataset is only read; callers serialise access to it (the loader holds g_StackLock).
#pragma once

#include "platform/CString.h"
#include "view/stack/DHI.h"

class DcmItem;

// Fills facts from the dataset (facts should be reset first). Returns an empty text on
// success, or "Missing bits attribute" when Bits Allocated, Bits Stored or High Bit is
// missing; the facts read before that stay set.
CString DIVExtractHeaderInfo(DcmItem& dataset, DHI& facts);

// Fills the pixel spacing and the ultrasound regions: Pixel Spacing when present (then there
// are no regions), else the Sequence of Ultrasound Regions, else Imager Pixel Spacing.
void DIVReadUltrasoundRegions(DcmItem& dataset, DHI& facts);

// Whether image point (x, y) lies in the region, compared in single precision.
bool DIVPointInRegion(float x, float y, const USREGION& region);

// The number of frames of the image: Number of Frames (0028,0008), 1 when it is absent, not a
// number, 0 or negative, and at most the number of frames the Pixel Data can hold (native: its
// length over the frame size; encapsulated: its fragments; none: 1). Always at least 1.
int DIVHeaderFrameCount(DcmItem& dataset);

// Fills the frame timing tables for `frames` frames (at least 1) as the Frame Increment
// Pointer says: Frame Time, Frame Time Vector, or 62.5 ms per frame when the pointer is absent
// or names neither. Missing, negative or non-finite times count as 62.5 ms.
void DIVFillFrameTiming(DcmItem& dataset, int frames, DHI& facts);
