/*
 * Builds a DICOM file in memory with a small little-endian byte writer and writes it to disk in
 * one piece. WriteFile first fills one Writer with the explicit-VR meta elements. It then fills a
 * second Writer with the 128-byte preamble, the DICM marker, a group-length element holding the
 * first writer's size, the meta bytes, and the implicit-VR dataset built from the recipe. Pixel
 * data goes either as an undefined-length sequence, with an empty first item and the stream as one
 * fragment, or as a single defined-length value.
 */
#include "WaveletFixtures.h"

#include <fstream>

#include "platform/SystemUids.h"

namespace wavelet {
namespace {

// Appends little-endian values to bytes, and pads every value to an even length with lengths
// rounded up to match. For example, a 5-byte value is written with length 6 and one pad byte.
class Writer {
public:
    void U16(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v & 0xFFFF));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    // Odd-length data gets one pad byte so the next element starts at an even offset; the caller
    // picks the pad byte.
    void Raw(const std::vector<std::uint8_t>& data, std::uint8_t pad) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        if (data.size() % 2) {
            bytes.push_back(pad);
        }
    }
    static std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

    // Explicit VR little endian, for the meta header.
    void MetaElement(std::uint16_t element, const char* vr, const std::vector<std::uint8_t>& value,
                     std::uint8_t pad) {
        // The length is rounded up to even, so 25 bytes are declared as 26, which matches the byte
        // Raw adds.
        const std::uint32_t length = static_cast<std::uint32_t>((value.size() + 1) / 2 * 2);
        U16(0x0002);
        U16(element);
        bytes.push_back(static_cast<std::uint8_t>(vr[0]));
        bytes.push_back(static_cast<std::uint8_t>(vr[1]));
        // OB takes two reserved zero bytes and a 32-bit length, while the UI values written here
        // take a 16-bit length.
        if (std::string(vr) == "OB") {
            U16(0);
            U32(length);
        } else {
            U16(static_cast<std::uint16_t>(length));
        }
        Raw(value, pad);
    }
    // Implicit VR little endian, for the dataset.
    void Element(std::uint16_t group, std::uint16_t element, const std::vector<std::uint8_t>& value,
                 std::uint8_t pad) {
        U16(group);
        U16(element);
        U32(static_cast<std::uint32_t>((value.size() + 1) / 2 * 2));
        Raw(value, pad);
    }
    void Element(std::uint16_t group, std::uint16_t element, const std::string& text) {
        // The two UID elements are padded with a zero byte, and other texts are padded with a
        // blank.
        const bool uid = group == 0x0008 && (element == 0x0016 || element == 0x0018);
        Element(group, element, Text(text), uid ? 0 : ' ');
    }
    // Fixed length 2 holding one 16-bit value, such as the recipe's rows or bits.
    void Element(std::uint16_t group, std::uint16_t element, std::uint16_t value) {
        U16(group);
        U16(element);
        U32(2);
        U16(value);
    }
    // An item tag with the even-rounded length, padded with zero like the other binary values.
    void Item(const std::vector<std::uint8_t>& data) {
        U16(0xFFFE);
        U16(0xE000);
        U32(static_cast<std::uint32_t>((data.size() + 1) / 2 * 2));
        Raw(data, 0);
    }

    std::vector<std::uint8_t> bytes;
};

} // namespace

bool WriteFile(const std::string& path, const FileRecipe& recipe) {
    Writer meta;
    meta.MetaElement(0x0001, "OB", {0x00, 0x01}, 0);
    meta.MetaElement(0x0002, "UI", Writer::Text("1.2.840.10008.5.1.4.1.1.7"), 0);
    meta.MetaElement(0x0003, "UI", Writer::Text("1.2.3.4.5.6"), 0);
    meta.MetaElement(0x0010, "UI", Writer::Text(platform::kWaveletTransferSyntaxUid), 0);
    meta.MetaElement(0x0012, "UI", Writer::Text(platform::kImplementationClassUid), 0);

    Writer file;
    // 128 zero bytes followed by DICM, as a DICOM file begins.
    file.bytes.assign(128, 0);
    for (char c : std::string("DICM")) {
        file.bytes.push_back(static_cast<std::uint8_t>(c));
    }
    // The group-2 length element, in explicit VR as UL with a 16-bit length of 4. Its value is the
    // meta writer's size, so the meta elements must all be written before this point.
    file.U16(0x0002);
    file.U16(0x0000);
    file.bytes.push_back('U');
    file.bytes.push_back('L');
    file.U16(4);
    file.U32(static_cast<std::uint32_t>(meta.bytes.size()));
    file.bytes.insert(file.bytes.end(), meta.bytes.begin(), meta.bytes.end());

    file.Element(0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.7");
    file.Element(0x0008, 0x0018, "1.2.3.4.5.6");
    file.Element(0x0008, 0x0060, "OT");
    file.Element(0x0028, 0x0002, std::uint16_t{1});
    file.Element(0x0028, 0x0004, "MONOCHROME2");
    file.Element(0x0028, 0x0010, recipe.rows);
    file.Element(0x0028, 0x0011, recipe.columns);
    file.Element(0x0028, 0x0100, recipe.bitsAllocated);
    file.Element(0x0028, 0x0101, recipe.bitsStored);
    // Written as bitsStored minus one, so 12 gives 11.
    file.Element(0x0028, 0x0102, static_cast<std::uint16_t>(recipe.bitsStored - 1));
    file.Element(0x0028, 0x0103, std::uint16_t{0});
    if (recipe.encapsulated) {
        file.U16(0x7FE0);
        file.U16(0x0010);
        // Undefined length. The empty first item is an empty offset table, then the stream follows
        // as the only fragment, and a sequence delimiter with length 0 closes it.
        file.U32(0xFFFFFFFF);
        file.Item({});
        file.Item(recipe.pixelBytes);
        file.U16(0xFFFE);
        file.U16(0xE0DD);
        file.U32(0);
    } else {
        file.Element(0x7FE0, 0x0010, recipe.pixelBytes, 0);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    // False when the file could not be opened or the write failed.
    return static_cast<bool>(out);
}

} // namespace wavelet
