/*
 * Turns a DICOM dataset into the program's patient, case, study, series and document levels.
 * DicomAttributeReader indexes a dataset's leaf elements by tag on first lookup, reads each string
 * at most once (converting it from the dataset's specific character set if that set needs
 * conversion) and caches the result; its getters trim values, fill in defaults and map codes. The
 * Format and Normalize functions rewrite DICOM dates and times into the model's forms. The Fill
 * overloads copy reader values and fixed values into one level, and LoadFromDCM for a patient
 * builds the whole chain from document up to case, sharing a single reader.
 */
#include "model/dicom/DatasetTree.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcspchrs.h>
#include <dcmtk/dcmdata/dcvr.h>

#include "model/CQNCase.h"
#include "model/CQNDocument.h"
#include "model/CQNPatient.h"
#include "model/CQNSeries.h"
#include "model/CQNStudy.h"
#include "support/TextUtils.h"

namespace {

// No attribute read here may be longer (LT holds at most 10240 characters); a longer length
// is hostile and its value is not loaded.
constexpr Uint32 kMaxValueLength = 64 * 1024;

// Returned for empty input or a value whose shape cannot be parsed; values that parse but fall out
// of range give an empty CString instead.
constexpr const char* kMissingDate = "1800-01-01";
constexpr const char* kMissingTime = "00:00:00";
constexpr const char* kGrayscalePresentationState = "1.2.840.10008.5.1.4.1.1.11.1";

std::vector<std::string> Split(const CString& text, const char* separator) {
    std::vector<std::string> pieces;
    SplitText(text.GetString(), separator, &pieces, true, false);
    return pieces;
}

CString TrimmedText(CString text) {
    text.Trim();
    return text;
}

// Character set terms that need no conversion: the default repertoire and UTF-8.
bool IsPlainCharacterSet(const OFString& charset) {
    // Trimmed so that a padded term such as "ISO_IR 192 " still matches; an empty term means the
    // default repertoire.
    const std::string value = TrimmedText(CString(charset.c_str())).str();
    return value.empty() || value == "ISO_IR 6" || value == "ISO_IR 192" ||
           value == "ISO 2022 IR 6";
}

// Selecting a character set opens the C library's converters, which costs more than reading
// a small file; a folder's files mostly share one set. Each thread keeps the converters of the
// last few sets it met (null for a set that cannot be converted); readers share them.
std::shared_ptr<DcmSpecificCharacterSet> CachedConverter(const OFString& charset) {
    // The cache evicts the entry inserted earliest, and lookups do not reorder it, so the ninth
    // distinct set evicts the first one met even if that set was used a moment ago.
    constexpr std::size_t kKept = 8;
    thread_local std::vector<std::pair<std::string, std::shared_ptr<DcmSpecificCharacterSet>>>
        cache;
    const std::string key(charset.c_str(), charset.length());
    for (const auto& [name, converter] : cache) {
        if (name == key) {
            return converter;
        }
    }
    auto converter = std::make_shared<DcmSpecificCharacterSet>();
    // A set that cannot be selected is cached as null, so later files using it skip the costly
    // selection and read their bytes unconverted.
    if (converter->selectCharacterSet(charset).bad()) {
        converter.reset();
    }
    if (cache.size() >= kKept) {
        cache.erase(cache.begin());
    }
    cache.emplace_back(key, converter);
    return converter;
}

// date + " " + time in the model's forms.
CString DateTime(const CString& date, const CString& time) {
    // Example: "20240315" and "1430" give "2024-03-15 14:30:00"; empty parts become the missing
    // date or time.
    return FormatDicomDate(date) + " " + FormatDicomTime(time);
}

} // namespace

DicomAttributeReader::DicomAttributeReader(DcmItem* dataset) : m_dataset(dataset) {}

DicomAttributeReader::~DicomAttributeReader() = default;

DcmSpecificCharacterSet* DicomAttributeReader::Converter() {
    // Worked out once per reader. It stays null for a null dataset, an absent or plain set,
    // unavailable conversion, or a set that failed to select.
    if (!m_converterChecked) {
        m_converterChecked = true;
        OFString charset;
        if (m_dataset &&
            m_dataset->findAndGetOFStringArray(DCM_SpecificCharacterSet, charset, OFFalse).good() &&
            !IsPlainCharacterSet(charset) && DcmSpecificCharacterSet::isConversionAvailable()) {
            m_converter = CachedConverter(charset);
        }
    }
    return m_converter.get();
}

