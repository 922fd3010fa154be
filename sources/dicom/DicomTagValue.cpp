#include "sources/dicom/DicomTagValue.h"

#include <cstdio>

#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcstack.h>

#include "platform/DicomFile.h"

namespace {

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
    Uint16 groupNumber = 0;
    Uint16 elementNumber = 0;
    if (!ParseTagNumber(group, groupNumber) || !ParseTagNumber(element, elementNumber)) {
        return CString();
    }
    // Only a file read whole is searched: the part of a file that failed may hold a length its
    // data does not, and reading that value would allocate it.
    DcmFileFormat format;
    if (platform::LoadDicomFile(format, file.str()).bad()) {
        return CString();
    }
    const DcmTagKey tag(groupNumber, elementNumber);

    std::string result;
    DcmStack stack;
    E_SearchMode mode = ESM_fromHere;
    while (format.search(tag, stack, mode, OFTrue).good()) {
        mode = ESM_afterStackTop;
        DcmObject* hit = stack.top();
        if (!hit || !hit->isLeaf() || EnclosingSequences(stack) != depth) {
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
