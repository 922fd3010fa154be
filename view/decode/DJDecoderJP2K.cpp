/*
 * Decodes JPEG 2000 lossless pixel data held as an encapsulated DICOM pixel sequence, for the
 * toolkit's codec interface. The three entry points each read the image pixel attributes into
 * FrameFacts, check the layout, create a DJDecompressJP2K and give it the frame layout before
 * decoding. Whole-image decode first checks every fragment's main header against the frame, and
 * only then allocates the output and decodes one fragment per frame. It then renames the dataset's
 * interpretation to RGB when a colour transform was undone. All three entry points hold
 * g_StackLock while they run.
 */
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
#include "view/decode/DIVDecodeBounds.h"
#include "view/decode/DJDecompressJP2K.h"

namespace {

// Only these three names set the decompressor's isYBR flag; the JPEG 2000 transforms YBR_RCT and
// YBR_ICT are not among them and are handled by IsJpeg2000ColorTransform.
bool IsYbrInterpretation(const OFString& photometric) {
    return photometric == "YBR_FULL" || photometric == "YBR_FULL_422" ||
           photometric == "YBR_PARTIAL_422";
}

// The reversible and irreversible colour transforms of JPEG 2000: decoding turns them into RGB.
bool IsJpeg2000ColorTransform(const OFString& photometric) {
    return photometric == "YBR_RCT" || photometric == "YBR_ICT";
}

// The attributes of the image pixel module that a decode needs.
struct FrameFacts {
    Uint16 samplesPerPixel = 0;
    Uint16 rows = 0;
    Uint16 columns = 0;
    Uint16 bitsAllocated = 0;
    Uint16 bitsStored = 0;
    Uint16 highBit = 0;
    Uint16 pixelRepresentation = 0;
    Uint16 planarConfiguration = 0;
    // Defaults to one frame when the dataset has no Number of Frames.
    Sint32 frames = 1;
    OFString photometric;

    // Samples of 9 to 16 bits take two bytes; for example, 12 bits allocated gives 2.
    Uint16 BytesPerSample() const { return bitsAllocated > 8 ? 2 : 1; }
    std::uint64_t FrameSize() const {
        // Widened to 64 bits before multiplying so that large dimensions cannot wrap; for example,
        // 512 × 512 × 1 sample × 2 bytes gives 524288.
        return std::uint64_t{BytesPerSample()} * rows * columns * samplesPerPixel;
    }
};

// Reads the facts in the toolkit's order; the condition of the first required one missing.
OFCondition ReadFrameFacts(DcmItem& item, FrameFacts& facts) {
    OFCondition result = EC_Normal;
    // Stops reading at the first failure, so the condition returned belongs to the earliest
    // missing attribute in this order.
    for (auto [tag, value] :
         {std::pair{DCM_SamplesPerPixel, &facts.samplesPerPixel}, std::pair{DCM_Rows, &facts.rows},
          std::pair{DCM_Columns, &facts.columns},
          std::pair{DCM_BitsAllocated, &facts.bitsAllocated},
          std::pair{DCM_BitsStored, &facts.bitsStored}, std::pair{DCM_HighBit, &facts.highBit},
          std::pair{DCM_PixelRepresentation, &facts.pixelRepresentation}}) {
        if (result.good()) {
            result = item.findAndGetUint16(tag, *value);
        }
    }
    if (result.bad()) {
        return result;
    }
    // A missing Planar Configuration means colour-by-pixel.
    if (item.findAndGetUint16(DCM_PlanarConfiguration, facts.planarConfiguration).bad()) {
        facts.planarConfiguration = 0;
    }
    if (item.findAndGetSint32(DCM_NumberOfFrames, facts.frames).bad()) {
        facts.frames = 1;
    }
    // The result is ignored; a missing interpretation leaves the string empty, which matches
    // neither YBR nor a JPEG 2000 transform.
    item.findAndGetOFString(DCM_PhotometricInterpretation, facts.photometric);
    return EC_Normal;
}

// The layout checks every decode makes before it allocates: EC_Normal or the refusal.
OFCondition CheckLayout(const FrameFacts& facts) {
    // Samples wider than 16 bits have no place in the 16-bit output.
    if ((facts.bitsAllocated & 0xFF) == 0 || facts.bitsAllocated > 16) {
        // The mask test catches a value of 0; for example, 12 passes, while 0 and 32 are refused.
        return EC_CannotChangeRepresentation;
    }
    // A zero dimension would give a frame size of zero.
    if (facts.rows == 0 || facts.columns == 0 || facts.samplesPerPixel == 0) {
        return EC_CorruptedData;
    }
    return EC_Normal;
}

// The bytes of pixel item `index`; false when there are none.
bool FragmentBytes(DcmPixelSequence& pixels, Uint32 index, Uint8*& bytes, Uint32& length) {
    DcmPixelItem* fragment = nullptr;
    bytes = nullptr;
    // Empty fragments count as absent, and length is written only on success.
    if (pixels.getItem(fragment, index).bad() || !fragment ||
        fragment->getUint8Array(bytes).bad() || !bytes || fragment->getLength() == 0) {
        return false;
    }
    length = fragment->getLength();
    return true;
}

} // namespace

