// The framework archive: a little-endian byte stream that serializable classes write to or
// read from, with the framework's own forms of texts and class records.
//
// Text: a length prefix, then the characters without terminator. The prefix is one byte for
// a length below 255; else the byte 255 and a 16-bit length below 65534; else the byte 255,
// the 16-bit value 65535 and a 32-bit length.
//
// Class record (written before an object read by class name): the first time a class occurs
// in an archive, the new-class tag 0xFFFF, the class's schema (16 bits; a versionable class
// writes its current schema), the name's length (16 bits) and the name's characters without
// terminator. Each class and each object written this way takes the next number of the
// archive's map, counting from 1; a class that occurs again is written as 0x8000 | its number
// (16 bits). The null tag 0 stands for no object. On reading, the class must be the one
// expected; its stored schema becomes the archive's current object schema, which the class's
// reader asks for once (GetObjectSchema clears it).
//
// Reading checks every length and count against the bytes left: a stream that claims more
// than it holds raises CArchiveException, never a large allocation.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/CString.h"

class CArchiveException : public std::runtime_error {
public:
    enum Cause { endOfFile, badClass, badSchema, badIndex, badFormat };
    CArchiveException(Cause cause, const char* what) : std::runtime_error(what), m_cause(cause) {}
    Cause m_cause;
};

// A class as the archive names it: run-time class name and schema.
struct ArchiveClass {
    const char* name;
    std::uint16_t schema;
    bool versionable;
};

class CArchive {
public:
    static constexpr unsigned kNoSchema = 0xFFFFFFFFu;

    // A storing archive that collects the bytes written.
    CArchive();
    // A loading archive over the bytes (copied).
    explicit CArchive(std::string bytes);

    bool IsStoring() const { return m_storing; }
    bool IsLoading() const { return !m_storing; }
    // The bytes written so far (storing).
    const std::string& Bytes() const { return m_bytes; }
    // Bytes not read yet (loading).
    std::size_t Remaining() const { return m_bytes.size() - m_position; }

    void WriteInt32(std::int32_t value);
    void WriteUInt16(std::uint16_t value);
    void WriteByte(std::uint8_t value);
    void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
    void WriteString(const CString& text);
    void WriteBytes(const void* data, std::size_t size);

    // Each throws CArchiveException (endOfFile) when the stream holds too few bytes.
    std::int32_t ReadInt32();
    std::uint16_t ReadUInt16();
    std::uint8_t ReadByte();
    bool ReadBool() { return ReadByte() != 0; }
    CString ReadString();
    std::string ReadBytes(std::size_t size);
    // An int32 count of elements that take at least minimumSize bytes each; a negative count
    // or one the bytes left cannot hold raises the archive error.
    std::int32_t ReadCount(std::size_t minimumSize);

    // Writes the value when storing, reads it into the variable when loading.
    void Exchange(std::int32_t& value) {
        IsStoring() ? WriteInt32(value) : void(value = ReadInt32());
    }
    void Exchange(bool& value) { IsStoring() ? WriteBool(value) : void(value = ReadBool()); }
    void Exchange(CString& text) { IsStoring() ? WriteString(text) : void(text = ReadString()); }
    // An int32 count and the texts; reading appends them.
    void Exchange(std::vector<CString>& texts);

    // The class record of an object about to be written.
    void WriteClass(const ArchiveClass& cls);
    // Reads a class record and makes its schema the current object schema. False for the null
    // tag (no object); throws badClass for another class than expected, badSchema for a
    // schema a class that is not versionable does not have, badIndex for a reference to an
    // object or an unknown class.
    bool ReadClass(const ArchiveClass& expected);

    // The current object schema (kNoSchema when none); asking clears it.
    unsigned GetObjectSchema();
    void SetObjectSchema(unsigned schema) { m_objectSchema = schema; }

private:
    void Need(std::size_t size) const;

    bool m_storing;
    std::string m_bytes;
    std::size_t m_position = 0;
    unsigned m_objectSchema = kNoSchema;
    std::uint32_t m_mapCount = 1;
    std::map<std::string, std::uint32_t> m_storedClasses; // storing: name -> number
    std::map<std::uint32_t, std::pair<std::string, unsigned>>
        m_loadedClasses; // loading: number -> name, schema
};
