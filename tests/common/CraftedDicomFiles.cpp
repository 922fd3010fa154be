/*
 * Builds the crafted files in two ways. WriteThrowingRecord and WriteValueLongerThanTheFile let
 * DCMTK save a presentation state filled by PutStateAttributes, and the second then patches one
 * length in the saved bytes. The two deflated writers build every byte by hand: Element and Header
 * make explicit VR little endian elements, DeflatedMetaHeader makes the uncompressed meta group,
 * and Deflate makes the raw-deflated data set. Each writer returns the path it wrote, so
 * HostileFiles can list them as function pointers beside a name and a throws flag.
 */
#include "tests/common/CraftedDicomFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

namespace crafted {

namespace {

using Bytes = std::string;

// Writes the low size bytes of value, least significant first; e.g. 0x0028 with size 2 gives 0x28
// then 0x00.
void PutLittle(Bytes& out, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// These VRs take two reserved zero bytes and a 4-byte length in their header; every other VR has a
// 2-byte length, so a length above 0xFFFF would be cut to 16 bits there.
bool LongLengthVr(const std::string& vr) {
    return vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN" || vr == "UT";
}

// An explicit VR little endian element header: tag, VR and a length of the VR's size.
Bytes Header(std::uint16_t group, std::uint16_t element, const std::string& vr,
             std::uint32_t length) {
    Bytes out;
    PutLittle(out, group, 2);
    PutLittle(out, element, 2);
    out += vr;
    // E.g. an "OB" header is 12 bytes (tag 4, VR 2, zeros 2, length 4), while a "US" header is 8
    // bytes (tag 4, VR 2, length 2).
    if (LongLengthVr(vr)) {
        PutLittle(out, 0, 2);
        PutLittle(out, length, 4);
    } else {
        PutLittle(out, length, 2);
    }
    return out;
}

// A whole element; odd texts get their padding (a zero byte for UIDs, a blank otherwise).
Bytes Element(std::uint16_t group, std::uint16_t element, const std::string& vr, Bytes value) {
    // Values must have even length; e.g. "PR" stays 2 bytes, while "9.1" is a UI and becomes 4
    // bytes with a trailing zero.
    if (value.size() % 2 != 0) {
        value.push_back(vr == "UI" || vr == "OB" ? '\0' : ' ');
    }
    // The length is taken after the padding, so the header counts exactly the bytes that follow
    // it.
    return Header(group, element, vr, static_cast<std::uint32_t>(value.size())) + value;
}

Bytes Little16(std::uint16_t value) {
    Bytes out;
    PutLittle(out, value, 2);
    return out;
}

// Preamble, "DICM" and a meta header naming the deflated transfer syntax.
Bytes DeflatedMetaHeader(const std::string& instance) {
    // The meta group is always written explicit VR little endian and uncompressed; only the data
    // set that follows it is deflated.
    const Bytes body =
        Element(0x0002, 0x0001, "OB", Bytes("\0\1", 2)) +
        Element(0x0002, 0x0002, "UI", UID_GrayscaleSoftcopyPresentationStateStorage) +
        Element(0x0002, 0x0003, "UI", instance) +
        Element(0x0002, 0x0010, "UI", UID_DeflatedExplicitVRLittleEndianTransferSyntax) +
        Element(0x0002, 0x0012, "UI", "1.2.826.0.1.3680043.2.1143");
    Bytes groupLength;
    // The group length counts only the bytes after its own element, so it is computed from body
    // before that element is put in front.
    PutLittle(groupLength, static_cast<std::uint32_t>(body.size()), 4);
    // A 128-byte zero preamble, then "DICM", then the group length element and the rest of the
    // group.
    return Bytes(128, '\0') + "DICM" + Element(0x0002, 0x0000, "UL", groupLength) + body;
}

// The attributes every crafted file has before its pixel data: a presentation state of its
// own patient, referring to kReferencedImage, with the image attributes of a
// rows x columns x 8-bit monochrome image.
Bytes StateAttributes(const std::string& instance, std::uint16_t rows, std::uint16_t columns) {
    const Bytes itemStart("\xFE\xFF\x00\xE0\xFF\xFF\xFF\xFF", 8);
    const Bytes itemEnd("\xFE\xFF\x0D\xE0\0\0\0\0", 8);
    const Bytes sequenceEnd("\xFE\xFF\xDD\xE0\0\0\0\0", 8);
    // 0xFFFFFFFF as a sequence length is DICOM's undefined length, so each sequence ends at its
    // delimiter and nesting needs no byte counts summed.
    const Bytes imageSequence = Header(0x0008, 0x1140, "SQ", 0xFFFFFFFF) + itemStart +
                                Element(0x0008, 0x1155, "UI", kReferencedImage) + itemEnd +
                                sequenceEnd;
    // The image sequence sits inside the single item of the series sequence, which puts
    // kReferencedImage two sequences deep.
    const Bytes seriesSequence = Header(0x0008, 0x1115, "SQ", 0xFFFFFFFF) + itemStart +
                                 imageSequence + itemEnd + sequenceEnd;
    // Elements follow in ascending tag order, and the callers append the pixel data header
    // (7FE0,0010) last, which keeps that order.
    return Element(0x0008, 0x0016, "UI", UID_GrayscaleSoftcopyPresentationStateStorage) +
           Element(0x0008, 0x0018, "UI", instance) + Element(0x0008, 0x0060, "CS", "PR") +
           seriesSequence + Element(0x0010, 0x0010, "PN", "CRAFTED^" + instance) +
           Element(0x0010, 0x0020, "LO", instance) +
           Element(0x0020, 0x000D, "UI", instance + ".1") +
           Element(0x0020, 0x000E, "UI", instance + ".1.1") +
           Element(0x0028, 0x0002, "US", Little16(1)) +
           Element(0x0028, 0x0004, "CS", "MONOCHROME2") +
           Element(0x0028, 0x0010, "US", Little16(rows)) +
           Element(0x0028, 0x0011, "US", Little16(columns)) +
           Element(0x0028, 0x0100, "US", Little16(8)) + Element(0x0028, 0x0101, "US", Little16(8)) +
           Element(0x0028, 0x0102, "US", Little16(7)) + Element(0x0028, 0x0103, "US", Little16(0));
}

// Raw deflate of the data set, pixelZeros zero bytes appended to it without ever being held.
Bytes Deflate(const Bytes& dataset, std::size_t pixelZeros) {
    // Window bits of -15 give raw deflate with no zlib header or trailer; level 9 is the strongest
    // compression.
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out;
    std::vector<unsigned char> buffer(64 * 1024);
    // Pixel zeros are fed from this 1 MiB block in chunks: 16 MiB takes 16 full chunks, and 64 KiB
    // takes one partial chunk.
    const std::vector<unsigned char> zeros(1024 * 1024, 0);
    // Drains output until deflate leaves room in the buffer, because a full buffer means more
    // output may be waiting; with Z_FINISH it also goes on while input remains.
    auto pump = [&](const unsigned char* data, std::size_t size, int flush) {
        stream.next_in = const_cast<unsigned char*>(data);
        stream.avail_in = static_cast<uInt>(size);
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(reinterpret_cast<const char*>(buffer.data()),
                       buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && stream.avail_in > 0));
    };
    pump(reinterpret_cast<const unsigned char*>(dataset.data()), dataset.size(), Z_NO_FLUSH);
    while (pixelZeros > 0) {
        const std::size_t chunk = std::min(pixelZeros, zeros.size());
        pump(zeros.data(), chunk, Z_NO_FLUSH);
        pixelZeros -= chunk;
    }
    // Z_FINISH with no new input flushes what deflate still holds and ends the stream with its
    // final block.
    pump(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// Truncates any earlier file; returning the path lets each writer end in one return and fit
// HostileFile::write.
std::string WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << path;
    return path;
}

// Reads the whole file, in binary, into one string.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The state's attributes made with DCMTK.
void PutStateAttributes(DcmDataset& dataset, const char* instance) {
    // Same patient, study, series and reference as StateAttributes, but without the image
    // attributes in group 0028.
    dataset.putAndInsertString(DCM_SOPClassUID, UID_GrayscaleSoftcopyPresentationStateStorage);
    dataset.putAndInsertString(DCM_SOPInstanceUID, instance);
    dataset.putAndInsertString(DCM_Modality, "PR");
    dataset.putAndInsertString(DCM_PatientName, (std::string("CRAFTED^") + instance).c_str());
    dataset.putAndInsertString(DCM_PatientID, instance);
    dataset.putAndInsertString(DCM_StudyInstanceUID, (std::string(instance) + ".1").c_str());
    dataset.putAndInsertString(DCM_SeriesInstanceUID, (std::string(instance) + ".1.1").c_str());
    DcmItem* series = nullptr;
    DcmItem* image = nullptr;
    // Position 0 makes the sequence and its first item when they are absent; ASSERT_NE returns
    // only from this helper, so the caller still saves the file.
    dataset.findOrCreateSequenceItem(DCM_ReferencedSeriesSequence, series, 0);
    ASSERT_NE(series, nullptr);
    series->findOrCreateSequenceItem(DCM_ReferencedImageSequence, image, 0);
    ASSERT_NE(image, nullptr);
    image->putAndInsertString(DCM_ReferencedSOPInstanceUID, kReferencedImage);
}

} // namespace

std::string WriteThrowingRecord(const std::string& path) {
    DcmFileFormat file;
    DcmDataset& dataset = *file.getDataset();
    PutStateAttributes(dataset, "9.1");
    DcmItem* record = nullptr;
    dataset.findOrCreateSequenceItem(DCM_DirectoryRecordSequence, record, 0);
    EXPECT_NE(record, nullptr);
    if (record) {
        // More than twice the 16 characters a code string may hold: the toolkit's correction
        // of the value erases past its end.
        record->putAndInsertString(DCM_DirectoryRecordType, "NOT A RECORD TYPE, AND FAR TOO LONG");
    }
    // DcmFileFormat writes the meta header itself; the data set is written explicit VR little
    // endian.
    EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << path;
    return path;
}

std::string WriteValueLongerThanTheFile(const std::string& path) {
    DcmFileFormat file;
    PutStateAttributes(*file.getDataset(), "9.2");
    // Implicit VR, so the element header searched for below is the tag followed directly by a
    // 4-byte length, with no VR.
    EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianImplicit).good()) << path;
    // The Referenced SOP Instance UID's implicit VR header: its tag, then a length of 8.
    Bytes bytes = ReadBytes(path);
    const Bytes header = Bytes("\x08\x00\x55\x11\x08\x00\x00\x00", 8);
    // kReferencedImage has 7 characters and is padded to 8, which is the length in the searched
    // header; only the first match is changed.
    const std::size_t at = bytes.find(header);
    EXPECT_NE(at, Bytes::npos);
    if (at != Bytes::npos) {
        Bytes length;
        PutLittle(length, 0x60000000u, 4);
        // Only the four length bytes after the tag are replaced, so the file keeps its size while
        // the value claims far more than remains.
        bytes.replace(at + 4, 4, length);
    }
    return WriteBytes(path, bytes);
}

