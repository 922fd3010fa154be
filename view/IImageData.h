// IImageData: the value record through which a host names one image file to load into a view.
// The module copies it wherever it keeps it and never changes a record it was handed.
#pragma once

#include <vector>

#include "platform/CString.h"

class IImageData {
public:
    // Separator of the presentation-state list: two vertical bars, no blanks.
    static constexpr const char* kPresentationStateSeparator = "||";
    // Value of the window members when the host gives no window.
    static constexpr double kUnsetWindow = -9999.0;

    IImageData() = default;
    IImageData(const CString& filePath, const CString& sopInstanceUid,
               const CString& presentationStates);
    IImageData(const CString& filePath, const CString& sopInstanceUid, const CString& documentType,
               int columns, int rows, int bitsAllocated, int bitsStored, int privateValue1,
               double windowCenter, double windowWidth, int privateValue2, int privateValue3,
               const CString& presentationStates);
    IImageData(const IImageData&) = default;
    IImageData(IImageData&&) noexcept = default;
    IImageData& operator=(const IImageData&) = default;
    IImageData& operator=(IImageData&&) noexcept = default;
    virtual ~IImageData() = default;

    // Every member to its cleared value: texts empty, numbers 0, window -9999.0, display
    // values 10, 78, 10 and 1.
    void Clear();

    // The presentation-state list split at "||", empty entries skipped.
    std::vector<CString> GetPresentationStateFiles() const;

    CString m_strFilePath;           // full local path; the item cache's key
    CString m_strSOPInstanceUID;     // SOP Instance UID as the host knows it
    CString m_strPresentationStates; // presentation-state files joined by "||"
    CString m_strText4;              // carried for the host
    CString m_strText5;              // carried for the host
    int m_nColumns = 0;
    int m_nRows = 0;
    CString m_strDocumentType; // the host's type code ("DCM", "JPG", "RAW", ...)
    int m_nBitsAllocated = 0;
    int m_nBitsStored = 0;
    int m_nPrivateValue1 = 0; // (9001,0101); 4095 marks an inverted grey raw picture
    CString m_strText13;      // carried for the host
    double m_dWindowCenter = kUnsetWindow;
    double m_dWindowWidth = kUnsetWindow;
    int m_nDisplayValueA = 10; // carried for the host; not read by the module
    int m_nDisplayValueB = 78;
    int m_nDisplayValueC = 10;
    int m_nPrivateValue2 = 0; // (9001,0102)
    int m_nPrivateValue3 = 0; // (9001,0103)
    int m_nDisplayValueD = 1;
    // Set by the host for a file that must only be read (a path a cloud server named, outside
    // the program's own folders): nothing is saved beside it, no presentation state rewritten.
    bool m_bReadOnly = false;
};
