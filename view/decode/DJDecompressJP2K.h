// DJDecompressJP2K: decompresses one JPEG 2000 code stream (a J2K stream or a JP2 file, told
// apart by their signatures) into one frame of a DICOM image with OpenJPEG.
#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmjpeg/djdecabs.h>

class DJDecompressJP2K : public DJDecoder {
public:
    DJDecompressJP2K(Uint8 bitsPerSample, OFBool isYBR)
        : m_bitsPerSample(bitsPerSample), m_isYBR(isYBR) {}

    // Nothing to prepare; always the normal condition.
    OFCondition init() override;

    // Decodes the code stream into the frame buffer, reading its header once. The stream's
    // size and component count must match the frame layout set with SetFrameLayout
    // (components may be subsampled), and its tiles fit its length; otherwise, and on any
    // decoding failure, the frame is filled with the byte 0xAA and the
    // result is EC_IllegalParameter (EC_MemoryExhausted when memory runs out). Never writes
    // outside the frame buffer nor reads outside the code stream.
    OFCondition decode(Uint8* compressedFrameBuffer, Uint32 compressedFrameBufferSize,
                       Uint8* uncompressedFrameBuffer, Uint32 uncompressedFrameBufferSize,
                       OFBool isSigned) override;

    Uint16 bytesPerSample() const override { return 2; }

    // EPI_RGB after a stream whose colour transform turned three components back into RGB;
    // EPI_Unknown otherwise, so that the dataset's own interpretation stands.
    EP_Interpretation getDecompressedColorModel() const override { return m_colorModel; }

    // 0 = colour-by-pixel, else colour-by-plane; set before each frame.
    void SetPlanarConfiguration(Uint16 planarConfiguration) {
        m_planarConfiguration = planarConfiguration;
    }

    // The frame the stream must fill: columns × rows pixels of `samples` components, each
    // written as bytesPerSample (1 or 2) bytes.
    void SetFrameLayout(Uint16 columns, Uint16 rows, Uint16 samples, Uint16 bytesPerSample);

    // Whether the stream's main header, read by hand without OpenJPEG, describes a frame of
    // the layout set with SetFrameLayout in no more tiles than the stream can carry (a tile
    // count beyond is noted with DIVNoteBoundRefusal). Writes "error: cannot load image data"
    // to the standard error stream when it does not.
    bool HeaderFitsFrame(const Uint8* stream, Uint32 size) const;

    // Whether the stream's main header asks for the colour transform over three or more
    // components, which decoding turns back into RGB; false when it cannot be read. Reads the
    // header by hand.
    static bool HeaderHasColorTransform(const Uint8* stream, Uint32 size);

private:
    OFCondition DecodeFrame(const Uint8* compressed, Uint32 compressedSize, Uint8* frame,
                            Uint32 frameSize);

    EP_Interpretation m_colorModel = EPI_Unknown;
    Uint8 m_bitsPerSample;
    OFBool m_isYBR;
    Uint16 m_planarConfiguration = 0;
    Uint16 m_columns = 0;
    Uint16 m_rows = 0;
    Uint16 m_samples = 0;
    Uint16 m_bytesPerSample = 0;
};