std::string WriteDeflatedValueLongerThanItsData(const std::string& path) {
    // 256 x 256 one-byte pixels make exactly 64 KiB, which is the amount deflated; the header
    // still declares 0x40000000 bytes.
    const std::size_t held = 64 * 1024;
    const Bytes dataset =
        StateAttributes("9.3", 256, 256) + Header(0x7FE0, 0x0010, "OB", 0x40000000u);
    return WriteBytes(path, DeflatedMetaHeader("9.3") + Deflate(dataset, held));
}

std::string WriteDeflatedBomb(const std::string& path) {
    // 4096 x 4096 one-byte pixels make 16 MiB, so the declared length, the image attributes and
    // the deflated zeros all agree.
    const std::uint32_t size = 16u * 1024 * 1024;
    const Bytes dataset = StateAttributes("9.4", 4096, 4096) + Header(0x7FE0, 0x0010, "OB", size);
    return WriteBytes(path, DeflatedMetaHeader("9.4") + Deflate(dataset, size));
}

const std::vector<HostileFile>& HostileFiles() {
    // Built on the first call and kept for the rest of the program; the third field is
    // HostileFile::throws.
    static const std::vector<HostileFile> files = {
        {"a directory record the toolkit throws on", WriteThrowingRecord, true},
        {"a value longer than the file", WriteValueLongerThanTheFile, false},
        {"a deflated value longer than its data", WriteDeflatedValueLongerThanItsData, false},
        {"a deflated data set of 16 MiB zeros", WriteDeflatedBomb, false},
    };
    return files;
}

} // namespace crafted
