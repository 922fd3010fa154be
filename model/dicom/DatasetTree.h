// The study tree of one DICOM dataset: each level of the tree filled from the dataset's
// top-level attributes, and the readers that bring its texts, dates, times and names into
// the model's own forms. Values come out in UTF-8, converted from the dataset's Specific
// Character Set where the toolkit can convert it (otherwise the bytes stay as they are).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <dcmtk/dcmdata/dctagkey.h>

#include "platform/CString.h"

class CQNCase;
class CQNDocument;
class CQNPatient;
class CQNSeries;
class CQNStudy;
class DcmElement;
class DcmItem;
class DcmSpecificCharacterSet;

// The five components of a DICOM person name.
struct PersonNameParts {
    CString family;
    CString given;
    CString middle;
    CString prefix;
    CString suffix;
};

// Reads attributes of one dataset (only its top level, never inside sequences). A null
// dataset reads every attribute as absent. The value of an attribute is its first value with
// the padding blanks removed; "trimmed" below means white space removed at both ends as well.
// An absent attribute, or one whose value is longer than any attribute read here can be
// (64 KiB), reads as the empty text, so a hostile length never makes a large allocation.
// One thread at a time; the dataset must outlive the reader.
class DicomAttributeReader {
public:
    explicit DicomAttributeReader(DcmItem* dataset);
    ~DicomAttributeReader();
    DicomAttributeReader(const DicomAttributeReader&) = delete;
    DicomAttributeReader& operator=(const DicomAttributeReader&) = delete;

    CString GetString(const DcmTagKey& tag);   // untrimmed
    unsigned GetInteger(const DcmTagKey& tag); // unsigned 16-bit value; 0 when absent

    CString GetPatientID();
    CString GetPatientSex(); // "M", "F" (either case in the file), else "O"
    CString GetPersonName(); // "FAMILY, GIVEN MIDDLE"; ", " when absent
    CString GetBirthDate();  // FormatDicomDate of the value
    CString GetStudyID();
    CString GetAccessionNumber();
    CString GetReferringPhysician();
    CString GetRequestingPhysician();
    CString GetStudyDescription();
    CString GetDescriptionOrComments(); // study description, else patient comments
    CString GetModality();              // "UNKNOWN" when empty
    CString GetModalityCode();          // "1" MR, "2" CT, "3" CR/RG, "4" US, "5" NM, "6" AS, "7"
    CString GetSeriesDescription();
    CString GetPerformingPhysician();
    CString GetOperatorsName();
    CString GetProtocolName();
    CString GetBodyPartExamined();
    CString GetPatientPosition();
    CString GetLaterality();
    int GetInstanceNumber(); // atoi of the value; 0 when absent
    int GetWindowCenter();   // integer part of the first value; 0 when absent
    int GetWindowWidth();
    CString GetPixelSpacing();  // untrimmed first number
    CString GetImageComments(); // processing description, else image type, else comments
    CString GetDocumentType();  // the modality when it is PR or KO (any case), else "DCM"
    // 0 MONOCHROME2, 2^BitsStored - 1 MONOCHROME1, -3 to -10 for the colour models,
    // -9999 for anything else.
    int GetPhotometricCode();
    CString GetStudyDateTime();
    CString GetAcquisitionDateTime();
    CString GetSeriesDateTime();
    CString GetContentDateTime();

private:
    CString Trimmed(const DcmTagKey& tag);
    DcmSpecificCharacterSet* Converter();
    // One top-level element and its text once read (the levels read several tags twice, and
    // each read of a value makes the toolkit convert it again).
    struct IndexEntry {
        DcmTagKey tag;
        DcmElement* element;
        int text; // index into m_texts once read, else -1
    };
    // The entry of the top-level element with the tag, or null. Looked up in an index made in
    // one pass on first use: a search of the dataset by tag looks the tag up in the dictionary
    // each time.
    IndexEntry* Find(const DcmTagKey& tag);
    CString ReadString(DcmElement& element);

    DcmItem* m_dataset;
    std::vector<IndexEntry> m_index;
    std::vector<CString> m_texts;
    bool m_indexed = false;
    std::shared_ptr<DcmSpecificCharacterSet> m_converter; // shared with the thread's cache
    bool m_converterChecked = false;
};

// Splits at "^" (empty components skipped, each trimmed): one to five components fill the
// parts in order; none or more than five leave all five empty.
PersonNameParts SplitPersonName(const CString& name);
// Year-month-day from the DICOM form (YYYYMMDD), M/D/Y, Y/M/D or Y.M.D, each part as written;
// "1800-01-01" for an empty or too short text, empty for a day, month or year out of range.
CString FormatDicomDate(const CString& date);
// HH:MM:SS from HHMMSS, HHMM or HHMMSS.frac; "00:00:00" for an empty or other form, empty
// for a value out of range.
CString FormatDicomTime(const CString& time);
// The birth date in YYYYMMDD order when it was written month first (MMDDYYYY, MM/DD/YYYY);
// other texts of 8 or more characters unchanged; "1800-01-01" for shorter ones.
CString NormalizeDicomDate(const CString& date);

// Each fills its own level from the dataset; false only for a null dataset. No key is set.
bool LoadFromDCM(CQNCase& patientCase, DcmItem* dataset);
bool LoadFromDCM(CQNStudy& study, DcmItem* dataset);
bool LoadFromDCM(CQNSeries& series, DcmItem* dataset);
bool LoadFromDCM(CQNDocument& document, DcmItem* dataset);
// Fills the patient and adds one case (keyed by 14 random digits, also kept as
// m_strGeneratedCaseKey) holding one study, one series and one document. False for a null
// dataset; the patient then has no case.
bool LoadFromDCM(CQNPatient& patient, DcmItem* dataset);

// The parts of LoadFromDCM(CQNPatient&), for an import that needs the levels between the
// patient and the document only when the list lacks them: the patient's own fields (no case),
// the document's fields, and the case, study and series around the document added to the
// patient. The three in this order with one reader do what LoadFromDCM does.
void LoadPatientFields(CQNPatient& patient, DicomAttributeReader& reader);
void LoadDocumentFields(CQNDocument& document, DicomAttributeReader& reader);
void LoadLevelsAround(CQNPatient& patient, CQNDocument document, DicomAttributeReader& reader);