DicomAttributeReader::IndexEntry* DicomAttributeReader::Find(const DcmTagKey& tag) {
    // The index is built on the first lookup and reused for every later tag, so getters on one
    // reader cost one scan of the dataset in total.
    if (!m_indexed) {
        m_indexed = true;
        if (m_dataset) {
            m_index.reserve(m_dataset->card());
            m_texts.reserve(64);
            for (DcmObject* object = m_dataset->nextInContainer(nullptr); object;
                 object = m_dataset->nextInContainer(object)) {
                // Only leaf elements are indexed; sequences are not, so Find on a sequence tag
                // returns null.
                if (object->isLeaf()) {
                    m_index.push_back({object->getTag(), static_cast<DcmElement*>(object), -1});
                }
            }
            // The toolkit keeps an item's elements in tag order; sort only if it did not.
            const auto byTag = [](const IndexEntry& a, const IndexEntry& b) {
                return a.tag < b.tag;
            };
            if (!std::is_sorted(m_index.begin(), m_index.end(), byTag)) {
                // The sort is stable, so elements with equal tags keep container order and
                // lower_bound returns the first of them.
                std::stable_sort(m_index.begin(), m_index.end(), byTag);
            }
        }
    }
    const auto found = std::lower_bound(
        m_index.begin(), m_index.end(), tag,
        [](const IndexEntry& entry, const DcmTagKey& key) { return entry.tag < key; });
    return found != m_index.end() && found->tag == tag ? &*found : nullptr;
}

CString DicomAttributeReader::GetString(const DcmTagKey& tag) {
    IndexEntry* entry = Find(tag);
    if (!entry) {
        return CString();
    }
    // A text of -1 means not yet read. An index is stored rather than a pointer because m_texts
    // can reallocate as it grows past its reserve.
    if (entry->text < 0) {
        entry->text = static_cast<int>(m_texts.size());
        m_texts.push_back(ReadString(*entry->element));
    }
    return m_texts[static_cast<std::size_t>(entry->text)];
}

CString DicomAttributeReader::ReadString(DcmElement& element) {
    // The length as stored: asking the element for its length would convert a string value
    // to its padded form, which the read below converts back.
    if (element.getLengthField() > kMaxValueLength) {
        // An oversized value reads as empty, the same as an absent attribute.
        return CString();
    }
    OFString value;
    // Passing OFTrue asks for the normalized value, without padding; a failed read gives an empty
    // text.
    if (element.getOFString(value, 0, OFTrue).bad()) {
        return CString();
    }
    const DcmVR vr(element.getVR());
    // Only VRs that the character set affects are converted; numbers, dates and UIDs come back as
    // stored.
    if (vr.isAffectedBySpecificCharacterSet() && !value.empty()) {
        if (DcmSpecificCharacterSet* converter = Converter()) {
            // Person names switch character sets at their component delimiters.
            const char* delimiters = element.getVR() == EVR_PN ? "\\^=" : "\\";
            OFString converted;
            // If conversion fails, the unconverted bytes are returned rather than nothing.
            if (converter->convertString(value, converted, delimiters).good()) {
                return CString(std::string(converted.c_str(), converted.length()));
            }
        }
    }
    return CString(std::string(value.c_str(), value.length()));
}

unsigned DicomAttributeReader::GetInteger(const DcmTagKey& tag) {
    Uint16 value = 0;
    IndexEntry* entry = Find(tag);
    // getUint16 fails for an element that does not hold a 16-bit unsigned value, giving 0 as for a
    // missing tag; Rows stored as 512 gives 512.
    if (!entry || entry->element->getUint16(value, 0).bad()) {
        return 0;
    }
    return value;
}

CString DicomAttributeReader::Trimmed(const DcmTagKey& tag) {
    return TrimmedText(GetString(tag));
}

CString DicomAttributeReader::GetPatientID() {
    return Trimmed(DCM_PatientID);
}

