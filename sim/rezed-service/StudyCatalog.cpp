/*
 * Builds the catalog by listing every regular file under a folder, sorting the paths and reading
 * each non-picture file with DCMTK into a FileRecord of cleaned, formatted values. FromFolder
 * files each record into a tree: one patient per (ID, name) pair, one study per Study UID and one
 * series per Series UID, dropping any record whose SOP UID was already seen. Pictures are set
 * aside and attached afterwards by AddPictures, which needs the folder-to-study map built during
 * that pass. Only once the tree is complete are patient keys assigned and documents and series
 * sorted, so pictures take part in that ordering.
 */
#include "StudyCatalog.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>

namespace rezed {
namespace {

namespace fs = std::filesystem;

// Values longer than this stay in the file: the catalog needs none of them, and a hostile
// length then costs no memory.
constexpr Uint32 kMaxReadLength = 4096;

// Strips blanks, tabs and line ends from both ends; empty or all-whitespace input gives an empty
// string.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Checks each lead byte's range and that it is followed by enough continuation bytes of the form
// 10xxxxxx. For example, 0xC3 0xA9 passes, while a lone 0xE9 fails because it needs two more
// bytes. Lead bytes 0x80–0xC1 and above 0xF4 fail at once.
bool IsValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t more = 0;
        if (c < 0x80) {
            more = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
        } else {
            return false;
        }
        // A lead byte whose continuation bytes would run past the end rejects the text; this also
        // keeps the loop below inside the string.
        if (i + more >= text.size() && more > 0) {
            return false;
        }
        for (size_t k = 1; k <= more; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += more + 1;
    }
    return true;
}

// A value the character set conversion left as it was (no conversion available, or an
// unknown set) is taken as Latin-1 when it is not UTF-8 already. Control characters become
// blanks, so that no answer format is broken by a value.
std::string CleanText(const std::string& raw) {
    std::string text;
    if (IsValidUtf8(raw)) {
        text = raw;
    } else {
        // Each byte becomes the code point of the same value: 0xE9 turns into 0xC3 (0xC0 | 3) and
        // 0xA9 (0x80 | 0x29), while ASCII bytes are copied as they are.
        for (const char ch : raw) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x80) {
                text += ch;
            } else {
                text += static_cast<char>(0xC0 | (c >> 6));
                text += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    }
    // Runs after either branch, so control bytes inside valid UTF-8 are blanked too; tab, CR, LF
    // and DEL all become spaces, and bytes of 0x80 and above are left alone.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return text;
}

// A read-only view over a DICOM item whose getters turn absence or a read failure into a fixed
// fallback instead of an error, so ReadFile can fill every field unconditionally.
class Attributes {
public:
    explicit Attributes(DcmItem& item) : m_item(item) {}

    // The first value, trimmed and cleaned; empty when absent.
    std::string Text(const DcmTagKey& tag) const {
        OFString value;
        if (m_item.findAndGetOFString(tag, value).bad()) {
            return {};
        }
        // Cleaning runs before trimming, so control characters turned into blanks at either end
        // are trimmed away too.
        return Trim(CleanText(value.c_str()));
    }
    // All values with their "\" separators.
    std::string AllValues(const DcmTagKey& tag) const {
        OFString value;
        if (m_item.findAndGetOFStringArray(tag, value).bad()) {
            return {};
        }
        return Trim(CleanText(value.c_str()));
    }
    // Reads a US value; a missing or unreadable one gives "0", the form the catalog uses for
    // absent numbers.
    std::string Unsigned(const DcmTagKey& tag) const {
        Uint16 value = 0;
        if (m_item.findAndGetUint16(tag, value).bad()) {
            return "0";
        }
        return std::to_string(value);
    }
    // The integer part of the first value of an IS or DS text, "0" when there is none.
    std::string Integer(const DcmTagKey& tag) const {
        // atoi stops at the first non-digit, so "12.7" gives "12", "-3.5" gives "-3", and empty or
        // non-numeric text gives "0"; Text has already kept only the first value.
        return std::to_string(std::atoi(Text(tag).c_str()));
    }

private:
    DcmItem& m_item;
};

bool IsDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYYMMDD" when the value is a plausible DICOM date, else empty.
std::string CheckedDate(const std::string& value) {
    // Only the field ranges are checked, not the day against the month: "20240231" passes, while
    // "20241301" fails on the month.
    if (value.size() != 8 || !IsDigits(value)) {
        return {};
    }
    const int month = std::atoi(value.substr(4, 2).c_str());
    const int day = std::atoi(value.substr(6, 2).c_str());
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return {};
    }
    return value;
}

