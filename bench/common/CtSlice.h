// The real CT slice the benchmarks start from: pydicom's 693_J2KI.dcm, a 512 x 512
// lossy JPEG 2000 slice, decoded with OpenJPEG.
#pragma once

#include <memory>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>

#include "J2kFixtures.h"

namespace bench {

struct CtSlice {
    std::unique_ptr<DcmDataset> dataset; // the slice's header, Pixel Data removed
    j2k::Component pixels;               // the decoded samples
    std::string error;                   // why there is no slice; empty when there is
};

// Reads and decodes the slice from the folder of pydicom's test files.
CtSlice ReadCtSlice(const std::string& pydicomFolder);

// The slice with its pixels as uncompressed 16-bit Pixel Data (a new dataset, header copied).
std::unique_ptr<DcmDataset> UncompressedCopy(const CtSlice& slice);

// A new empty folder below $TMPDIR (or /tmp) whose name starts with prefix; empty on failure.
std::string MakeTempFolder(const std::string& prefix);

} // namespace bench