CString DicomAttributeReader::GetPatientSex() {
    const CString sex = Trimmed(DCM_PatientSex);
    // Compared ignoring case, so "m" gives "M"; empty or any other value gives "O".
    if (sex.CompareNoCase("M") == 0) {
        return "M";
    }
    if (sex.CompareNoCase("F") == 0) {
        return "F";
    }
    return "O";
}

CString DicomAttributeReader::GetPersonName() {
    const CString name = Trimmed(DCM_PatientName);
    if (name.IsEmpty()) {
        // An absent name still yields the comma form the other branches produce.
        return ", ";
    }
    const char* separator = nullptr;
    // The first separator found in this order wins: "DOE^JOHN" splits at "^" even if it also holds
    // spaces.
    if (name.Find('^') >= 0) {
        separator = "^";
    } else if (name.Find(',') >= 0) {
        separator = ",";
    } else if (name.Find(' ') >= 0) {
        separator = " ";
    }
    if (!separator) {
        return name + ", ";
    }
    CString result;
    const std::vector<std::string> pieces = Split(name, separator);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        result += pieces[i];
        // Example: "DOE^JOHN" gives "DOE, JOHN " and the trim leaves "DOE, JOHN"; a name with no
        // separator, such as "DOE", gives "DOE, ".
        result += i == 0 ? ", " : " ";
    }
    return TrimmedText(result);
}

CString DicomAttributeReader::GetBirthDate() {
    return FormatDicomDate(GetString(DCM_PatientBirthDate));
}

CString DicomAttributeReader::GetStudyID() {
    return Trimmed(DCM_StudyID);
}
CString DicomAttributeReader::GetAccessionNumber() {
    return Trimmed(DCM_AccessionNumber);
}
CString DicomAttributeReader::GetReferringPhysician() {
    return Trimmed(DCM_ReferringPhysicianName);
}
CString DicomAttributeReader::GetRequestingPhysician() {
    return Trimmed(DCM_RequestingPhysician);
}
CString DicomAttributeReader::GetStudyDescription() {
    return Trimmed(DCM_StudyDescription);
}

CString DicomAttributeReader::GetDescriptionOrComments() {
    const CString description = GetStudyDescription();
    return description.IsEmpty() ? Trimmed(DCM_PatientComments) : description;
}

CString DicomAttributeReader::GetModality() {
    const CString modality = Trimmed(DCM_Modality);
    return modality.IsEmpty() ? CString("UNKNOWN") : modality;
}

CString DicomAttributeReader::GetModalityCode() {
    struct Code {
        const char* modality;
        const char* code;
    };
    // CR and RG share a code; any other modality, empty included, gives "7".
    static constexpr Code kCodes[] = {{"MR", "1"}, {"CT", "2"}, {"CR", "3"}, {"RG", "3"},
                                      {"US", "4"}, {"NM", "5"}, {"AS", "6"}};
    const CString modality = Trimmed(DCM_Modality);
    for (const Code& code : kCodes) {
        if (modality.CompareNoCase(code.modality) == 0) {
            return code.code;
        }
    }
    return "7";
}

CString DicomAttributeReader::GetSeriesDescription() {
    return Trimmed(DCM_SeriesDescription);
}
CString DicomAttributeReader::GetPerformingPhysician() {
    return Trimmed(DCM_PerformingPhysicianName);
}
CString DicomAttributeReader::GetOperatorsName() {
    return Trimmed(DCM_OperatorsName);
}
CString DicomAttributeReader::GetProtocolName() {
    return Trimmed(DCM_ProtocolName);
}
CString DicomAttributeReader::GetBodyPartExamined() {
    return Trimmed(DCM_BodyPartExamined);
}
CString DicomAttributeReader::GetPatientPosition() {
    return Trimmed(DCM_PatientPosition);
}
CString DicomAttributeReader::GetLaterality() {
    return Trimmed(DCM_Laterality);
}

int DicomAttributeReader::GetInstanceNumber() {
    // atoi reads the leading integer, so "12.7" gives 12 and a non-numeric value gives 0.
    return std::atoi(Trimmed(DCM_InstanceNumber).GetString());
}
int DicomAttributeReader::GetWindowCenter() {
    return std::atoi(Trimmed(DCM_WindowCenter).GetString());
}
int DicomAttributeReader::GetWindowWidth() {
    return std::atoi(Trimmed(DCM_WindowWidth).GetString());
}

