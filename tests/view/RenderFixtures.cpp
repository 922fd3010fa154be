/*
 * Converts an RLE test file into an uncompressed Explicit VR Little Endian copy, with DCMTK's RLE
 * decoder registered only while converting. It also reads a pixel's grey value as its red channel.
 */
#include "RenderFixtures.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include "tests/common/TestEnvironment.h"

namespace renderfix {

std::string DecompressRle(const std::string& path) {
    const std::string out = testenv::MakeTempDir("rle") + "/uncompressed.dcm";
    DcmRLEDecoderRegistration::registerCodecs();
    DcmFileFormat file;
    // The && chain stops at the first failing step, so a file that fails to load or decode is
    // never saved.
    const bool done =
        file.loadFile(path.c_str()).good() &&
        file.getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good() &&
        file.saveFile(out.c_str(), EXS_LittleEndianExplicit).good();
    DcmRLEDecoderRegistration::cleanup(); // the module itself registers no RLE decoder
    return done ? out : std::string();
}

int Grey(const QImage& image, int x, int y) {
    return qRed(image.pixel(x, y));
}

} // namespace renderfix