DJDecoder* DJDecoderJP2K::createDecoderInstance(const DcmRepresentationParameter*,
                                                const DJCodecParameter*, Uint8 bitsPerSample,
                                                OFBool isYBR) const {
    // The codec and representation parameters are not used; a failed allocation yields null, which
    // both callers turn into EC_MemoryExhausted.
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
        // The top of the stack is the pixel data element itself.
        localStack.pop();
    }
    DcmObject* holder = localStack.card() > 0 ? localStack.top() : nullptr;
    // Only a dataset or an item can hold the pixel attributes read below.
    if (!holder || (holder->ident() != EVR_dataset && holder->ident() != EVR_item)) {
        return EC_InvalidTag;
    }
    auto* item = static_cast<DcmItem*>(holder);

    FrameFacts facts;
    OFCondition result = ReadFrameFacts(*item, facts);
    if (result.bad()) {
        return result;
    }
    const OFBool isSigned = facts.pixelRepresentation != 0;
    const OFBool isYBR = IsYbrInterpretation(facts.photometric);

    if (!pixSeq) {
        return EC_CorruptedData;
    }
    // The first item is the offset table: there are at most card - 1 frames.
    Sint32 frames = facts.frames;
    const auto fragments = static_cast<Sint64>(pixSeq->card());
    // For example, Number of Frames 10 with five items (the offset table plus four fragments)
    // gives 4 frames.
    if (frames >= fragments) {
        frames = static_cast<Sint32>(fragments - 1);
    }
    if (frames < 1) {
        // A zero or negative frame count, or a sequence with only the offset table, still tries
        // one frame; the check below then refuses a missing fragment.
        frames = 1;
    }

    Uint8* firstBytes = nullptr;
    Uint32 firstLength = 0;
    // This check runs before CheckLayout, so a sequence without a first fragment reports
    // EC_CorruptedData whatever the layout.
    if (!FragmentBytes(*pixSeq, 1, firstBytes, firstLength)) {
        return EC_CorruptedData;
    }
    result = CheckLayout(facts);
    if (result.bad()) {
        return result;
    }
    // The cast matches the type that createDecoderInstance creates.
    std::unique_ptr<DJDecompressJP2K> decompressor(static_cast<DJDecompressJP2K*>(
        createDecoderInstance(fromRepParam, static_cast<const DJCodecParameter*>(cp),
                              static_cast<Uint8>(facts.bitsAllocated & 0xFF), isYBR)));
    if (!decompressor) {
        return EC_MemoryExhausted;
    }
    const Uint16 bytesPerSample = facts.BytesPerSample();
    decompressor->SetFrameLayout(facts.columns, facts.rows, facts.samplesPerPixel, bytesPerSample);

    const std::uint64_t frameSize = facts.FrameSize();
    std::uint64_t totalSize = frameSize * static_cast<std::uint64_t>(frames);
    if (totalSize & 1) {
        // DICOM values have even length; for example, one 3 × 3 frame of 8-bit samples is 9 bytes
        // and gets padded to 10.
        ++totalSize;
    }
    // A DICOM value holds less than 4 GiB.
    if (totalSize >= std::numeric_limits<Uint32>::max()) {
        DIVNoteBoundRefusal();
        return EC_MemoryExhausted;
    }
    // Every frame's code stream must describe the frame before the output is made: the
    // header's size alone never allocates anything.
    for (Sint32 frame = 0; frame < frames; ++frame) {
        Uint8* bytes = nullptr;
        Uint32 length = 0;
        // Frame n is read from item n + 1, which is the same mapping the decode loop follows.
        if (!FragmentBytes(*pixSeq, static_cast<Uint32>(frame + 1), bytes, length) ||
            !DIVJpeg2000FramePlausible(length, frameSize) ||
            !decompressor->HeaderFitsFrame(bytes, length)) {
            DIVNoteBoundRefusal();
            return EC_IllegalParameter;
        }
    }

    Uint8* output = nullptr;
    if (facts.bitsAllocated > 8) {
        Uint16* words = nullptr;
        // With more than 8 bits, frameSize is even, so totalSize / 2 words hold every frame.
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

    const UINT progressMessage = DIVMessages().stackMultiframeProgress;
    // This counter is shared across frames; the decompressor's decode never returns EJ_Suspension,
    // so each frame consumes exactly one fragment.
    Uint32 nextItem = 1;
    for (Sint32 frame = 0; frame < frames && result.good(); ++frame) {
        result = decompressor->init();
        if (result.bad()) {
            break;
        }
        // This primes the inner loop so that it runs at least once.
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
            // With 20 frames, progress is posted after frames 6, 12, 18 and 20.
            if (g_LoadProgressWindow && (number == frames || number % 6 == 0)) {
                g_LoadProgressWindow.Post(progressMessage, static_cast<WPARAM>(number),
                                          static_cast<LPARAM>(frames));
            }
            decompressor->SetPlanarConfiguration(facts.planarConfiguration);
            // Each frame lands at frame × frameSize; for example, frame 2 of a 524288-byte frame
            // starts at byte 1048576.
            result = decompressor->decode(bytes, fragment->getLength(),
                                          output + static_cast<std::size_t>(frame) * frameSize,
                                          static_cast<Uint32>(frameSize), isSigned);
        }
    }

    // The decoded samples are RGB now when the stream carried a colour transform.
    if (result.good() && decompressor->getDecompressedColorModel() == EPI_RGB &&
        IsJpeg2000ColorTransform(facts.photometric)) {
        // The dataset is rewritten so that its interpretation describes the decoded samples rather
        // than the transform.
        result = item->putAndInsertString(DCM_PhotometricInterpretation, "RGB");
    }
    return result;
}