CString DicomAttributeReader::GetPixelSpacing() {
    // Returned untrimmed, exactly as the element reads.
    return GetString(DCM_PixelSpacing);
}

CString DicomAttributeReader::GetImageComments() {
    // The processing description comes first, then the image type, then the image comments.
    const CString processing = GetString(DCM_AcquisitionDeviceProcessingDescription);
    if (!processing.IsEmpty()) {
        return processing;
    }
    const CString imageType = Trimmed(DCM_ImageType);
    return imageType.IsEmpty() ? Trimmed(DCM_ImageComments) : imageType;
}

CString DicomAttributeReader::GetDocumentType() {
    const CString modality = Trimmed(DCM_Modality);
    // PR and KO keep the modality text as stored; every other modality gives "DCM".
    if (modality.CompareNoCase("PR") == 0 || modality.CompareNoCase("KO") == 0) {
        return modality;
    }
    return "DCM";
}

int DicomAttributeReader::GetPhotometricCode() {
    struct Code {
        const char* name;
        int code;
    };
    static constexpr Code kCodes[] = {
        {"MONOCHROME2", 0}, {"PALETTE COLOR", -3}, {"RGB", -4},
        {"HSV", -5},        {"ARGB", -6},          {"CMYK", -7},
        {"YBR_FULL", -8},   {"YBR_FULL_422", -9},  {"YBR_PARTIAL_422", -10}};
    const CString photometric = GetString(DCM_PhotometricInterpretation);
    if (photometric.CompareNoCase("MONOCHROME1") == 0) {
        // The largest stored value; a Bits Stored of 32 or more wraps as a 32-bit value would.
        const unsigned bits = GetInteger(DCM_BitsStored);
        // A 64-bit shift avoids shifting a 32-bit value by 32; Bits Stored 12 gives 4095, an
        // absent value gives 0, and 32 gives 0xFFFFFFFF, which reads as -1 once cast to int.
        const std::uint64_t largest = (std::uint64_t{1} << (bits < 32 ? bits : 32)) - 1;
        return static_cast<int>(static_cast<std::uint32_t>(largest));
    }
    for (const Code& code : kCodes) {
        if (photometric.CompareNoCase(code.name) == 0) {
            return code.code;
        }
    }
    // Any unlisted or empty interpretation gives -9999.
    return -9999;
}

CString DicomAttributeReader::GetStudyDateTime() {
    const CString studyDate = GetString(DCM_StudyDate);
    const CString studyTime = GetString(DCM_StudyTime);
    const CString acquisitionDate = GetString(DCM_AcquisitionDate);
    const CString acquisitionTime = GetString(DCM_AcquisitionTime);
    // Acquisition values count only when both date and time are present.
    const bool acquisition = !acquisitionDate.IsEmpty() && !acquisitionTime.IsEmpty();
    // A study time of exactly nine o'clock is a placeholder some modalities write.
    if (acquisition && (studyTime.Find("090000.000") == 0 || studyDate.IsEmpty())) {
        return TrimmedText(DateTime(acquisitionDate, acquisitionTime));
    }
    return TrimmedText(DateTime(studyDate, studyTime));
}

CString DicomAttributeReader::GetAcquisitionDateTime() {
    return DateTime(GetString(DCM_AcquisitionDate), GetString(DCM_AcquisitionTime));
}

CString DicomAttributeReader::GetSeriesDateTime() {
    const CString date = GetString(DCM_SeriesDate);
    const CString time = GetString(DCM_SeriesTime);
    // If only one of the two is present, the other takes its default: date "20240315" with no time
    // gives "2024-03-15 00:00:00".
    if (!date.IsEmpty() || !time.IsEmpty()) {
        return DateTime(date, time);
    }
    return GetAcquisitionDateTime();
}

CString DicomAttributeReader::GetContentDateTime() {
    // A grayscale presentation state always uses its creation date and time, with no fallback to
    // the acquisition.
    if (GetString(DCM_SOPClassUID).CompareNoCase(kGrayscalePresentationState) == 0) {
        return DateTime(GetString(DCM_PresentationCreationDate),
                        GetString(DCM_PresentationCreationTime));
    }
    const CString date = GetString(DCM_ContentDate);
    const CString time = GetString(DCM_ContentTime);
    if (date.IsEmpty() && time.IsEmpty()) {
        return GetAcquisitionDateTime();
    }
    return DateTime(date, time);
}

