#include "view/IImageData.h"

IImageData::IImageData(const CString& filePath, const CString& sopInstanceUid,
                       const CString& presentationStates) {
    Clear();
    m_strFilePath = filePath;
    m_strSOPInstanceUID = sopInstanceUid;
    m_strPresentationStates = presentationStates;
}

IImageData::IImageData(const CString& filePath, const CString& sopInstanceUid,
                       const CString& documentType, int columns, int rows, int bitsAllocated,
                       int bitsStored, int privateValue1, double windowCenter, double windowWidth,
                       int privateValue2, int privateValue3, const CString& presentationStates) {
    Clear();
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

IImageData& IImageData::operator=(const IImageData& other) {
    if (this == &other) {
        return *this;
    }
    Clear();
    m_strFilePath = other.m_strFilePath;
    m_strSOPInstanceUID = other.m_strSOPInstanceUID;
    m_strPresentationStates = other.m_strPresentationStates;
    m_strText4 = other.m_strText4;
    m_strText5 = other.m_strText5;
    m_nColumns = other.m_nColumns;
    m_nRows = other.m_nRows;
    m_strDocumentType = other.m_strDocumentType;
    m_nBitsAllocated = other.m_nBitsAllocated;
    m_nBitsStored = other.m_nBitsStored;
    m_nPrivateValue1 = other.m_nPrivateValue1;
    m_strText13 = other.m_strText13;
    m_dWindowCenter = other.m_dWindowCenter;
    m_dWindowWidth = other.m_dWindowWidth;
    m_nDisplayValueA = other.m_nDisplayValueA;
    m_nDisplayValueB = other.m_nDisplayValueB;
    m_nDisplayValueC = other.m_nDisplayValueC;
    m_nPrivateValue2 = other.m_nPrivateValue2;
    m_nPrivateValue3 = other.m_nPrivateValue3;
    m_nDisplayValueD = other.m_nDisplayValueD;
    return *this;
}

void IImageData::Clear() {
    m_strFilePath.Empty();
    m_strSOPInstanceUID.Empty();
    m_strPresentationStates.Empty();
    m_strText4.Empty();
    m_strText5.Empty();
    m_nColumns = 0;
    m_nRows = 0;
    m_strDocumentType.Empty();
    m_nBitsAllocated = 0;
    m_nBitsStored = 0;
    m_nPrivateValue1 = 0;
    m_strText13.Empty();
    m_dWindowCenter = kUnsetWindow;
    m_dWindowWidth = kUnsetWindow;
    m_nDisplayValueA = 10;
    m_nDisplayValueB = 78;
    m_nDisplayValueC = 10;
    m_nPrivateValue2 = 0;
    m_nPrivateValue3 = 0;
    m_nDisplayValueD = 1;
}

std::vector<CString> IImageData::GetPresentationStateFiles() const {
    std::vector<CString> files;
    const std::string& list = m_strPresentationStates.str();
    const std::string separator = kPresentationStateSeparator;
    std::size_t start = 0;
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