// "HH:MM:SS" of a DICOM time ("HH", "HHMM", "HHMMSS", with or without a fraction).
std::string FormatTime(const std::string& value) {
    // The fraction is dropped, and the digits must be an even count of at most six, then padded
    // with zeros. For example, "1430" becomes "143000" and then "14:30:00", and "14.5" gives
    // "14:00:00". An odd count such as "143" or an empty value gives "00:00:00".
    const std::string digits = value.substr(0, value.find('.'));
    if (!IsDigits(digits) || digits.size() % 2 != 0 || digits.size() > 6) {
        return "00:00:00";
    }
    std::string padded = digits + std::string(6 - digits.size(), '0');
    // Seconds up to 60 are accepted, hours up to 23 and minutes up to 59; any larger field makes
    // the whole time "00:00:00".
    if (std::atoi(padded.substr(0, 2).c_str()) > 23 ||
        std::atoi(padded.substr(2, 2).c_str()) > 59 ||
        std::atoi(padded.substr(4, 2).c_str()) > 60) {
        return "00:00:00";
    }
    return padded.substr(0, 2) + ":" + padded.substr(2, 2) + ":" + padded.substr(4, 2);
}

// "YYYY-MM-DD HH:MM:SS", or empty without a date.
std::string FormatDateTime(const std::string& date, const std::string& time) {
    // The time only matters when the date is valid; a valid date with no time gives "YYYY-MM-DD
    // 00:00:00".
    const std::string checked = CheckedDate(date);
    if (checked.empty()) {
        return {};
    }
    return checked.substr(0, 4) + "-" + checked.substr(4, 2) + "-" + checked.substr(6, 2) + " " +
           FormatTime(time);
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Matches the Photometric Interpretation case-insensitively against the table. For MONOCHROME1 the
// code is the largest value BitsStored bits can hold: 12 bits give (1 << 12) - 1 = 4095. The min
// with 62 keeps the shift inside 64 bits, and a missing BitsStored leaves 0 bits, which gives "0".
// Names not in the table fall through to "-9999".
std::string PhotometricCode(const Attributes& a, DcmItem& item) {
    const std::string value = Upper(a.Text(DCM_PhotometricInterpretation));
    static const std::pair<const char*, int> kCodes[] = {
        {"MONOCHROME2", 0}, {"PALETTE COLOR", -3}, {"RGB", -4},
        {"HSV", -5},        {"ARGB", -6},          {"CMYK", -7},
        {"YBR_FULL", -8},   {"YBR_FULL_422", -9},  {"YBR_PARTIAL_422", -10},
    };
    if (value == "MONOCHROME1") {
        Uint16 bits = 0;
        item.findAndGetUint16(DCM_BitsStored, bits);
        return std::to_string((std::int64_t{1} << std::min<int>(bits, 62)) - 1);
    }
    for (const auto& [name, code] : kCodes) {
        if (value == name) {
            return std::to_string(code);
        }
    }
    return "-9999";
}

// UIDs name files and web addresses: only the characters a UID may hold (and the letters
// some writers put in) are accepted.
bool IsSafeUid(const std::string& uid) {
    // Rejects empty values, values over 64 characters, any "..", and every character other than
    // letters, digits, '.', '-' and '_', so no slash or backslash can reach a file name or a
    // served path.
    return !uid.empty() && uid.size() <= 64 && uid.find("..") == std::string::npos &&
           std::all_of(uid.begin(), uid.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
                      c == '_';
           });
}

