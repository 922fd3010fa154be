// JPEG pictures through libjpeg: grey pictures become 8 bits with a grey palette of 256
// entries, colour pictures (YCbCr, RGB, CMYK) 24 bits.
//
// libjpeg reports errors by a long jump back here: no object with a destructor is made after
// the jump point, so the jump skips none.
#include <csetjmp>
#include <stdio.h> // jpeglib.h needs FILE declared

#include <jpeglib.h>

#include "view/decode/DIVDecodeBounds.h"
#include "view/picture/DIVPicture.h"
#include "view/picture/PictureReaders.h"

namespace picture {
namespace {

struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr) {}

} // namespace

bool ReadJpeg(const std::vector<std::uint8_t>& file, DIVPicture& picture) {
    picture.Destroy();
    if (file.empty()) {
        return false;
    }
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnError;
    errors.manager.output_message = OnMessage;
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        picture.Destroy();
        return false;
    }
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    // libjpeg's own buffers (whole-picture coefficient arrays for a progressive file) are
    // sized from the header: the picture limits hold before it allocates them.
    info.mem->max_memory_to_use = static_cast<long>(DIVPicture::kMaxReaderBytes);
    jpeg_read_header(&info, TRUE);
    if (info.image_width < 1 || info.image_height < 1 ||
        info.image_width > static_cast<JDIMENSION>(DIVPicture::kMaxSide) ||
        info.image_height > static_cast<JDIMENSION>(DIVPicture::kMaxSide) ||
        static_cast<long long>(info.image_width) * info.image_height > DIVPicture::kMaxPixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // A Huffman-coded stream spends at least a bit on every block: a size the file cannot fill
    // is refused before the picture is made. (Arithmetic coding can spend less.)
    if (!info.arith_code &&
        !DIVJpegStreamCanFill(0xC0, file.size(),
                              std::uint64_t{info.image_width} * info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    if (!picture.Create(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                        grey ? 8 : 24, grey ? 256 : 0)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (grey) {
        picture.SetGrayPalette();
    }
    // CMYK rows go through a scratch row from libjpeg's own pool, freed with the decompressor.
    JSAMPARRAY scratch = cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info),
                                                          JPOOL_IMAGE, info.output_width * 4, 1)
                              : nullptr;
    // Adobe writes CMYK inverted.
    const bool inverted = cmyk && info.saw_Adobe_marker;
    const int height = static_cast<int>(info.output_height);
    while (info.output_scanline < info.output_height) {
        BYTE* out = picture.GetBits(height - 1 - static_cast<int>(info.output_scanline));
        if (!cmyk) {
            JSAMPROW row = out;
            jpeg_read_scanlines(&info, &row, 1);
            continue;
        }
        jpeg_read_scanlines(&info, scratch, 1);
        const JSAMPLE* in = scratch[0];
        for (std::size_t x = 0; x < info.output_width; ++x) {
            int c = in[4 * x], m = in[4 * x + 1], y = in[4 * x + 2], k = in[4 * x + 3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            out[3 * x] = static_cast<BYTE>(y * k / 255);
            out[3 * x + 1] = static_cast<BYTE>(m * k / 255);
            out[3 * x + 2] = static_cast<BYTE>(c * k / 255);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace picture
