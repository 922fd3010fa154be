#include "sources/dicom/DicomTagValue.h"

#include <cstdio>
#include <filesystem>

#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcstack.h>

namespace {

// Values longer than this stay in the file until they are read.
constexpr Uint32 kMaxReadLength = 4096;

bool ParseTagNumber(const CString& text, Uint16& number) {
    unsigned int value = 0;
    if (std::sscanf(text.GetString(), "%x", &value) != 1 || value > 0xFFFFu) {
        return false;
    }
    number = static_cast<Uint16>(value);
    return true;
}

// The sequences on the search stack below its top, the hit: items, the dataset, the meta
// header and the file format itself do not count.
int EnclosingSequences(DcmStack& stack) {
    int count = 0;
    for (unsigned long i = 1; i < stack.card(); ++i) {
        if (DcmObject* object = stack.elem(i); object && object->ident() == EVR_SQ) {
            ++count;
        }
    }
    return count;
}

} // namespace

CString GetDicomTagValue(const CString& file, const CString& group, const CString& element,
                         int depth, bool allOccurrences) {
    if (file.IsEmpty()) {
        return CString();
    }
    DcmFileFormat format;
    // A failed load leaves what was read; the search then finds what is there.
    format.loadFile(file.GetString(), EXS_Unknown, EGL_noChange, kMaxReadLength, ERM_autoDetect);

    Uint16 groupNumber = 0;
    Uint16 elementNumber = 0;
    if (!ParseTagNumber(group, groupNumber) || !ParseTagNumber(element, elementNumber)) {
        return CString();
    }
    const DcmTagKey tag(groupNumber, elementNumber);
    // A value is read only when the file can hold it: a hostile length makes no allocation.
    std::error_code error;
    const std::uintmax_t fileSize = std::filesystem::file_size(file.str(), error);

    std::string result;
    DcmStack stack;
    E_SearchMode mode = ESM_fromHere;
    while (format.search(tag, stack, mode, OFTrue).good()) {
        mode = ESM_afterStackTop;
        DcmObject* hit = stack.top();
        if (!hit || !hit->isLeaf() || EnclosingSequences(stack) != depth || error ||
            hit->getLength() > fileSize) {
            continue;
        }
        OFString value;
        if (static_cast<DcmElement*>(hit)->getOFStringArray(value, OFTrue).good()) {
            if (!result.empty()) {
                result += '\\';
            }
            result.append(value.c_str(), value.length());
        }
        if (!allOccurrences) {
            break;
        }
    }
    return CString(std::move(result));
}
