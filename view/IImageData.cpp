/*
 * Builds, resets and splits the image record. Both constructors assign in their bodies, so members
 * a constructor does not take keep their in-class defaults, such as the short form's unset -9999.0
 * window.
 */
#include "view/IImageData.h"

IImageData::IImageData(const CString& filePath, const CString& sopInstanceUid,
                       const CString& presentationStates) {
    m_strFilePath = filePath;
    m_strSOPInstanceUID = sopInstanceUid;
    m_strPresentationStates = presentationStates;
}

IImageData::IImageData(const CString& filePath, const CString& sopInstanceUid,
                       const CString& documentType, int columns, int rows, int bitsAllocated,
                       int bitsStored, int privateValue1, double windowCenter, double windowWidth,
                       int privateValue2, int privateValue3, const CString& presentationStates) {
    m_strFilePath = filePath;
    m_strSOPInstanceUID = sopInstanceUid;
    m_strDocumentType = documentType;
    m_nColumns = columns;
    m_nRows = rows;
    m_nBitsAllocated = bitsAllocated;
    m_nBitsStored = bitsStored;
    m_nPrivateValue1 = privateValue1;
    m_dWindowCenter = windowCenter;
    m_dWindowWidth = windowWidth;
    m_nPrivateValue2 = privateValue2;
    m_nPrivateValue3 = privateValue3;
    m_strPresentationStates = presentationStates;
}

// Assigning a default-built record resets every member, the read-only flag included, to its
// in-class value.
void IImageData::Clear() {
    *this = IImageData();
}

// For "p1||||p2": "p1" ends at 2, start moves to 4 where the next separator gives an empty entry
// that is skipped, and "p2" runs to the end.
std::vector<CString> IImageData::GetPresentationStateFiles() const {
    std::vector<CString> files;
    const std::string& list = m_strPresentationStates.str();
    const std::string separator = kPresentationStateSeparator;
    std::size_t start = 0;
    // An empty list passes once and yields nothing.
    while (start <= list.size()) {
        std::size_t end = list.find(separator, start);
        if (end == std::string::npos) {
            end = list.size();
        }
        if (end > start) {
            files.emplace_back(list.substr(start, end - start));
        }
        start = end + separator.size();
    }
    return files;
}
