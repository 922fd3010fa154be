// DIVCheckedJpegDecoder: one of the toolkit's JPEG decoders (DJDecoderBaseline and the like)
// with a bounded check in front of every entry that scans or decodes pixel data. The check
// walks each fragment's marker segments as the toolkit's bit-depth scan would and refuses data
// on which that scan never ends (a TEM marker, FF 01), and refuses a frame size the fragments
// cannot fill, before the toolkit allocates the frames. Refusals are the toolkit's own
// conditions ("Pixel representation cannot be changed", "Corrupted data") and are noted with
// DIVNoteBoundRefusal. Data that passes goes to the toolkit's decoder unchanged.
#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcvrpobw.h>

// EC_Normal when every fragment of the sequence is safe to scan and the frames the dataset
// describes (Rows × Columns × Samples per Pixel × Number of Frames, the frames limited by the
// fragments) fit what the fragments can hold; otherwise the refusing condition, noted with
// DIVNoteBoundRefusal. `item` is the dataset or item that holds the pixel data; null skips the size
// check.
OFCondition DIVCheckJpegPixelData(DcmPixelSequence* pixels, DcmItem* item);

template <class Decoder> class DIVCheckedJpegDecoder : public Decoder {
public:
    OFCondition decode(const DcmRepresentationParameter* fromRepParam, DcmPixelSequence* pixSeq,
                       DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter* cp,
                       const DcmStack& objStack, OFBool& removeOldRep) const override {
        DcmStack localStack(objStack);
        if (localStack.card() > 0) {
            localStack.pop();
        }
        DcmObject* holder = localStack.card() > 0 ? localStack.top() : nullptr;
        DcmItem* item = holder && (holder->ident() == EVR_dataset || holder->ident() == EVR_item)
                            ? static_cast<DcmItem*>(holder)
                            : nullptr;
        const OFCondition checked = DIVCheckJpegPixelData(pixSeq, item);
        if (checked.bad()) {
            return checked;
        }
        return Decoder::decode(fromRepParam, pixSeq, uncompressedPixelData, cp, objStack,
                               removeOldRep);
    }

    OFCondition decodeFrame(const DcmRepresentationParameter* fromParam,
                            DcmPixelSequence* fromPixSeq, const DcmCodecParameter* cp,
                            DcmItem* dataset, Uint32 frameNo, Uint32& startFragment, void* buffer,
                            Uint32 bufSize, OFString& decompressedColorModel) const override {
        // One frame goes into the caller's buffer: only the scan needs guarding.
        const OFCondition checked = DIVCheckJpegPixelData(fromPixSeq, nullptr);
        if (checked.bad()) {
            return checked;
        }
        return Decoder::decodeFrame(fromParam, fromPixSeq, cp, dataset, frameNo, startFragment,
                                    buffer, bufSize, decompressedColorModel);
    }

    OFCondition determineDecompressedColorModel(const DcmRepresentationParameter* fromParam,
                                                DcmPixelSequence* fromPixSeq,
                                                const DcmCodecParameter* cp, DcmItem* dataset,
                                                OFString& decompressedColorModel) const override {
        // The toolkit decodes the first frame into a buffer of the header's frame size.
        const OFCondition checked = DIVCheckJpegPixelData(fromPixSeq, dataset);
        if (checked.bad()) {
            return checked;
        }
        return Decoder::determineDecompressedColorModel(fromParam, fromPixSeq, cp, dataset,
                                                        decompressedColorModel);
    }
};