std::string Sex(const std::string& value) {
    const std::string upper = Upper(value);
    // Any value other than M or F (in either case), including an empty one, becomes "O".
    return upper == "M" || upper == "F" ? upper : "O";
}

// Everything one file says, before it is placed in the tree.
struct FileRecord {
    // Patient fields are kept apart from the tree because a patient is created only the first time
    // its (ID, name) pair is met, and later files of that patient do not change them.
    std::string patientId, patientName, sex, birthDate;
    CatalogStudy study;   // without series
    CatalogSeries series; // without documents
    CatalogDocument document;
};

// Returns false when DCMTK cannot load the file, yields no dataset, or any of the three UIDs fails
// IsSafeUid. Otherwise it fills every field, using the fallbacks for absent values.
bool ReadFile(const std::string& path, FileRecord& record) {
    DcmFileFormat format;
    // ERM_autoDetect accepts both files with a file meta header and bare datasets; the transfer
    // syntax is detected from the data.
    if (format.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, kMaxReadLength, ERM_autoDetect)
            .bad()) {
        return false;
    }
    // Values in other character sets become UTF-8 where DCMTK can convert them.
    format.convertToUTF8();
    DcmDataset* dataset = format.getDataset();
    if (!dataset) {
        return false;
    }
    const Attributes a(*dataset);
    record.study.uid = a.Text(DCM_StudyInstanceUID);
    record.series.uid = a.Text(DCM_SeriesInstanceUID);
    record.document.key = a.Text(DCM_SOPInstanceUID);
    // The UIDs are checked before anything else is read, because they become the keys and served
    // paths.
    if (!IsSafeUid(record.study.uid) || !IsSafeUid(record.series.uid) ||
        !IsSafeUid(record.document.key)) {
        return false;
    }

    record.patientId = a.Text(DCM_PatientID);
    record.patientName = a.Text(DCM_PatientName);
    record.sex = Sex(a.Text(DCM_PatientSex));
    record.birthDate = CheckedDate(a.Text(DCM_PatientBirthDate));

    CatalogStudy& study = record.study;
    study.description = a.Text(DCM_StudyDescription);
    study.accessionNumber = a.Text(DCM_AccessionNumber);
    study.referringPhysician = a.Text(DCM_ReferringPhysicianName);
    study.date = CheckedDate(a.Text(DCM_StudyDate));
    // dateTime stays empty when Study Date is not a valid date, and acquired then falls back to it
    // below.
    study.dateTime = FormatDateTime(a.Text(DCM_StudyDate), a.Text(DCM_StudyTime));
    study.acquired = FormatDateTime(a.Text(DCM_AcquisitionDate), a.Text(DCM_AcquisitionTime));
    if (study.acquired.empty()) {
        study.acquired = study.dateTime;
    }

    CatalogSeries& series = record.series;
    series.modality = a.Text(DCM_Modality);
    // A missing Modality becomes "UNKNOWN", so a series modality is never empty.
    if (series.modality.empty()) {
        series.modality = "UNKNOWN";
    }
    series.description = a.Text(DCM_SeriesDescription);
    series.number = a.Integer(DCM_SeriesNumber);
    series.dateTime = FormatDateTime(a.Text(DCM_SeriesDate), a.Text(DCM_SeriesTime));
    // A series without a usable date of its own takes the study's date-time.
    if (series.dateTime.empty()) {
        series.dateTime = study.dateTime;
    }

    CatalogDocument& document = record.document;
    document.file = path;
    // The type comes from the upper-cased modality. A file saying "pr" gives type PR, and its
    // series modality is rewritten as "PR" so the case-sensitive IsSideSeries recognizes it; image
    // series keep their modality as written.
    const std::string modality = Upper(series.modality);
    document.type = modality == "PR" || modality == "KO" ? modality : "DCM";
    if (document.type != "DCM") {
        series.modality = modality;
    }
    // The extension follows the type, and it ends up in the served path through
    // CatalogDocument::Path.
    document.extension = document.type == "PR" ? "pr" : document.type == "KO" ? "ko" : "dcm";
    document.sopClassUID = a.Text(DCM_SOPClassUID);
    document.instanceNumber = a.Integer(DCM_InstanceNumber);
    document.comments = a.Text(DCM_AcquisitionDeviceProcessingDescription);
    // Comments take the first non-empty of processing description, image type and image comments.
    if (document.comments.empty()) {
        document.comments = a.Text(DCM_ImageType);
    }
    if (document.comments.empty()) {
        document.comments = a.Text(DCM_ImageComments);
    }
    // Orientation keeps all its values joined by "\"; pixel spacing keeps only the first.
    document.imageOrientation = a.AllValues(DCM_ImageOrientationPatient);
    document.pixelSpacing = a.Text(DCM_PixelSpacing);
    document.columns = a.Unsigned(DCM_Columns);
    document.rows = a.Unsigned(DCM_Rows);
    document.bitsAllocated = a.Unsigned(DCM_BitsAllocated);
    document.bitsStored = a.Unsigned(DCM_BitsStored);
    document.photometricCode = PhotometricCode(a, *dataset);
    document.windowCenter = a.Integer(DCM_WindowCenter);
    document.windowWidth = a.Integer(DCM_WindowWidth);
    return true;
}

