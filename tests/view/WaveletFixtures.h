// DICOM files in the maker's wavelet transfer syntax, written byte by byte (the DICOM toolkit
// cannot write a syntax it does not know), with pixel data from the stand-in decoder's format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wavelet {

struct FileRecipe {
    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
    std::uint16_t bitsAllocated = 16;
    std::uint16_t bitsStored = 12;
    std::vector<std::uint8_t> pixelBytes; // the compressed stream
    bool encapsulated = true;             // else one value of defined length
};

// Writes the file; false when it cannot be written.
bool WriteFile(const std::string& path, const FileRecipe& recipe);

} // namespace wavelet
