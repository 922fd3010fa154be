// NDK messages: a message id and an ordered list of typed elements, for exchanging numbers,
// texts, byte buffers, search criteria and whole patient lists with another program over the
// framework archive. Nothing in the program sends or receives one; the classes are offered to
// a peer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CString.h"

class CArchive;
class CPatientList;
class CSearch;

// Owned bytes of an element of type 11.
class CNDKDataBuffer {
public:
    virtual ~CNDKDataBuffer() = default;
    // Writes the int32 length and the bytes; reading replaces the bytes with as many as the
    // length says (checked against the bytes left first).
    void Serialize(CArchive& ar);

    std::vector<unsigned char> m_data;
    int Length() const { return static_cast<int>(m_data.size()); }
};

class CNDKDataQNM {
public:
    virtual ~CNDKDataQNM() = default;
    // Order: header number, header text, the five numbers, the five texts, then each list as
    // an int32 count and its texts (reading empties each list first).
    void Serialize(CArchive& ar);

    int m_nHeader = 0;
    CString m_strHeader;
    std::vector<CString> m_arrList1;
    std::vector<CString> m_arrList2;
    int m_nNumber1 = 0, m_nNumber2 = 0, m_nNumber3 = 0, m_nNumber4 = 0, m_nNumber5 = 0;
    CString m_strEntry1, m_strEntry2, m_strEntry3, m_strEntry4, m_strEntry5;
};

// One element: the type code says which member it carries. Codes 10 text, 11 buffer, 12 QNM
// record, 13 search criteria, 14 patient list; any other code carries the eight value bytes as
// they are. The record, the criteria and the list are made when first asked for (reading an
// element of their type makes its one), so that an element costs little more than its bytes:
// a peer's stream of many small elements cannot make the reader build a list or criteria for
// each.
class CNDKMessageData {
public:
    enum : int { kText = 10, kBuffer = 11, kQNM = 12, kSearch = 13, kPatientList = 14 };

    // Type 10, empty text and buffer, the value bytes zero.
    CNDKMessageData();
    CNDKMessageData(const CNDKMessageData& other);
    CNDKMessageData(CNDKMessageData&& other) noexcept;
    // Copies every member of other, the made ones as copies and the others as not made.
    CNDKMessageData& operator=(const CNDKMessageData& other);
    CNDKMessageData& operator=(CNDKMessageData&& other) noexcept;
    virtual ~CNDKMessageData();

    // The type code as one byte, then the value of that type.
    void Serialize(CArchive& ar);

    // The members of types 12, 13 and 14, made empty (the criteria after CSearch::Reset; a
    // new list resets g_nPatientListSource, as every list's construction does) when first
    // asked for.
    CNDKDataQNM& DataQNM();
    CSearch& Search();
    CPatientList& PatientList();

    std::array<unsigned char, 8> m_value{};
    int m_nDataType = kText;
    CString m_strValue;
    CNDKDataBuffer m_buffer;

private:
    std::unique_ptr<CNDKDataQNM> m_dataQNM;
    std::unique_ptr<CSearch> m_search;
    std::unique_ptr<CPatientList> m_patientList;
};

class CNDKMessage {
public:
    virtual ~CNDKMessage() = default;
    // The class record, the id, the element count and the elements. On reading, a class record
    // of another schema than 1 leaves the message as it was. The read index is 0 afterwards.
    // Throws CArchiveException on a short or malformed stream, or a count of elements that its
    // bytes left cannot hold at two bytes each; a partly read element is discarded and the
    // message keeps its former id and elements.
    void Serialize(CArchive& ar);

    int m_nId = 0;
    int m_nReadIndex = 0;
    std::vector<CNDKMessageData> m_arrElements;
};