// The comparison is exact; ReadFile upper-cases these two modalities, so lower-case values in a
// file still match.
bool IsSideSeries(const CatalogSeries& series) {
    return series.modality == "PR" || series.modality == "KO";
}

bool SameNoCase(const std::string& a, const std::string& b) {
    return Upper(a) == Upper(b);
}

// The picture kinds a study may hold beside its DICOM files: the document type and the
// extension the program expects for it. Empty for any other file.
std::pair<std::string, std::string> PictureKind(const fs::path& file) {
    // The extension is compared upper-cased, so "scan.Jpeg" gives JPG/jpg; a name without an
    // extension gives an empty pair and is tried as DICOM.
    const std::string extension = Upper(file.extension().string());
    if (extension == ".JPG" || extension == ".JPEG") {
        return {"JPG", "jpg"};
    }
    if (extension == ".TIF" || extension == ".TIFF") {
        return {"TIF", "tif"};
    }
    return {};
}

// Pictures join the study of the DICOM files in their folder, in a series of their own after
// the image series; a picture in a folder of no study, or of several, is left out. Keys are
// made from the study's UID, so they stay plain UID characters.
void AddPictures(std::vector<CatalogPatient>& patients,
                 const std::map<std::string, std::pair<size_t, size_t>>& studyOf,
                 const std::map<std::string, std::set<std::string>>& studiesInFolder,
                 const std::vector<std::string>& pictures) {
    // Numbering counts from 1 per study in the order the pictures arrive, which is sorted path
    // order.
    std::map<std::string, int> added; // study UID -> pictures so far
    for (const std::string& file : pictures) {
        // The folder key is built exactly as FromFolder built it, from parent_path of the same
        // path strings.
        const auto folder = studiesInFolder.find(fs::path(file).parent_path().string());
        if (folder == studiesInFolder.end() || folder->second.size() != 1) {
            continue;
        }
        const std::string& studyUid = *folder->second.begin();
        // at cannot miss, since every UID in studiesInFolder was entered in studyOf in the same
        // pass.
        const auto place = studyOf.at(studyUid);
        CatalogStudy& study = patients[place.first].studies[place.second];
        // The series UID is derived from the study's UID: study "1.2.3" gets series "1.2.3.9999",
        // whose documents are "1.2.3.9999.1", "1.2.3.9999.2" and so on.
        const std::string seriesUid = studyUid + ".9999";
        auto series = std::find_if(study.series.begin(), study.series.end(),
                                   [&](const CatalogSeries& s) { return s.uid == seriesUid; });
        if (series == study.series.end()) {
            CatalogSeries pictureSeries;
            pictureSeries.uid = seriesUid;
            pictureSeries.modality = "OT";
            pictureSeries.description = "Pictures";
            // The number is one above the highest series number so far, PR and KO included: series
            // 1, 3 and 100 give "101". The picture series is not a side series, so the sort in
            // FromFolder places it after the image series.
            int last = 0;
            for (const CatalogSeries& s : study.series) {
                last = std::max(last, std::atoi(s.number.c_str()));
            }
            pictureSeries.number = std::to_string(last + 1);
            pictureSeries.dateTime = study.dateTime;
            study.series.push_back(std::move(pictureSeries));
            series = study.series.end() - 1;
        }
        const int number = ++added[studyUid];
        const auto [type, extension] = PictureKind(file);
        CatalogDocument document;
        document.key = seriesUid + "." + std::to_string(number);
        document.file = file;
        document.type = type;
        document.extension = extension;
        document.instanceNumber = std::to_string(number);
        document.comments = fs::path(file).filename().string();
        // Pictures carry no pixel description; "0" fills these fields so they read as decimal,
        // like absent DICOM values.
        document.columns = document.rows = document.bitsAllocated = document.bitsStored = "0";
        document.photometricCode = document.windowCenter = document.windowWidth = "0";
        series->documents.push_back(std::move(document));
    }
}

} // namespace