OFCondition DJDecoderJP2K::decodeFrame(const DcmRepresentationParameter* fromParam,
                                       DcmPixelSequence* fromPixSeq, const DcmCodecParameter* cp,
                                       DcmItem* dataset, Uint32 frameNo, Uint32& startFragment,
                                       void* buffer, Uint32 bufSize,
                                       OFString& decompressedColorModel) const {
    std::lock_guard stackLock(g_StackLock);
    if (!dataset) {
        return EC_IllegalParameter;
    }
    if (!fromPixSeq || !buffer) {
        return EC_CorruptedData;
    }
    FrameFacts facts;
    OFCondition result = ReadFrameFacts(*dataset, facts);
    if (result.good()) {
        result = CheckLayout(facts);
    }
    if (result.bad()) {
        return result;
    }
    // One fragment per frame, after the offset table.
    const Uint32 index = startFragment != 0 ? startFragment : frameNo + 1;
    Uint8* bytes = nullptr;
    Uint32 length = 0;
    if (!FragmentBytes(*fromPixSeq, index, bytes, length)) {
        return EC_CorruptedData;
    }
    const std::uint64_t frameSize = facts.FrameSize();
    // The caller's buffer must hold the whole frame; a larger buffer is accepted, and only
    // frameSize bytes of it are written.
    if (frameSize > bufSize) {
        return EC_IllegalCall;
    }
    std::unique_ptr<DJDecompressJP2K> decompressor(static_cast<DJDecompressJP2K*>(
        createDecoderInstance(fromParam, static_cast<const DJCodecParameter*>(cp),
                              static_cast<Uint8>(facts.bitsAllocated & 0xFF),
                              IsYbrInterpretation(facts.photometric))));
    if (!decompressor) {
        return EC_MemoryExhausted;
    }
    decompressor->SetFrameLayout(facts.columns, facts.rows, facts.samplesPerPixel,
                                 facts.BytesPerSample());
    decompressor->SetPlanarConfiguration(facts.planarConfiguration);
    result = decompressor->decode(bytes, length, static_cast<Uint8*>(buffer),
                                  static_cast<Uint32>(frameSize), facts.pixelRepresentation != 0);
    if (result.bad()) {
        return result;
    }
    // Advances the caller's cursor so that the next call reads the following fragment.
    startFragment = index + 1;
    // Matches what decode writes into the dataset: RGB only when the stream's transform was
    // undone.
    decompressedColorModel = decompressor->getDecompressedColorModel() == EPI_RGB &&
                                     IsJpeg2000ColorTransform(facts.photometric)
                                 ? OFString("RGB")
                                 : facts.photometric;
    return EC_Normal;
}

OFCondition DJDecoderJP2K::determineDecompressedColorModel(
    const DcmRepresentationParameter* /*fromParam*/, DcmPixelSequence* fromPixSeq,
    const DcmCodecParameter* /*cp*/, DcmItem* dataset, OFString& decompressedColorModel) const {
    std::lock_guard stackLock(g_StackLock);
    if (!dataset || !fromPixSeq) {
        return EC_CorruptedData;
    }
    OFString photometric;
    const OFCondition found =
        dataset->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    // A missing attribute and an empty or unreadable one are reported with different conditions.
    if (found == EC_TagNotFound) {
        return EC_MissingAttribute;
    }
    if (found.bad() || photometric.empty()) {
        return EC_MissingValue;
    }
    // What decode writes: the dataset's interpretation, RGB where the first frame's stream
    // carries the colour transform that decoding undoes.
    Uint8* bytes = nullptr;
    Uint32 length = 0;
    // The first fragment is examined only for YBR_RCT or YBR_ICT; if it is absent or its header
    // cannot be read, the dataset's interpretation is returned unchanged.
    decompressedColorModel = IsJpeg2000ColorTransform(photometric) &&
                                     FragmentBytes(*fromPixSeq, 1, bytes, length) &&
                                     DJDecompressJP2K::HeaderHasColorTransform(bytes, length)
                                 ? OFString("RGB")
                                 : photometric;
    return EC_Normal;
}
