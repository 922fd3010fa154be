/*
 * Maps the grid's column ids to their heading names, value shapes and cell texts. kHeadings is
 * indexed by column id, so its order must follow the ids and hold kColumnCount entries.
 * ColumnIdFromName accepts a heading name or one of its aliases. StudyCellText builds a study
 * row's cell from the patient and the study, with SeriesImagesText and CutMidnight shaping the
 * series and date columns.
 */
#include "app/studylist/StudyListColumns.h"

#include <array>

#include "model/CQNPatient.h"
#include "model/CQNStudy.h"

namespace {

struct ColumnHeading {
    const char* name;
    // Alias slots left as {} hold null pointers, which ColumnIdFromName skips.
    std::array<const char*, 2> aliases;
};

constexpr std::array<ColumnHeading, kColumnCount> kHeadings = {{
    {"MRN", {"Animal ID", "Client ID"}},
    {"Patient Name", {"Owner's Name", "Client Name"}},
    {"Date of birth", {}},
    {"Sex", {}},
    {"Address", {}},
    {"SSN", {}},
    {"Patient ID", {}},
    {"EPI", {}},
    {"Owner ID", {}},
    {"Study ID", {}},
    {"Study Description", {}},
    {"Scheduled Date", {}},
    {"Acquired Date", {}},
    {"Series/Images", {}},
    {"Accession No.", {}},
    {"Modality", {}},
}};

} // namespace

CString ColumnName(int id) {
    if (id < 0 || id >= kColumnCount) {
        return {};
    }
    return kHeadings[static_cast<std::size_t>(id)].name;
}

// Matching is exact and with case; the first id whose name or alias equals name wins, else -1.
int ColumnIdFromName(const CString& name) {
    for (int id = 0; id < kColumnCount; ++id) {
        const ColumnHeading& heading = kHeadings[static_cast<std::size_t>(id)];
        if (name.str() == heading.name) {
            return id;
        }
        for (const char* alias : heading.aliases) {
            if (alias && name.str() == alias) {
                return id;
            }
        }
    }
    return -1;
}

// Only the birth date is a plain date; the scheduled and acquired dates also carry a time.
ColumnValueShape ColumnShape(int id) {
    switch (id) {
    case kColumnBirthDate:
        return ColumnValueShape::Date;
    case kColumnScheduledDate:
    case kColumnAcquiredDate:
        return ColumnValueShape::DateTime;
    default:
        return ColumnValueShape::Text;
    }
}

CString ColumnShapePattern(ColumnValueShape shape) {
    switch (shape) {
    case ColumnValueShape::Date:
        return "0000-00-00";
    case ColumnValueShape::DateTime:
        return "0000-00-00 00:00:00";
    case ColumnValueShape::Text:
        break;
    }
    return {};
}

// Drops everything from the first midnight time on, keeping the space before it; no match, or a
// match at position 0, returns the text unchanged.
CString CutMidnight(const CString& date) {
    const int at = date.Find("00:00:00");
    return at > 0 ? date.Left(at) : date;
}

CString SeriesImagesText(const CQNStudy& study) {
    CString text;
    // Two series, one report and CountDocuments 5 give "3/5"; without either, "-/" plus the stored
    // image count, or "-/-" when none is stored.
    if (!study.m_Series.empty() || !study.m_Reports.empty()) {
        text.Format("%d/%d", static_cast<int>(study.m_Series.size() + study.m_Reports.size()),
                    study.CountDocuments());
    } else {
        text = study.m_strImageCount.IsEmpty() ? CString("-/-") : "-/" + study.m_strImageCount;
    }
    return text;
}

CString StudyCellText(int id, const CQNPatient& patient, const CQNStudy& study) {
    switch (id) {
    case kColumnMrn:
        return patient.m_strPatientID;
    case kColumnPatientName:
        return patient.GetDisplayName();
    case kColumnBirthDate:
        // A birth date starting with this literal shows as an empty cell.
        return patient.m_strBirthDate.Find("1800-01-01") == 0 ? CString() : patient.m_strBirthDate;
    case kColumnSex:
        return patient.m_strSex;
    case kColumnAddress:
        return patient.m_strAddress;
    case kColumnPatientId:
        return patient.m_strKey;
    case kColumnEpi:
        return patient.m_strEPI;
    case kColumnStudyId:
        return study.m_strKey;
    case kColumnStudyDescription:
        return study.m_strDescription;
    case kColumnScheduledDate:
        return CutMidnight(study.m_strStudyDate);
    case kColumnAcquiredDate:
        return CutMidnight(study.m_strAcquiredDate);
    case kColumnSeriesImages:
        return SeriesImagesText(study);
    // Ids without a case here give an empty cell.
    default:
        return {};
    }
}
