#include "view/decode/DJDecoderJP2K.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcvrpobw.h>
#include <dcmtk/dcmjpeg/djcparam.h>
#include <dcmtk/dcmjpeg/djutils.h>

#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/decode/DJDecompressJP2K.h"

namespace {

bool IsYbrInterpretation(const OFString& photometric) {
    return photometric == "YBR_FULL" || photometric == "YBR_FULL_422" ||
           photometric == "YBR_PARTIAL_422";
}

// The reversible and irreversible colour transforms of JPEG 2000: decoding turns them into RGB.
bool IsJpeg2000ColorTransform(const OFString& photometric) {
    return photometric == "YBR_RCT" || photometric == "YBR_ICT";
}

} // namespace

DJDecoder* DJDecoderJP2K::createDecoderInstance(const DcmRepresentationParameter*,
                                                const DJCodecParameter*, Uint8 bitsPerSample,
                                                OFBool isYBR) const {
    return new (std::nothrow) DJDecompressJP2K(bitsPerSample, isYBR);
}

OFCondition DJDecoderJP2K::decode(const DcmRepresentationParameter* fromRepParam,
                                  DcmPixelSequence* pixSeq, DcmPolymorphOBOW& uncompressedPixelData,
                                  const DcmCodecParameter* cp, const DcmStack& objStack,
                                  OFBool& /*removeOldRep*/) const {
    std::lock_guard stackLock(g_StackLock);

    // The item that holds the pixel data lies just below it on the stack.
    DcmStack localStack(objStack);
    if (localStack.card() > 0) {
        localStack.pop();
    }
    DcmObject* holder = localStack.card() > 0 ? localStack.top() : nullptr;
    if (!holder || (holder->ident() != EVR_dataset && holder->ident() != EVR_item)) {
        return EC_InvalidTag;
    }
    auto* item = static_cast<DcmItem*>(holder);

    OFCondition result = EC_Normal;
    Uint16 samplesPerPixel = 0;
    Uint16 rows = 0;
    Uint16 columns = 0;
    Uint16 bitsAllocated = 0;
    Uint16 bitsStored = 0;
    Uint16 highBit = 0;
    Uint16 pixelRepresentation = 0;
    for (auto [tag, value] :
         {std::pair{DCM_SamplesPerPixel, &samplesPerPixel}, std::pair{DCM_Rows, &rows},
          std::pair{DCM_Columns, &columns}, std::pair{DCM_BitsAllocated, &bitsAllocated},
          std::pair{DCM_BitsStored, &bitsStored}, std::pair{DCM_HighBit, &highBit},
          std::pair{DCM_PixelRepresentation, &pixelRepresentation}}) {
        if (result.good()) {
            result = item->findAndGetUint16(tag, *value);
        }
    }
    if (result.bad()) {
        return result;
    }
    Uint16 planarConfiguration = 0;
    if (item->findAndGetUint16(DCM_PlanarConfiguration, planarConfiguration).bad()) {
        planarConfiguration = 0;
    }
    Sint32 frames = 1;
    if (item->findAndGetSint32(DCM_NumberOfFrames, frames).bad()) {
        frames = 1;
    }
    OFString photometric;
    item->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    const OFBool isSigned = pixelRepresentation != 0;
    const OFBool isYBR = IsYbrInterpretation(photometric);

    if (!pixSeq) {
        return EC_CorruptedData;
    }
    // The first item is the offset table: there are at most card - 1 frames.
    const auto fragments = static_cast<Sint64>(pixSeq->card());
    if (frames >= fragments) {
        frames = static_cast<Sint32>(fragments - 1);
    }
    if (frames < 1) {
        frames = 1;
    }

    DcmPixelItem* firstFragment = nullptr;
    Uint8* firstBytes = nullptr;
    if (pixSeq->getItem(firstFragment, 1).bad() || !firstFragment ||
        firstFragment->getLength() == 0 || firstFragment->getUint8Array(firstBytes).bad() ||
        !firstBytes) {
        return EC_CorruptedData;
    }
    // Samples wider than 16 bits have no place in the 16-bit output.
    if ((bitsAllocated & 0xFF) == 0 || bitsAllocated > 16) {
        return EC_CannotChangeRepresentation;
    }
    if (rows == 0 || columns == 0 || samplesPerPixel == 0) {
        return EC_CorruptedData;
    }
    std::unique_ptr<DJDecompressJP2K> decompressor(static_cast<DJDecompressJP2K*>(
        createDecoderInstance(fromRepParam, static_cast<const DJCodecParameter*>(cp),
                              static_cast<Uint8>(bitsAllocated & 0xFF), isYBR)));
    if (!decompressor) {
        return EC_MemoryExhausted;
    }

    const Uint16 bytesPerSample = bitsAllocated > 8 ? 2 : 1;
    const std::uint64_t frameSize =
        std::uint64_t{bytesPerSample} * rows * columns * samplesPerPixel;
    std::uint64_t totalSize = frameSize * static_cast<std::uint64_t>(frames);
    if (totalSize & 1) {
        ++totalSize;
    }
    // A DICOM value holds less than 4 GiB.
    if (totalSize >= std::numeric_limits<Uint32>::max()) {
        return EC_MemoryExhausted;
    }
    Uint8* output = nullptr;
    if (bitsAllocated > 8) {
        Uint16* words = nullptr;
        result = uncompressedPixelData.createUint16Array(static_cast<Uint32>(totalSize / 2), words);
        output = reinterpret_cast<Uint8*>(words);
    } else {
        result = uncompressedPixelData.createUint8Array(static_cast<Uint32>(totalSize), output);
    }
    if (result.bad()) {
        return result;
    }
    if (!output) {
        return EC_MemoryExhausted;
    }

    decompressor->SetFrameLayout(columns, rows, samplesPerPixel, bytesPerSample);
    const UINT progressMessage = DIVMessages().stackMultiframeProgress;
    Uint32 nextItem = 1;
    for (Sint32 frame = 0; frame < frames && result.good(); ++frame) {
        result = decompressor->init();
        if (result.bad()) {
            break;
        }
        result = EJ_Suspension;
        while (result == EJ_Suspension) {
            DcmPixelItem* fragment = nullptr;
            Uint8* bytes = nullptr;
            result = pixSeq->getItem(fragment, nextItem++);
            if (result.good() && fragment) {
                result = fragment->getUint8Array(bytes);
            }
            if (result.bad()) {
                break;
            }
            const Sint32 number = frame + 1;
            if (g_LoadProgressWindow && (number == frames || number % 6 == 0)) {
                g_LoadProgressWindow.Post(progressMessage, static_cast<WPARAM>(number),
                                          static_cast<LPARAM>(frames));
            }
            decompressor->SetPlanarConfiguration(planarConfiguration);
            result = decompressor->decode(bytes, fragment->getLength(),
                                          output + static_cast<std::size_t>(frame) * frameSize,
                                          static_cast<Uint32>(frameSize), isSigned);
        }
    }

    // The decoded samples are RGB now when the stream carried a colour transform.
    if (result.good() && decompressor->getDecompressedColorModel() == EPI_RGB &&
        IsJpeg2000ColorTransform(photometric)) {
        result = item->putAndInsertString(DCM_PhotometricInterpretation, "RGB");
    }
    return result;
}
