/*
 * Reads and writes NDK message elements and messages on the framework archive. Each element writes
 * a type byte and then the one member that type selects; the QNM record, the search and the
 * patient list are made only when first asked for, and copies duplicate only those that were made.
 * A message writes its class record, id and element count, then its elements. Reading collects the
 * elements in a local vector and replaces the message's contents only after every element has been
 * read.
 */
#include "model/archive/NDKMessage.h"

#include <initializer_list>
#include <memory>
#include <utility>

#include "model/CPatientList.h"
#include "model/CSearch.h"
#include "model/archive/CArchive.h"
#include "model/archive/ModelArchive.h"

void CNDKDataBuffer::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteInt32(Length());
        ar.WriteBytes(m_data.data(), m_data.size());
        return;
    }
    // Cleared before any read, so a throw from ReadCount or ReadBytes leaves the buffer empty
    // rather than holding its former bytes.
    m_data.clear();
    // ReadCount(1) keeps the length within the bytes left, so the ReadBytes call after it can take
    // them all; a length of 0 gives an empty buffer.
    const std::int32_t length = ar.ReadCount(1);
    const std::string bytes = ar.ReadBytes(static_cast<std::size_t>(length));
    m_data.assign(bytes.begin(), bytes.end());
}

void CNDKDataQNM::Serialize(CArchive& ar) {
    ar.Exchange(m_nHeader);
    ar.Exchange(m_strHeader);
    for (int* number : {&m_nNumber1, &m_nNumber2, &m_nNumber3, &m_nNumber4, &m_nNumber5}) {
        ar.Exchange(*number);
    }
    for (CString* entry : {&m_strEntry1, &m_strEntry2, &m_strEntry3, &m_strEntry4, &m_strEntry5}) {
        ar.Exchange(*entry);
    }
    for (std::vector<CString>* list : {&m_arrList1, &m_arrList2}) {
        // Exchange appends on reading, so each list is emptied first or a reused record would
        // collect texts from earlier messages.
        if (ar.IsLoading()) {
            list->clear();
        }
        ar.Exchange(*list);
    }
}

namespace {

// A copy of what source holds, or nothing.
template <typename T> std::unique_ptr<T> CopyOf(const std::unique_ptr<T>& source) {
    // Used for CNDKDataQNM through its copy constructor; the two overloads below are not
    // templates, so they win overload resolution for CSearch and CPatientList.
    return source ? std::make_unique<T>(*source) : nullptr;
}

std::unique_ptr<CSearch> CopyOf(const std::unique_ptr<CSearch>& source) {
    if (!source) {
        return nullptr;
    }
    auto copy = std::make_unique<CSearch>();
    copy->CopyFrom(source.get());
    return copy;
}

std::unique_ptr<CPatientList> CopyOf(const std::unique_ptr<CPatientList>& source) {
    if (!source) {
        return nullptr;
    }
    auto copy = std::make_unique<CPatientList>();
    *copy = *source;
    return copy;
}

} // namespace

CNDKMessageData::CNDKMessageData() = default;

// Members start from their defaults, and then the copy assignment below fills them in.
CNDKMessageData::CNDKMessageData(const CNDKMessageData& other) {
    *this = other;
}

CNDKMessageData::CNDKMessageData(CNDKMessageData&& other) noexcept {
    *this = std::move(other);
}

CNDKMessageData::~CNDKMessageData() = default;

CNDKMessageData& CNDKMessageData::operator=(const CNDKMessageData& other) {
    if (this == &other) {
        return *this;
    }
    m_nDataType = other.m_nDataType;
    // Only members other has made are copied; one it never made stays null here, keeping the copy
    // as light as the source.
    m_dataQNM = CopyOf(other.m_dataQNM);
    m_search = CopyOf(other.m_search);
    m_patientList = CopyOf(other.m_patientList);
    m_value = other.m_value;
    m_strValue = other.m_strValue;
    m_buffer.m_data = other.m_buffer.m_data;
    return *this;
}

CNDKMessageData& CNDKMessageData::operator=(CNDKMessageData&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    // The moved-from element keeps its type code and value bytes while its made members pass to
    // this one; if asked again it makes fresh empty ones.
    m_nDataType = other.m_nDataType;
    m_dataQNM = std::move(other.m_dataQNM);
    m_search = std::move(other.m_search);
    m_patientList = std::move(other.m_patientList);
    m_value = other.m_value;
    m_strValue = std::move(other.m_strValue);
    m_buffer.m_data = std::move(other.m_buffer.m_data);
    return *this;
}

CNDKDataQNM& CNDKMessageData::DataQNM() {
    // Made on first call and kept afterwards, so references returned earlier stay valid until this
    // element is assigned to or destroyed.
    if (!m_dataQNM) {
        m_dataQNM = std::make_unique<CNDKDataQNM>();
    }
    return *m_dataQNM;
}

CSearch& CNDKMessageData::Search() {
    if (!m_search) {
        m_search = std::make_unique<CSearch>();
    }
    return *m_search;
}

CPatientList& CNDKMessageData::PatientList() {
    if (!m_patientList) {
        m_patientList = std::make_unique<CPatientList>();
    }
    return *m_patientList;
}

void CNDKMessageData::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteByte(static_cast<std::uint8_t>(m_nDataType));
    } else {
        // One byte, so a loaded type code is always between 0 and 255.
        m_nDataType = ar.ReadByte();
    }
    switch (m_nDataType) {
    case kText:
        ar.Exchange(m_strValue);
        break;
    case kBuffer:
        m_buffer.Serialize(ar);
        break;
    case kQNM:
        DataQNM().Serialize(ar);
        break;
    case kSearch:
        ::Serialize(ar, Search());
        break;
    case kPatientList:
        ::Serialize(ar, PatientList());
        break;
    default:
        if (ar.IsStoring()) {
            ar.WriteBytes(m_value.data(), m_value.size());
        } else {
            // Every other type carries exactly eight raw bytes; ReadBytes throws endOfFile if
            // fewer are left.
            const std::string bytes = ar.ReadBytes(m_value.size());
            std::copy(bytes.begin(), bytes.end(), m_value.begin());
        }
        break;
    }
}

void CNDKMessage::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Written every time; a second message stored in the same archive therefore gets the
        // class's back-reference tag rather than the full record.
        ar.WriteClass(archive_classes::kNDKMessage);
        ar.WriteInt32(m_nId);
        ar.WriteInt32(static_cast<std::int32_t>(m_arrElements.size()));
        for (CNDKMessageData& element : m_arrElements) {
            element.Serialize(ar);
        }
    } else if (ar.ReadClass(archive_classes::kNDKMessage) && ar.GetObjectSchema() == 1) {
        const std::int32_t id = ar.ReadInt32();
        // Every element takes its type byte and at least one byte of value (an empty text).
        const std::int32_t count = ar.ReadCount(2);
        // Reserving is bounded, since ReadCount already limited count to half the bytes left;
        // elements replace the message's contents only after all of them have been read.
        std::vector<CNDKMessageData> elements;
        elements.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            CNDKMessageData element;
            element.Serialize(ar);
            elements.push_back(std::move(element));
        }
        m_nId = id;
        m_arrElements = std::move(elements);
    }
    // Reset on every path, including storing and a skipped read.
    m_nReadIndex = 0;
}
