// Held by a thread for as long as it decodes DICOM images (the thumbnail worker holds one for
// its whole run).
#pragma once

// The program registers DCMTK's codecs once at start-up and releases them once at shut-down
// (the image-view module's DIVInitialize and DIVTerminate), so this object registers and
// releases nothing: its end never takes the decoders away from another thread that is still
// decoding. Any thread.
class CQNDCMUtils {
public:
    CQNDCMUtils() = default;
    virtual ~CQNDCMUtils() = default;
    CQNDCMUtils(const CQNDCMUtils&) = delete;
    CQNDCMUtils& operator=(const CQNDCMUtils&) = delete;
};
