// DJDecoderJP2K: the DICOM toolkit codec for JPEG 2000 Image Compression (Lossless Only),
// 1.2.840.10008.1.2.4.90, decoding with DJDecompressJP2K. Registered by DIVRegisterDecoders.
#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmjpeg/djcodecd.h>

class DJDecompressJP2K;

class DJDecoderJP2K : public DJCodecDecoder {
public:
    // Decodes every frame of the pixel sequence (one fragment per frame, the first item being
    // the offset table) into uncompressedPixelData. The number of frames is limited by the
    // fragments present. While g_LoadProgressWindow is set, posts
    // "_WM_DIV_STACK_MULTIFRAME_PROGRESS_" (frame, frames) after every sixth frame and the
    // last. Every frame's code stream must describe the frame before the output is allocated;
    // a stream that does not is refused with EC_IllegalParameter (noted with
    // DIVNoteBoundRefusal). Returns the toolkit's condition of the first failure; frames
    // decoded before it stay in the output. Runs under g_StackLock (taken here too).
    OFCondition decode(const DcmRepresentationParameter* fromRepParam, DcmPixelSequence* pixSeq,
                       DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter* cp,
                       const DcmStack& objStack, OFBool& removeOldRep) const override;

    // One frame (one fragment, frameNo + 1 unless startFragment names it) into the caller's
    // buffer, which must hold the frame; the colour model is the dataset's interpretation, RGB
    // after a colour transform. No JPEG scan of the toolkit ever sees the stream.
    OFCondition decodeFrame(const DcmRepresentationParameter* fromParam,
                            DcmPixelSequence* fromPixSeq, const DcmCodecParameter* cp,
                            DcmItem* dataset, Uint32 frameNo, Uint32& startFragment, void* buffer,
                            Uint32 bufSize, OFString& decompressedColorModel) const override;

    // Answers from the dataset's Photometric Interpretation and the first code stream's main
    // header, decoding nothing: RGB for YBR_RCT or YBR_ICT with the colour transform, else the
    // dataset's interpretation. EC_MissingAttribute or EC_MissingValue without one.
    OFCondition determineDecompressedColorModel(const DcmRepresentationParameter* fromParam,
                                                DcmPixelSequence* fromPixSeq,
                                                const DcmCodecParameter* cp, DcmItem* dataset,
                                                OFString& decompressedColorModel) const override;

    E_TransferSyntax supportedTransferSyntax() const override { return EXS_JPEG2000LosslessOnly; }
    OFBool isLosslessProcess() const override { return OFTrue; }

private:
    DJDecoder* createDecoderInstance(const DcmRepresentationParameter* toRepParam,
                                     const DJCodecParameter* cp, Uint8 bitsPerSample,
                                     OFBool isYBR) const override;
};
