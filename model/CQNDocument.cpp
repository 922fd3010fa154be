/*
 * Maps a document type to a file extension, and fills a document from a flat list of values while
 * deriving its file path and label.
 */
#include "model/CQNDocument.h"

CString FileExtensionOfDocumentType(const CString& type) {
    static const struct {
        const char* type;
        const char* extension;
    } kExtensions[] = {
        {"AVI", "avi"}, {"DCM", "dcm"}, {"JPG", "jpg"}, {"MP3", "mp3"},
        {"MPG", "mpg"}, {"PDF", "pdf"}, {"PR", "pr"},   {"RAW", "cmp"},
        {"TIF", "tif"}, {"WAV", "wav"}, {"KO", "ko"},
    };
    // A linear scan with ASCII case folding: "raw" matches the RAW entry and yields "cmp", while
    // "XYZ" or an empty type falls through to "dcm".
    for (const auto& entry : kExtensions) {
        if (EqualsNoCaseAscii(type.str(), entry.type)) {
            return entry.extension;
        }
    }
    return "dcm";
}

void CQNDocument::SetAttributes(CString aux4, CString key, int instanceNumber, CString comments,
                                CString type, CString filePath, CString pixelSpacing, CString aux5,
                                CString aux6, CString aux7, CString aux8, CString aux9,
                                CString aux10, CString columns, CString rows,
                                CString photometricCode, CString aux11, CString sopInstanceUID) {
    m_strAux4 = std::move(aux4);
    m_strKey = std::move(key);
    m_nInstanceNumber = instanceNumber;
    m_strComments = std::move(comments);
    m_strType = std::move(type);
    m_strFilePath = std::move(filePath);
    m_strPixelSpacing = std::move(pixelSpacing);
    m_strAux5 = std::move(aux5);
    m_strAux6 = std::move(aux6);
    m_strAux7 = std::move(aux7);
    m_strAux8 = std::move(aux8);
    m_strAux9 = std::move(aux9);
    m_strAux10 = std::move(aux10);
    m_strColumns = std::move(columns);
    m_strRows = std::move(rows);
    m_strPhotometricCode = std::move(photometricCode);
    m_strAux11 = std::move(aux11);
    m_strSOPInstanceUID = std::move(sopInstanceUID);

    // A document with no path of its own falls back to its key. With empty comments and instance
    // number 7, the label becomes "Image 7".
    if (m_strFilePath.IsEmpty()) {
        m_strFilePath = m_strKey;
    }
    m_strLabel = m_strComments;
    if (m_strLabel.IsEmpty()) {
        m_strLabel.Format("Image %d", m_nInstanceNumber);
    }
    // The display fields are reset. Aux1 to Aux3, the series and class UIDs, the bit depths, the
    // date and Aux12 are not set here and keep their values.
    m_strImageOrientation.Empty();
    m_strWindowCenter.Empty();
    m_strWindowWidth.Empty();
    m_nAux = 0;
}
