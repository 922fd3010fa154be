/*
 * Loads an external decompression library on demand and turns a wavelet-coded dataset's pixel data
 * into an uncompressed image. DIVLoadWaveletDecoder opens the library by absolute path and
 * resolves its entry into shared state. DIVDecompressWavelet then reads only that stored entry, so
 * a successful load must come first. It joins the compressed fragments, checks the header's output
 * size against the stream length, calls the entry through DIVCallWaveletDecompress and replaces
 * the Pixel Data with the result. The library state is shared under g_StackLock, while the
 * configured path has its own mutex because setting it takes no other lock.
 */
#include "view/decode/DIVWavelet.h"

#include <dlfcn.h>

#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "platform/Folders.h"
#include "platform/SystemUids.h"
#include "view/DIVModule.h"
#include "view/DIVStrings.h"
#include "view/IDicomImageView.h"
#include "view/decode/DIVDecodeBounds.h"

namespace {

using DecompressEntry = std::int32_t (*)(const std::uint8_t* input, std::uint32_t inputSize,
                                         std::uint8_t* output, std::uint32_t outputSize);

constexpr unsigned kUsesBeforeReload = 100;
constexpr char kLibraryFileName[] = "WDec.so";
constexpr char kEntryName[] = "decompress";

// handle and entry come from dlopen and dlsym. useCount counts calls since the last load and
// drives the reload. loads counts every load in the process and is never reset.
struct WaveletLibrary {
    void* handle = nullptr;
    DecompressEntry entry = nullptr;
    unsigned useCount = 0;
    int loads = 0;
};

// Guarded by g_StackLock.
WaveletLibrary& Library() {
    static WaveletLibrary library;
    return library;
}

// Kept apart from the library state so that DIVSetWaveletDecoderPath can run without g_StackLock.
struct ConfiguredPath {
    std::mutex mutex;
    std::string path;
};

ConfiguredPath& Configured() {
    static ConfiguredPath configured;
    return configured;
}

// A configured path wins. Otherwise the file is looked for beside the program. A program path
// without a slash yields the bare name, which DIVLoadWaveletDecoder then refuses because it does
// not start with '/'.
std::string LibraryPath() {
    {
        ConfiguredPath& configured = Configured();
        std::lock_guard lock(configured.mutex);
        if (!configured.path.empty()) {
            return configured.path;
        }
    }
    const std::string program = platform::ProgramFilePath();
    const std::size_t slash = program.find_last_of('/');
    return slash == std::string::npos ? std::string(kLibraryFileName)
                                      : program.substr(0, slash + 1) + kLibraryFileName;
}

// useCount goes back to 0, so the next load starts counting afresh. loads is kept.
void Unload(WaveletLibrary& library) {
    if (library.handle) {
        dlclose(library.handle);
    }
    library.handle = nullptr;
    library.entry = nullptr;
    library.useCount = 0;
}

// The compressed bytes of the Pixel Data: the fragments after the offset table of an
// encapsulated value, else the value itself. False when there are none.
bool PixelBytes(DcmDataset& dataset, std::vector<Uint8>& joined, const Uint8*& bytes,
                std::size_t& count) {
    DcmElement* element = nullptr;
    if (dataset.findAndGetElement(DCM_PixelData, element).bad() || !element) {
        return false;
    }
    // Any element that is not DcmPixelData, or has no encapsulated representation, falls through
    // to the plain value below.
    if (auto* pixelData = dynamic_cast<DcmPixelData*>(element)) {
        E_TransferSyntax xfer = EXS_Unknown;
        const DcmRepresentationParameter* parameter = nullptr;
        pixelData->getOriginalRepresentationKey(xfer, parameter);
        DcmPixelSequence* sequence = nullptr;
        if (pixelData->getEncapsulatedRepresentation(xfer, parameter, sequence).good() &&
            sequence) {
            // Index 0 is the offset table and is skipped. A fragment that cannot be read is left
            // out silently, so the joined stream can be shorter than the stored one.
            for (unsigned long i = 1; i < sequence->card(); ++i) {
                DcmPixelItem* fragment = nullptr;
                Uint8* data = nullptr;
                if (sequence->getItem(fragment, i).good() && fragment &&
                    fragment->getUint8Array(data).good() && data) {
                    joined.insert(joined.end(), data, data + fragment->getLength());
                }
            }
            // bytes points into joined, so the caller must keep joined alive and unchanged while
            // it uses bytes.
            bytes = joined.data();
            count = joined.size();
            return count > 0;
        }
    }
    Uint8* data = nullptr;
    if (element->getUint8Array(data).bad() || !data || element->getLength() == 0) {
        return false;
    }
    bytes = data;
    count = element->getLength();
    return true;
}

} // namespace

