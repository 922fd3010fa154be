#include "view/decode/DIVDecoders.h"

#include <memory>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmjpeg/djcparam.h>
#include <dcmtk/dcmjpeg/djdecbas.h>
#include <dcmtk/dcmjpeg/djdecext.h>
#include <dcmtk/dcmjpeg/djdeclol.h>
#include <dcmtk/dcmjpeg/djdecpro.h>
#include <dcmtk/dcmjpeg/djdecsps.h>
#include <dcmtk/dcmjpeg/djdecsv1.h>

#include "view/decode/DIVCheckedJpegDecoder.h"
#include "view/decode/DJDecoderJP2K.h"

namespace {

struct Registration {
    bool registered = false;
    std::unique_ptr<DJCodecParameter> parameters;
    std::vector<std::unique_ptr<DcmCodec>> decoders; // in registration order
};

Registration& TheRegistration() {
    static Registration registration;
    return registration;
}

template <typename Decoder> void AddDecoder(Registration& registration) {
    std::unique_ptr<DcmCodec> decoder(new (std::nothrow) Decoder());
    if (decoder &&
        DcmCodecList::registerCodec(decoder.get(), nullptr, registration.parameters.get()).good()) {
        registration.decoders.push_back(std::move(decoder));
    }
}

} // namespace

void DIVRegisterDecoders() {
    Registration& registration = TheRegistration();
    if (registration.registered) {
        return;
    }
    // The toolkit's decoder defaults: colour conversion by Photometric Interpretation, SOP
    // Instance UIDs kept, default planar configuration, no predictor-6 or Cornell workaround,
    // pixel values used as they are, no modality rescale, true lossless mode.
    registration.parameters.reset(new (std::nothrow) DJCodecParameter(
        ECC_lossyYCbCr, EDC_photometricInterpretation, EUC_never, EPC_default));
    if (!registration.parameters) {
        return;
    }
    // The toolkit's JPEG decoders, each behind a check that keeps crafted streams from its
    // endless bit-depth scan and its frame allocation from the header alone.
    AddDecoder<DIVCheckedJpegDecoder<DJDecoderBaseline>>(registration);
    AddDecoder<DIVCheckedJpegDecoder<DJDecoderExtended>>(registration);
    AddDecoder<DIVCheckedJpegDecoder<DJDecoderSpectralSelection>>(registration);
    AddDecoder<DIVCheckedJpegDecoder<DJDecoderProgressive>>(registration);
    AddDecoder<DIVCheckedJpegDecoder<DJDecoderP14SV1>>(registration);
    AddDecoder<DIVCheckedJpegDecoder<DJDecoderLossless>>(registration);
    AddDecoder<DJDecoderJP2K>(registration);
    registration.registered = true;
}

void DIVUnregisterDecoders() {
    Registration& registration = TheRegistration();
    if (!registration.registered) {
        return;
    }
    for (const std::unique_ptr<DcmCodec>& decoder : registration.decoders) {
        DcmCodecList::deregisterCodec(decoder.get());
    }
    registration.decoders.clear();
    registration.parameters.reset();
    registration.registered = false;
}

bool DIVDecodersRegistered() {
    return TheRegistration().registered;
}