PersonNameParts SplitPersonName(const CString& name) {
    PersonNameParts parts;
    const std::vector<std::string> pieces = Split(name, "^");
    // A name with more than five components gives all parts empty; "DOE^JOHN" fills family and
    // given and leaves the rest empty.
    if (pieces.empty() || pieces.size() > 5) {
        return parts;
    }
    CString* const fields[] = {&parts.family, &parts.given, &parts.middle, &parts.prefix,
                               &parts.suffix};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        *fields[i] = pieces[i];
    }
    return parts;
}

CString FormatDicomDate(const CString& input) {
    if (input.IsEmpty()) {
        return kMissingDate;
    }
    const CString date = TrimmedText(input);
    CString year, month, day;
    const bool dotted = date.Find('.') >= 0;
    const bool slashed = date.Find('/') >= 0;
    // With no separator the value is read by position: "20240315" gives year "2024", month "03"
    // and day "15".
    if (!dotted && !slashed) {
        if (date.GetLength() < 5) {
            return kMissingDate;
        }
        // The last two characters, the two before them and the first four: a date written
        // with dashes comes out mangled, as it always has.
        day = date.Right(2);
        month = date.Mid(date.GetLength() - 4, 2);
        year = date.Left(4);
    } else {
        const std::vector<std::string> pieces = Split(date, dotted ? "." : "/");
        if (pieces.size() != 3) {
            return kMissingDate;
        }
        // A first piece of at most 1000 means month first: "03/15/2024" gives "2024-03-15", while
        // "2024/03/15" and any dotted date are read year first.
        if (!dotted && StringToInt(pieces[0]) <= 1000) {
            month = pieces[0];
            day = pieces[1];
            year = pieces[2];
        } else {
            year = pieces[0];
            month = pieces[1];
            day = pieces[2];
        }
    }
    const int dayNumber = std::atoi(day.GetString());
    const int monthNumber = std::atoi(month.GetString());
    // Out-of-range values give an empty text, not the missing date; any day from 1 to 31 passes
    // for every month.
    if (dayNumber < 1 || dayNumber > 31 || monthNumber < 1 || monthNumber > 12 ||
        std::atoi(year.GetString()) < 1753) {
        return CString();
    }
    // Pieces are joined as they stand, without padding: "2024/3/5" gives "2024-3-5".
    return year + "-" + month + "-" + day;
}

CString FormatDicomTime(const CString& input) {
    if (input.IsEmpty()) {
        return kMissingTime;
    }
    const CString time = TrimmedText(input);
    CString hours, minutes, seconds;
    const int point = time.Find('.');
    // A fraction is accepted only after six digits and is then dropped: "143025.123" gives
    // "14:30:25", while "1430.5" gives the missing time.
    if (point >= 0) {
        if (point != 6) {
            return kMissingTime;
        }
        hours = time.Mid(0, 2);
        minutes = time.Mid(2, 2);
        seconds = time.Mid(4, 2);
    } else if (time.GetLength() == 6) {
        hours = time.Mid(0, 2);
        minutes = time.Mid(2, 2);
        seconds = time.Mid(4, 2);
    } else if (time.GetLength() == 4) {
        // Four digits mean hours and minutes only: "1430" gives "14:30:00".
        hours = time.Mid(0, 2);
        minutes = time.Mid(2, 2);
        seconds = "00";
    } else {
        return kMissingTime;
    }
    const double secondsValue = std::atof(seconds.GetString());
    // Hours above 23, minutes above 60 or seconds outside 0 to 60 give an empty text; the result
    // keeps the pieces as written.
    if (std::atoi(hours.GetString()) > 23 || std::atoi(minutes.GetString()) > 60 ||
        secondsValue < 0 || secondsValue > 60) {
        return CString();
    }
    return hours + ":" + minutes + ":" + seconds;
}

