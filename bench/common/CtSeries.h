// The CT series the benchmarks load and download: 300 slices of 512 x 512, 2.5 mm apart, made
// from the pixels and header of the real CT slice (CtSlice.h) and written uncompressed.
#pragma once

#include <string>
#include <vector>

namespace bench {

constexpr int kCtSeriesSlices = 300;

struct CtSeries {
    std::string folder;             // a new temporary folder holding the slices
    std::vector<std::string> files; // CT0001.dcm ... in order
    std::string error;              // why there is no series; empty when there is
};

// The path of slice index (from 0) in folder: "<folder>/CT0001.dcm" for index 0.
std::string CtSlicePath(const std::string& folder, int index);

// Writes the series into a new folder below $TMPDIR whose name starts with prefix.
CtSeries MakeCtSeries(const std::string& pydicomFolder, const std::string& prefix);

} // namespace bench
