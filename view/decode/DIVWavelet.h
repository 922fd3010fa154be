// The binding to the external wavelet decoder library ("WDec.so", C entry "decompress"), which
// decompresses pixel data in the maker's wavelet transfer syntax and ".CMP" raw pictures.
//
// The DICOM toolkit does not know the wavelet transfer syntax: such a file reads as implicit
// little endian with encapsulated pixel data, and DIVIsWaveletFile recognises it by the
// Transfer Syntax UID of its meta header.
//
// The library state is touched only under g_StackLock (taken by every call here) or at start-up
// and shut-down; callers never keep the entry across calls of DIVLoadWaveletDecoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctypes.h>

#include "platform/CString.h"

class DcmDataset;
class DcmFileFormat;
class DcmMetaInfo;
class DicomImage;

// Failure codes of DIVLoadWaveletDecoder.
inline constexpr int kWaveletLibraryMissing = 301;
inline constexpr int kWaveletEntryMissing = 302;

// Makes sure the library is loaded and its entry resolved; every 101st call while it is loaded
// unloads and loads it afresh. `code` must be 0 on entry. On failure sets errorText (string
// 60010 or 60011) and code (301 or 302) and returns false; also false when code was not 0.
bool DIVLoadWaveletDecoder(CString& errorText, int& code);

// Unloads the library when it is loaded. Shut-down only.
void DIVUnloadWaveletDecoder();

// Decompresses the Pixel Data of a dataset in the wavelet syntax into rows × columns samples
// of (bitsAllocated + 7) / 8 bytes and returns an image on the dataset, or null. `code`
// receives the library's response: on a non-zero response the dataset is left unchanged. An
// output size that is 0 or does not fit 32 bits, pixel data that cannot be had, or an output
// larger than the stream could fill (DIVWaveletOutputPlausible; noted with
// DIVNoteBoundRefusal) gives null with code 0, allocates no output and calls nothing; a library
// that is not loaded gives code 301. The dataset stays the caller's and must outlive the image;
// Bits Allocated is rounded up to whole bytes.
std::unique_ptr<DicomImage> DIVDecompressWavelet(DcmDataset* dataset, Uint16 rows,
                                                 Uint16 bitsAllocated, Uint16 columns, int& code);

// Calls the library's entry on raw bytes. False, with nothing called, when the library is not
// loaded or a size does not fit 32 bits; true otherwise, with the library's response.
bool DIVCallWaveletDecompress(const Uint8* input, std::size_t inputSize, Uint8* output,
                              std::size_t outputSize, int& response);

// rows × columns × ((bitsAllocated + 7) / 8) bytes, computed in 64 bits; nothing when it is 0
// or does not fit the library's 32-bit size.
std::optional<std::uint32_t> DIVWaveletOutputSize(std::int64_t rows, std::int64_t columns,
                                                  std::int64_t bitsAllocated);

// Whether the file's meta header names the wavelet transfer syntax.
bool DIVIsWaveletFile(DcmFileFormat& file);
bool DIVIsWaveletTransferSyntaxUid(const char* uid);

// How many times the library has been loaded in this process (for the reload check).
int DIVWaveletDecoderLoadCount();