// Pictures count as images here; only PR and KO series are skipped.
size_t CatalogStudy::CountImages() const {
    size_t count = 0;
    for (const CatalogSeries& s : series) {
        count += IsSideSeries(s) ? 0 : s.documents.size();
    }
    return count;
}

StudyCatalog StudyCatalog::FromFolder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // The error_code overloads make a folder that cannot be opened, or an entry that cannot be
    // passed, end the listing quietly, keeping the files listed so far, instead of throwing.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        // An entry whose type cannot be determined is skipped; typeError is not reported.
        if (it->is_regular_file(typeError)) {
            files.push_back(it->path().string());
        }
    }
    // Byte order decides which file wins a duplicate SOP UID. It also decides the order of
    // documents with equal instance numbers, because the sorts below are stable.
    std::sort(files.begin(), files.end());

    StudyCatalog catalog;
    std::map<std::pair<std::string, std::string>, size_t> patientOf; // (id, name) -> index
    std::map<std::string, std::pair<size_t, size_t>> studyOf;        // uid -> (patient, study)
    std::map<std::string, std::set<std::string>> studiesInFolder;    // folder -> study UIDs
    std::vector<std::string> pictures;
    std::set<std::string> documents;
    for (const std::string& file : files) {
        if (!PictureKind(file).first.empty()) {
            pictures.push_back(file);
            continue;
        }
        FileRecord record;
        // A false second from insert marks a SOP UID already read. Rejected files never reach
        // studiesInFolder, so they have no effect on where pictures go.
        if (!ReadFile(file, record) || !documents.insert(record.document.key).second) {
            continue;
        }
        // Records every study seen per folder; a folder holding two studies makes AddPictures skip
        // its pictures.
        studiesInFolder[fs::path(file).parent_path().string()].insert(record.study.uid);
        auto study = studyOf.find(record.study.uid);
        // Study and patient fields come from the first file read of each; later files of the same
        // study only add series and documents.
        if (study == studyOf.end()) {
            // Patients are keyed on ID and name together, so one ID with two names gives two
            // patients, whose keys are made distinct further down.
            const auto patientKey = std::make_pair(record.patientId, record.patientName);
            auto patient = patientOf.find(patientKey);
            if (patient == patientOf.end()) {
                CatalogPatient added;
                added.id = record.patientId;
                added.name = record.patientName;
                added.sex = record.sex;
                added.birthDate = record.birthDate;
                // Indices are stored rather than pointers, because m_patients and the study
                // vectors grow as files are added.
                patient = patientOf.emplace(patientKey, catalog.m_patients.size()).first;
                catalog.m_patients.push_back(std::move(added));
            }
            std::vector<CatalogStudy>& studies = catalog.m_patients[patient->second].studies;
            study =
                studyOf.emplace(record.study.uid, std::make_pair(patient->second, studies.size()))
                    .first;
            // record.study holds no series yet; its series are appended to this copy below.
            studies.push_back(record.study);
        }
        CatalogStudy& target =
            catalog.m_patients[study->second.first].studies[study->second.second];
        auto series =
            std::find_if(target.series.begin(), target.series.end(),
                         [&](const CatalogSeries& s) { return s.uid == record.series.uid; });
        if (series == target.series.end()) {
            // A new series takes its fields from the first file that names it.
            target.series.push_back(record.series);
            series = target.series.end() - 1;
        }
        series->documents.push_back(std::move(record.document));
    }
    // Runs after all DICOM files, so every study a picture's folder names already exists.
    AddPictures(catalog.m_patients, studyOf, studiesInFolder, pictures);

    // Keys: the patient ID, with a number added where two patients would share it (the
    // program compares patient keys ignoring case).
    std::vector<std::string> keys;
    // Compares each key, ignoring case, against those already given. IDs "ab", "AB" and "ab"
    // become "ab", "AB-2" and "ab-3". An empty ID becomes "ANONYMOUS", and a second one becomes
    // "ANONYMOUS-2".
    for (CatalogPatient& patient : catalog.m_patients) {
        const std::string base = patient.id.empty() ? "ANONYMOUS" : patient.id;
        std::string key = base;
        for (int n = 2; std::any_of(keys.begin(), keys.end(),
                                    [&](const std::string& k) { return SameNoCase(k, key); });
             ++n) {
            key = base + "-" + std::to_string(n);
        }
        keys.push_back(key);
        patient.key = key;

        for (CatalogStudy& study : patient.studies) {
            for (CatalogSeries& series : study.series) {
                // Instance numbers compare as atoi values; equal numbers keep path order, and
                // pictures keep their counter order.
                std::stable_sort(series.documents.begin(), series.documents.end(),
                                 [](const CatalogDocument& x, const CatalogDocument& y) {
                                     return std::atoi(x.instanceNumber.c_str()) <
                                            std::atoi(y.instanceNumber.c_str());
                                 });
            }
            // Sorts by the tuple (side series, number), where false sorts before true. Image and
            // picture series come first by number, then PR and KO by number, and equal keys keep
            // first-seen order.
            std::stable_sort(
                study.series.begin(), study.series.end(),
                [](const CatalogSeries& x, const CatalogSeries& y) {
                    return std::make_tuple(IsSideSeries(x), std::atoi(x.number.c_str())) <
                           std::make_tuple(IsSideSeries(y), std::atoi(y.number.c_str()));
                });
            // Taken after the sort, so it comes from an image series whenever the study has one.
            study.modality = study.series.empty() ? std::string() : study.series.front().modality;
        }
    }
    return catalog;
}

// A linear search over all patients that returns the first match; the pointer stays valid while
// the catalog is alive and unchanged.
const CatalogStudy* StudyCatalog::FindStudy(const std::string& uid) const {
    for (const CatalogPatient& patient : m_patients) {
        for (const CatalogStudy& study : patient.studies) {
            if (study.uid == uid) {
                return &study;
            }
        }
    }
    return nullptr;
}

// Counts every document, including PR, KO and pictures, unlike CountImages.
size_t StudyCatalog::CountDocuments() const {
    size_t count = 0;
    for (const CatalogPatient& patient : m_patients) {
        for (const CatalogStudy& study : patient.studies) {
            for (const CatalogSeries& series : study.series) {
                count += series.documents.size();
            }
        }
    }
    return count;
}

} // namespace rezed
