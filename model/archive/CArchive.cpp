/*
 * Serializes to and from a byte string in little-endian order: an archive either stores, appending
 * to m_bytes, or loads, reading from m_position, and IsStoring tells which. Texts carry a length
 * prefix that grows with their size, counts are 32-bit, and each object is preceded by a class
 * tag. Storing and loading keep matching class maps numbered by m_mapCount, which advances once
 * for each new class and once for each object, so objects must be loaded in the order they were
 * stored. Every read checks the remaining bytes first and throws CArchiveException on a shortfall
 * or mismatch.
 */
#include "model/archive/CArchive.h"

#include <cstring>

namespace {

// Tag 0 is a null object; 0xFFFF introduces a class by schema and name; a tag with bit 0x8000 set
// refers to a class already seen, whose index must stay below 0x7FFF to fit beside that bit.
constexpr std::uint16_t kNullTag = 0;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint8_t kLongText = 0xFF;
constexpr std::uint16_t kLongerText = 0xFFFF;
// A 16-bit length of 0xFFFE marks a wide-character text, which this archive never holds.
constexpr std::uint16_t kWideTextMark = 0xFFFE;

} // namespace

CArchive::CArchive() : m_storing(true) {}

CArchive::CArchive(std::string bytes) : m_storing(false), m_bytes(std::move(bytes)) {}

void CArchive::WriteBytes(const void* data, std::size_t size) {
    m_bytes.append(static_cast<const char*>(data), size);
}

void CArchive::WriteInt32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF),
                           static_cast<char>((bits >> 24) & 0xFF)};
    WriteBytes(bytes, sizeof(bytes));
}

void CArchive::WriteUInt16(std::uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    WriteBytes(bytes, sizeof(bytes));
}

void CArchive::WriteByte(std::uint8_t value) {
    m_bytes.push_back(static_cast<char>(value));
}

// The prefix is one byte below 255, 0xFF plus a 16-bit length below 0xFFFE, otherwise 0xFF, 0xFFFF
// and a 32-bit length; 300 bytes give FF 2C 01, and 255 bytes give FF FF 00 because a lone 0xFF
// byte is the long marker.
void CArchive::WriteString(const CString& text) {
    const std::size_t length = text.str().size();
    if (length < kLongText) {
        WriteByte(static_cast<std::uint8_t>(length));
    } else if (length < kWideTextMark) {
        WriteByte(kLongText);
        WriteUInt16(static_cast<std::uint16_t>(length));
    } else {
        WriteByte(kLongText);
        WriteUInt16(kLongerText);
        WriteInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(length)));
    }
    WriteBytes(text.str().data(), length);
}

// Throws before any byte is consumed, so a failed read leaves m_position unchanged.
void CArchive::Need(std::size_t size) const {
    if (size > Remaining()) {
        throw CArchiveException(CArchiveException::endOfFile, "archive ends early");
    }
}

std::string CArchive::ReadBytes(std::size_t size) {
    Need(size);
    std::string bytes = m_bytes.substr(m_position, size);
    m_position += size;
    return bytes;
}

std::int32_t CArchive::ReadInt32() {
    Need(4);
    const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_position);
    m_position += 4;
    // The top byte is widened to 32 unsigned bits before shifting so that a value of 0x80 or more
    // does not shift into the sign bit of an int.
    const std::uint32_t bits = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
    return static_cast<std::int32_t>(bits);
}

std::uint16_t CArchive::ReadUInt16() {
    Need(2);
    const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_position);
    m_position += 2;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint8_t CArchive::ReadByte() {
    Need(1);
    return static_cast<std::uint8_t>(m_bytes[m_position++]);
}

// Mirrors WriteString's three prefix sizes; a 16-bit length of 0xFFFE is refused rather than read
// as a length.
CString CArchive::ReadString() {
    std::size_t length = ReadByte();
    if (length == kLongText) {
        length = ReadUInt16();
        if (length == kWideTextMark) {
            throw CArchiveException(CArchiveException::badFormat, "wide-character text");
        }
        if (length == kLongerText) {
            length = static_cast<std::uint32_t>(ReadInt32());
        }
    }
    return CString(ReadBytes(length));
}

// Refuses a negative count or one whose elements, each at least minimumSize bytes, could not fit
// in the rest: a count of 10 with minimumSize 1 needs 10 bytes left, so a corrupt count cannot
// drive a long loop.
std::int32_t CArchive::ReadCount(std::size_t minimumSize) {
    const std::int32_t count = ReadInt32();
    if (count < 0 || static_cast<std::size_t>(count) * minimumSize > Remaining()) {
        throw CArchiveException(CArchiveException::endOfFile, "count beyond the archive");
    }
    return count;
}

// Loading appends to texts without clearing it first.
void CArchive::Exchange(std::vector<CString>& texts) {
    if (IsStoring()) {
        WriteInt32(static_cast<std::int32_t>(texts.size()));
        for (const CString& text : texts) {
            WriteString(text);
        }
        return;
    }
    // Every text takes at least its length byte.
    const std::int32_t count = ReadCount(1);
    for (std::int32_t i = 0; i < count; ++i) {
        texts.push_back(ReadString());
    }
}

// Say m_mapCount is 1: a new class is written in full and takes index 1, its object index 2,
// leaving 3; the next object of that class writes only 0x8001 and takes index 3.
void CArchive::WriteClass(const ArchiveClass& cls) {
    const auto known = m_storedClasses.find(cls.name);
    if (known != m_storedClasses.end() && known->second < kBigObjectTag) {
        WriteUInt16(static_cast<std::uint16_t>(kClassTag | known->second));
    } else {
        WriteUInt16(kNewClassTag);
        WriteUInt16(cls.schema);
        const std::size_t length = std::strlen(cls.name);
        WriteUInt16(static_cast<std::uint16_t>(length));
        WriteBytes(cls.name, length);
        m_storedClasses[cls.name] = m_mapCount++;
    }
    ++m_mapCount; // the object itself
}

// A null tag returns false and takes no map index; the schema check applies only to classes that
// are not versionable, at their first appearance.
bool CArchive::ReadClass(const ArchiveClass& expected) {
    const std::uint16_t tag = ReadUInt16();
    if (tag == kNullTag) {
        return false;
    }
    std::string name;
    unsigned schema = kNoSchema;
    if (tag == kNewClassTag) {
        schema = ReadUInt16();
        name = ReadBytes(ReadUInt16());
        m_loadedClasses[m_mapCount++] = {name, schema};
        if (!expected.versionable && schema != expected.schema) {
            throw CArchiveException(CArchiveException::badSchema, "unknown schema");
        }
    } else if ((tag & kClassTag) != 0) {
        const auto known = m_loadedClasses.find(tag & ~kClassTag);
        if (known == m_loadedClasses.end()) {
            throw CArchiveException(CArchiveException::badIndex, "unknown class reference");
        }
        name = known->second.first;
        schema = known->second.second;
    } else {
        throw CArchiveException(CArchiveException::badIndex, "object reference");
    }
    if (name != expected.name) {
        throw CArchiveException(CArchiveException::badClass, "another class");
    }
    ++m_mapCount; // the object itself
    m_objectSchema = schema;
    return true;
}

// Hands out the last class's schema once; later calls give kNoSchema until ReadClass runs again.
unsigned CArchive::GetObjectSchema() {
    const unsigned schema = m_objectSchema;
    m_objectSchema = kNoSchema;
    return schema;
}