CString NormalizeDicomDate(const CString& date) {
    // Seven characters or fewer gives the missing date.
    if (date.GetLength() <= 7) {
        return kMissingDate;
    }
    // A leading number above 12 cannot be a month, so the value is returned as it is: "20240315"
    // is unchanged.
    if (std::atoi(date.Left(2).GetString()) > 12) {
        return date;
    }
    if (date.GetLength() == 8) {
        return date.Mid(4) + date.Left(4); // MMDDYYYY
    }
    const int first = date.FindOneOf("/-");
    if (first < 0) {
        return date;
    }
    const CString rest = date.Mid(first + 1);
    const int second = rest.FindOneOf("/-");
    if (second < 0) {
        return date;
    }
    // Example: "03/15/2024" gives "2024" + "03" + "15", that is "20240315".
    return rest.Mid(second + 1) + date.Left(2) + date.Mid(first + 1, 2);
}

namespace {

void Fill(CQNCase& patientCase) {
    // Fixed values only; no attribute of the dataset is read for a case.
    patientCase.m_strAux2 = "50";
    patientCase.m_strAux3 = "1500";
}

void Fill(CQNStudy& study, DicomAttributeReader& reader) {
    study.m_strAccessionNumber = reader.GetAccessionNumber();
    study.m_strAux3 = "RAD";
    study.m_strModalityCode = reader.GetModalityCode();
    study.m_strAux4.Empty();
    study.m_strStudyDate = reader.GetStudyDateTime();
    // The acquired date copies the study date chosen above, not the dataset's acquisition date.
    study.m_strAcquiredDate = study.m_strStudyDate;
    study.m_strImportSource = "Nortavisk DICOM Import";
    study.m_strReferringPhysician = reader.GetReferringPhysician();
    study.m_strDescription = reader.GetDescriptionOrComments();
    study.m_strImageCount = "0";
    study.m_strStudyDescription = reader.GetStudyDescription();
    study.m_strModality = reader.GetModality();
    study.m_strStudyInstanceUID = reader.GetString(DCM_StudyInstanceUID);
    study.m_strRequestingPhysician = reader.GetRequestingPhysician();
    study.m_strAux12 = "0";
    study.m_strAux13 = "0";
    study.m_strAux15.Empty();
    study.m_strStudyID = reader.GetStudyID();
    study.m_strAux16 = "50";
}

void Fill(CQNSeries& series, DicomAttributeReader& reader) {
    constexpr int kProtocolNameLength = 20;
    series.m_strDescription = reader.GetSeriesDescription();
    series.m_strPerformingPhysician = reader.GetPerformingPhysician();
    series.m_strSeriesDate = reader.GetSeriesDateTime();
    series.m_strSource = "DICOM";
    series.m_strModality = reader.GetModality();
    // Cut to the first 20 characters.
    series.m_strProtocolName = reader.GetProtocolName().Left(kProtocolNameLength);
    series.m_strOperatorsName = reader.GetOperatorsName();
    series.m_strBodyPartExamined = reader.GetBodyPartExamined();
    series.m_strPatientPosition = reader.GetPatientPosition();
    series.m_strSeriesInstanceUID = reader.GetString(DCM_SeriesInstanceUID);
    series.m_strLaterality = reader.GetLaterality();
}

void Fill(CQNDocument& document, DicomAttributeReader& reader) {
    const auto decimal = [](long long value) {
        // Values are cast to int and written in base 10; the photometric code can come out
        // negative, such as "-9999".
        return CString(IntToString(static_cast<int>(value), 10));
    };
    document.m_nInstanceNumber = reader.GetInstanceNumber();
    document.m_strComments = reader.GetImageComments();
    document.m_strType = reader.GetDocumentType();
    document.m_strPixelSpacing = reader.GetPixelSpacing();
    document.m_strAux5 = "0";
    document.m_strAux6 = "-1";
    document.m_strAux7 = "-1";
    document.m_strAux8 = "-1";
    document.m_strAux9 = "-1";
    document.m_strColumns = decimal(reader.GetInteger(DCM_Columns));
    document.m_strRows = decimal(reader.GetInteger(DCM_Rows));
    document.m_strPhotometricCode = decimal(reader.GetPhotometricCode());
    document.m_strImageOrientation = "0";
    document.m_strWindowCenter = decimal(reader.GetWindowCenter());
    document.m_strWindowWidth = decimal(reader.GetWindowWidth());
    document.m_nAux = 1;
    document.m_strBitsAllocated = decimal(reader.GetInteger(DCM_BitsAllocated));
    document.m_strBitsStored = decimal(reader.GetInteger(DCM_BitsStored));
    document.m_strDateTime = reader.GetContentDateTime();
    document.m_strAux12 = "0";
    document.m_strSeriesInstanceUID = reader.GetString(DCM_SeriesInstanceUID);
    document.m_strSOPClassUID = reader.GetString(DCM_SOPClassUID);
    document.m_strSOPInstanceUID = reader.GetString(DCM_SOPInstanceUID);
}

// Fills one level from the dataset; false for a null dataset.
template <typename Level> bool LoadLevel(Level& level, DcmItem* dataset) {
    if (!dataset) {
        return false;
    }
    // Each call makes its own reader, so loading levels one by one indexes the dataset once per
    // level.
    DicomAttributeReader reader(dataset);
    Fill(level, reader);
    return true;
}

} // namespace

