#include "view/decode/DIVCheckedJpegDecoder.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include "view/decode/DIVDecodeBounds.h"

OFCondition DIVCheckJpegPixelData(DcmPixelSequence* pixels, DcmItem* item) {
    if (!pixels) {
        return EC_Normal; // the toolkit refuses a missing sequence itself
    }
    const unsigned long fragments = pixels->card();
    std::uint64_t streamBytes = 0;
    DIVJpegScan first;
    for (unsigned long i = 1; i < fragments; ++i) {
        DcmPixelItem* fragment = nullptr;
        Uint8* bytes = nullptr;
        if (pixels->getItem(fragment, i).bad() || !fragment ||
            fragment->getUint8Array(bytes).bad() || !bytes) {
            continue;
        }
        const DIVJpegScan scan = DIVScanJpegMarkers(bytes, fragment->getLength());
        if (!scan.ends) {
            DIVNoteBoundRefusal();
            return EC_CannotChangeRepresentation;
        }
        if (i == 1) {
            first = scan;
        }
        streamBytes += fragment->getLength();
    }
    if (!item || fragments < 2) {
        return EC_Normal;
    }
    if (first.frameMarker == 0) {
        // The toolkit finds no bit depth either and gives this answer, after allocating a
        // frame when it is asked for the colour model.
        return EC_CannotChangeRepresentation;
    }
    Uint16 rows = 0;
    Uint16 columns = 0;
    Uint16 samplesPerPixel = 1;
    Sint32 frames = 1;
    item->findAndGetUint16(DCM_Rows, rows);
    item->findAndGetUint16(DCM_Columns, columns);
    // The toolkit's frame holds every sample of every pixel.
    if (item->findAndGetUint16(DCM_SamplesPerPixel, samplesPerPixel).bad()) {
        samplesPerPixel = 1;
    }
    if (item->findAndGetSint32(DCM_NumberOfFrames, frames).bad()) {
        frames = 1;
    }
    // As the toolkit counts them: no more frames than fragments after the offset table.
    if (frames >= static_cast<Sint32>(fragments)) {
        frames = static_cast<Sint32>(fragments - 1);
    }
    if (frames < 1) {
        frames = 1;
    }
    const std::uint64_t sampleCount =
        std::uint64_t{rows} * columns * samplesPerPixel * static_cast<std::uint64_t>(frames);
    if (!DIVJpegStreamCanFill(first.frameMarker, streamBytes, sampleCount)) {
        DIVNoteBoundRefusal();
        return EC_CorruptedData;
    }
    return EC_Normal;
}
