// One file of a series: a DICOM image, presentation state ("PR"), key object ("KO"), raw
// wavelet object ("RAW"), or a picture, video, sound or PDF file.
#pragma once

#include <string>

#include "model/CQNType.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"

namespace platform {
class Event;
class MessageTargetRef;
} // namespace platform

// The file extension of a document type, compared without regard to case: "AVI" avi,
// "DCM" dcm, "JPG" jpg, "MP3" mp3, "MPG" mpg, "PDF" pdf, "PR" pr, "RAW" cmp, "TIF" tif,
// "WAV" wav, "KO" ko; "dcm" for any other type, the empty one included.
CString FileExtensionOfDocumentType(const CString& type);

class CQNDocument : public CQNType {
public:
    CQNDocument() noexcept : CQNType(QN_DOCUMENT) {}
    CQNDocument(const CQNDocument&) = default;
    CQNDocument(CQNDocument&&) noexcept = default;
    CQNDocument& operator=(const CQNDocument&) = default;
    CQNDocument& operator=(CQNDocument&&) noexcept = default;
    ~CQNDocument() override = default;

    // Stores the eighteen values in their fields (p3 is the instance number); then an empty
    // file path becomes the key, the label becomes the comments or "Image <instance number>",
    // orientation, window center and width are emptied and m_nAux becomes 0.
    void SetAttributes(CString aux4, CString key, int instanceNumber, CString comments,
                       CString type, CString filePath, CString pixelSpacing, CString aux5,
                       CString aux6, CString aux7, CString aux8, CString aux9, CString aux10,
                       CString columns, CString rows, CString photometricCode, CString aux11,
                       CString sopInstanceUID);

    // FileExtensionOfDocumentType of m_strType.
    CString GetFileExtension() const { return FileExtensionOfDocumentType(m_strType); }

    // Reads one document element of a study-list XML text into this object (see
    // CPatientList::LoadFromXML); window, message and cancel are not used at this level.
    // Missing keys are generated. Throws only std::bad_alloc.
    void LoadFromXML(std::string text, const platform::MessageTargetRef& window, UINT message,
                     platform::Event* cancel);

    CString m_strAux1;
    CString m_strAux2;
    CString m_strAux3;
    CString m_strSeriesInstanceUID;
    CString m_strSOPClassUID;
    CString m_strKey; // also the base name of the document's file in the document cache
    CString m_strAux4;
    int m_nInstanceNumber = 0;
    CString m_strLabel;
    CString m_strComments;
    CString m_strType;
    CString m_strFilePath; // a local path or an "http://" / "https://" address
    CString m_strPixelSpacing;
    CString m_strAux5;
    CString m_strAux6;
    CString m_strAux7;
    CString m_strAux8;
    CString m_strAux9;
    CString m_strAux10;
    CString m_strColumns;
    CString m_strRows;
    CString m_strPhotometricCode;
    CString m_strAux11;
    CString m_strSOPInstanceUID; // the document's identity in every lookup
    CString m_strImageOrientation;
    CString m_strWindowCenter;
    CString m_strWindowWidth;
    int m_nAux = 0;
    CString m_strBitsAllocated;
    CString m_strBitsStored;
    CString m_strDateTime;
    CString m_strAux12;
};