bool LoadFromDCM(CQNCase& patientCase, DcmItem* dataset) {
    if (!dataset) {
        return false;
    }
    // The dataset is only checked for null; its contents are not read.
    Fill(patientCase);
    return true;
}
bool LoadFromDCM(CQNStudy& study, DcmItem* dataset) {
    return LoadLevel(study, dataset);
}
bool LoadFromDCM(CQNSeries& series, DcmItem* dataset) {
    return LoadLevel(series, dataset);
}
bool LoadFromDCM(CQNDocument& document, DcmItem* dataset) {
    return LoadLevel(document, dataset);
}

void LoadPatientFields(CQNPatient& patient, DicomAttributeReader& reader) {
    patient.m_strPatientID = reader.GetPatientID();
    patient.m_strPatientName = reader.GetPersonName();
    patient.m_strSex = reader.GetPatientSex();
    patient.m_strBirthDate = reader.GetBirthDate();
    // The Dicom fields keep raw values beside the trimmed and reformatted ones above.
    patient.m_strDicomPatientID = reader.GetString(DCM_PatientID);
    patient.m_strDicomPatientName = reader.GetString(DCM_PatientName);
    patient.m_strDicomSex = reader.GetString(DCM_PatientSex);
    patient.m_strDicomBirthDate = NormalizeDicomDate(reader.GetString(DCM_PatientBirthDate));
    // Only an empty raw sex is replaced; any other raw value is kept as stored, unlike the mapped
    // m_strSex.
    if (patient.m_strDicomSex.IsEmpty()) {
        patient.m_strDicomSex = "O";
    }
    // The name is split at "^" from the raw value, so untrimmed pieces pass through.
    const PersonNameParts parts = SplitPersonName(patient.m_strDicomPatientName);
    patient.m_strLastName = parts.family;
    patient.m_strFirstName = parts.given;
    patient.m_strMiddleName = parts.middle;
    patient.m_strNamePrefix = parts.prefix;
    patient.m_strNameSuffix = parts.suffix;
}

void LoadDocumentFields(CQNDocument& document, DicomAttributeReader& reader) {
    Fill(document, reader);
}

void LoadLevelsAround(CQNPatient& patient, CQNDocument document, DicomAttributeReader& reader) {
    // The levels are built from the bottom and moved up.
    CQNSeries series;
    Fill(series, reader);
    // The document is taken by value and moved down the chain, so the caller's copy is no longer
    // used.
    series.AddDocument(std::move(document));
    CQNStudy study;
    Fill(study, reader);
    study.AddSeries(std::move(series));
    CQNCase patientCase;
    Fill(patientCase);
    constexpr int kCaseKeyDigits = 14;
    // A fresh key is generated on every call and stored on both the patient and the new case, so
    // loading the same dataset twice gives two different case keys.
    patient.m_strGeneratedCaseKey = RandomDigits(kCaseKeyDigits);
    patientCase.m_strKey = patient.m_strGeneratedCaseKey;
    patientCase.AddStudy(std::move(study));
    patient.AddCase(std::move(patientCase));
}

bool LoadFromDCM(CQNPatient& patient, DcmItem* dataset) {
    if (!dataset) {
        return false;
    }
    DicomAttributeReader reader(dataset); // one reader serves every level
    LoadPatientFields(patient, reader);
    // The document is filled before the levels above it, all from the one shared reader.
    CQNDocument document;
    LoadDocumentFields(document, reader);
    LoadLevelsAround(patient, std::move(document), reader);
    return true;
}