std::optional<std::uint32_t> DIVWaveletOutputSize(std::int64_t rows, std::int64_t columns,
                                                  std::int64_t bitsAllocated) {
    // These limits keep the 64-bit product from overflowing. The largest case is 65535 × 65535 ×
    // 8192 bytes, about 3.5e13. Example: 512 rows × 512 columns × 16 bits gives 512 × 512 × 2 =
    // 524288.
    if (rows <= 0 || columns <= 0 || bitsAllocated <= 0 || rows > 0xFFFF || columns > 0xFFFF ||
        bitsAllocated > 0xFFFF) {
        return std::nullopt;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(rows) *
                               static_cast<std::uint64_t>(columns) *
                               static_cast<std::uint64_t>((bitsAllocated + 7) / 8);
    if (size == 0 || size > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(size);
}

void DIVSetWaveletDecoderPath(const CString& absolutePath) {
    ConfiguredPath& configured = Configured();
    std::lock_guard lock(configured.mutex);
    configured.path = absolutePath.str();
}

bool DIVLoadWaveletDecoder(CString& errorText, int& code) {
    std::lock_guard stackLock(g_StackLock);
    WaveletLibrary& library = Library();
    if (library.handle) {
        // A fresh load leaves useCount at 0, and each later call raises it by 1. The call that
        // finds it at 100 unloads, and the code below loads again.
        if (library.useCount >= kUsesBeforeReload) {
            Unload(library);
        } else {
            ++library.useCount;
        }
    }
    if (!library.handle) {
        // Only an absolute path: a bare name would be searched for on the library path.
        const std::string path = LibraryPath();
        if (!path.empty() && path.front() == '/') {
            library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        if (!library.handle) {
            errorText = DIVLoadString(res::kIdsDivWaveletLibraryMissing);
            code = kWaveletLibraryMissing;
            return false;
        }
        ++library.loads;
    }
    // The entry is looked up again on every call, even when the handle was already open.
    library.entry = reinterpret_cast<DecompressEntry>(dlsym(library.handle, kEntryName));
    if (!library.entry) {
        errorText = DIVLoadString(res::kIdsDivWaveletEntryMissing);
        code = kWaveletEntryMissing;
        return false;
    }
    return code == 0;
}

void DIVUnloadWaveletDecoder() {
    std::lock_guard stackLock(g_StackLock);
    Unload(Library());
}

int DIVWaveletDecoderLoadCount() {
    std::lock_guard stackLock(g_StackLock);
    return Library().loads;
}

bool DIVCallWaveletDecompress(const Uint8* input, std::size_t inputSize, Uint8* output,
                              std::size_t outputSize, int& response) {
    std::lock_guard stackLock(g_StackLock);
    // The entry is read and called under the lock, so a reload on another thread cannot close the
    // library during the call.
    const DecompressEntry entry = Library().entry;
    if (!entry || inputSize > std::numeric_limits<std::uint32_t>::max() ||
        outputSize > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    response = entry(input, static_cast<std::uint32_t>(inputSize), output,
                     static_cast<std::uint32_t>(outputSize));
    return true;
}

std::unique_ptr<DicomImage> DIVDecompressWavelet(DcmDataset* dataset, Uint16 rows,
                                                 Uint16 bitsAllocated, Uint16 columns, int& code) {
    std::lock_guard stackLock(g_StackLock);
    code = 0;
    const std::optional<std::uint32_t> outputSize =
        DIVWaveletOutputSize(rows, columns, bitsAllocated);
    if (!dataset || !outputSize) {
        return nullptr;
    }
    if (!Library().entry) {
        code = kWaveletLibraryMissing;
        return nullptr;
    }
    std::vector<Uint8> joined;
    const Uint8* input = nullptr;
    std::size_t inputSize = 0;
    if (!PixelBytes(*dataset, joined, input, inputSize)) {
        return nullptr;
    }
    // The header's size is allocated only when the stream could fill it.
    if (!DIVWaveletOutputPlausible(inputSize, *outputSize)) {
        DIVNoteBoundRefusal();
        return nullptr;
    }
    std::vector<Uint8> output;
    try {
        // Failing to allocate gives null with code still 0, like the other refusals before the
        // call.
        output.assign(*outputSize, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    int response = 0;
    if (!DIVCallWaveletDecompress(input, inputSize, output.data(), output.size(), response)) {
        return nullptr;
    }
    // code takes the library's response only once the call was made. Every earlier return leaves
    // it at 0 or 301.
    code = response;
    if (response != 0) {
        return nullptr;
    }
    // Two-byte samples are words (OW), stored by the library little endian.
    OFCondition put = EC_Normal;
    if ((bitsAllocated + 7) / 8 == 2) {
        // outputSize is rows × columns × 2 here, so it is even and no byte is dropped. Bytes are
        // paired low first whatever the host's byte order.
        std::vector<Uint16> words(output.size() / 2);
        for (std::size_t i = 0; i < words.size(); ++i) {
            words[i] = static_cast<Uint16>(output[2 * i] | (output[2 * i + 1] << 8));
        }
        put = dataset->putAndInsertUint16Array(DCM_PixelData, words.data(),
                                               static_cast<unsigned long>(words.size()));
    } else {
        // One-byte samples go in as bytes, and so do samples of three or more bytes.
        put = dataset->putAndInsertUint8Array(DCM_PixelData, output.data(), *outputSize);
    }
    if (put.bad()) {
        return nullptr;
    }
    // The output holds whole bytes per sample: say so, or the image would be read packed.
    if (bitsAllocated % 8 != 0) {
        // Example: Bits Allocated 12 gives (12 + 7) / 8 = 2 bytes per sample, taking the word path
        // above, and is rewritten as 16.
        dataset->putAndInsertUint16(DCM_BitsAllocated,
                                    static_cast<Uint16>((bitsAllocated + 7) / 8 * 8));
    }
    // The Pixel Data is now native, so the image reads the dataset as implicit little endian
    // rather than in its original syntax.
    return std::make_unique<DicomImage>(dataset, EXS_LittleEndianImplicit, CIF_AcrNemaCompatibility,
                                        0, 0);
}

bool DIVIsWaveletTransferSyntaxUid(const char* uid) {
    if (!uid) {
        return false;
    }
    std::string text(uid);
    // UID values may carry trailing space or NUL padding to an even length. Both are stripped
    // before comparing.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) {
        text.pop_back();
    }
    return text == platform::kWaveletTransferSyntaxUid;
}

bool DIVIsWaveletFile(DcmFileFormat& file) {
    // A file without a meta header, or without a Transfer Syntax UID in it, is not treated as
    // wavelet.
    DcmMetaInfo* meta = file.getMetaInfo();
    OFString uid;
    return meta && meta->findAndGetOFString(DCM_TransferSyntaxUID, uid).good() &&
           DIVIsWaveletTransferSyntaxUid(uid.c_str());
}
