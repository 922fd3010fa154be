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
    // last. Returns the toolkit's condition of the first failure; frames decoded before it stay
    // in the output. Runs under g_StackLock (taken here too).
    OFCondition decode(const DcmRepresentationParameter* fromRepParam, DcmPixelSequence* pixSeq,
                       DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter* cp,
                       const DcmStack& objStack, OFBool& removeOldRep) const override;

    E_TransferSyntax supportedTransferSyntax() const override { return EXS_JPEG2000LosslessOnly; }
    OFBool isLosslessProcess() const override { return OFTrue; }

private:
    DJDecoder* createDecoderInstance(const DcmRepresentationParameter* toRepParam,
                                     const DJCodecParameter* cp, Uint8 bitsPerSample,
                                     OFBool isYBR) const override;
};
