#pragma once
// The stand-in's database: the patients, studies, series and documents of a folder of DICOM
// files, read once at start-up. Values are UTF-8 texts as the service hands them out; the
// keys of the cloud database are the DICOM UIDs (document key = SOP Instance UID).
#include <cstddef>
#include <string>
#include <vector>

namespace rezed {

struct CatalogDocument {
    std::string key;       // SOP Instance UID
    std::string file;      // the file it was read from
    std::string type;      // "DCM", "PR" / "KO" for presentation states and key objects,
                           // "JPG" / "TIF" for pictures
    std::string extension; // "dcm", "pr", "ko", "jpg", "tif": what the program expects for it
    std::string sopClassUID;
    std::string instanceNumber; // decimal, "0" when absent
    std::string comments;       // processing description, image type or image comments
    std::string imageOrientation;
    std::string pixelSpacing;                             // first value
    std::string columns, rows, bitsAllocated, bitsStored; // decimal, "0" when absent
    std::string photometricCode;                          // the program's code, decimal
    std::string windowCenter, windowWidth; // integer part of the first value, "0" when absent

    // "/docs/<key>.<extension>": where the service serves the file.
    std::string Path() const { return "/docs/" + key + "." + extension; }
};

struct CatalogSeries {
    std::string uid; // also the series key
    std::string modality;
    std::string description;
    std::string number;                     // decimal, "0" when absent
    std::string dateTime;                   // "YYYY-MM-DD HH:MM:SS", empty when unknown
    std::vector<CatalogDocument> documents; // by instance number, then file name
};

struct CatalogStudy {
    std::string uid; // also the study key
    std::string description;
    std::string accessionNumber;
    std::string referringPhysician;
    std::string date;                  // Study Date "YYYYMMDD", empty when absent or not a date
    std::string dateTime;              // "YYYY-MM-DD HH:MM:SS", empty when no date
    std::string acquired;              // acquisition date-time, the same form
    std::string modality;              // of the first series that is not "PR" or "KO"
    std::vector<CatalogSeries> series; // image series first, by series number; "PR" and "KO" last

    // Documents of all series but presentation states and key objects.
    size_t CountImages() const;
};

struct CatalogPatient {
    std::string key; // the patient ID, made unique within the catalog
    std::string id;
    std::string name;      // DICOM form, "^" between the components
    std::string sex;       // "M", "F" or "O"
    std::string birthDate; // "YYYYMMDD", empty when absent or not a date
    std::vector<CatalogStudy> studies;
};

class StudyCatalog {
public:
    StudyCatalog() = default;

    // Reads every file under folder (recursively, names in byte order). A JPEG or TIFF picture
    // joins the study of the DICOM files in its own folder (series "Pictures", modality "OT",
    // after the image series) when they are of one study. Other files that are not
    // DICOM, or lack any of the Study, Series and SOP Instance UIDs, or whose UIDs hold
    // anything but the characters of a UID, are left out, as is a second file with a SOP
    // Instance UID already read. Never throws for a file's contents; an unreadable folder
    // gives an empty catalog. Any thread; the result is immutable and may be shared.
    static StudyCatalog FromFolder(const std::string& folder);

    const std::vector<CatalogPatient>& Patients() const { return m_patients; }
    // Null when no study has the UID (compared exactly).
    const CatalogStudy* FindStudy(const std::string& uid) const;
    size_t CountDocuments() const;

private:
    std::vector<CatalogPatient> m_patients;
};

} // namespace rezed
