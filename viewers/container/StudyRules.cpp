/*
 * Pure helpers the container uses to pick view counts, to sort series into stacked and unstacked,
 * to spot multimedia and to build image records from the text fields of documents. No state is
 * kept here. The presentation-state lookup reads only the index it is given.
 */
#include "viewers/container/StudyRules.h"

#include <cstdlib>

#include "model/CQNDocument.h"
#include "model/CQNSeries.h"
#include "model/CQNStudy.h"
#include "sources/cache/CFilesHandler.h"
#include "sources/cache/DocumentCache.h"

int ViewCountForLayout(int layout) {
    // Kinds 1 to 4 are the grid layouts that ArrangeViews splits; 0 and any unknown kind fall back
    // to one view.
    switch (layout) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 6;
    case 4:
        return 16;
    default:
        return 1;
    }
}

bool IsNonStackModality(const CString& modality) {
    // Any modality not in this list, the empty one included, counts as non-stack.
    for (const char* stacked : {"MR", "RF", "PT", "CT", "REPORT", "US"}) {
        if (EqualsNoCaseAscii(modality.str(), stacked)) {
            return false;
        }
    }
    return true;
}

bool IsNonStackModality(const CQNSeries& series) {
    return IsNonStackModality(series.m_strModality);
}

bool IsStackedInStackMode(const CQNSeries& series) {
    // The empty check is needed because IsNonStackModality is true for an empty modality; without
    // it, a series that names no modality would not stack.
    return series.m_strModality.IsEmpty() || !IsNonStackModality(series);
}

bool HasOnlyNonStackSeries(const CQNStudy& study) {
    for (const CQNSeries& series : study.m_Series) {
        if (IsStackedInStackMode(series)) {
            return false;
        }
    }
    return true;
}

bool IsMultimediaModality(const CString& modality) {
    // The compare is case-sensitive: "m-video" is not multimedia.
    return modality.str() == "M-AUDIO" || modality.str() == "M-VIDEO";
}

bool IsMultimediaFileName(const CString& path) {
    const std::string& text = path.str();
    // Only the last four characters count: "scan.PDF" matches, "clip.mpeg" does not, and a path
    // shorter than four characters never does.
    if (text.size() < 4) {
        return false;
    }
    const std::string_view ending(text.data() + text.size() - 4, 4);
    for (const char* known : {".pdf", ".wav", ".mp3", ".mpg", ".avi"}) {
        if (EqualsNoCaseAscii(ending, known)) {
            return true;
        }
    }
    return false;
}

bool NamesNothing(const IContainerData* item) {
    return !item || (item->m_strStudyInstanceUID.IsEmpty() &&
                     item->m_strSeriesInstanceUID.IsEmpty() && item->m_strSOPInstanceUID.IsEmpty());
}

int FindSeriesPosition(const CQNStudy* study, const CString& seriesInstanceUid) {
    if (!study) {
        return 1;
    }
    int position = 1;
    // Example: series with UIDs A, B and C and the UID "b" give 2; an absent UID gives 4; a null
    // study gives 1.
    for (const CQNSeries& series : study->m_Series) {
        if (EqualsNoCaseAscii(series.m_strSeriesInstanceUID.str(), seriesInstanceUid.str())) {
            return position;
        }
        ++position;
    }
    return position;
}

namespace {

// atoi, strtol and strtod all give 0 for an empty or non-numeric text; ToLong narrows its result
// to int.
int ToInt(const CString& text) {
    return std::atoi(text.GetString());
}
int ToLong(const CString& text) {
    return static_cast<int>(std::strtol(text.GetString(), nullptr, 10));
}
double ToDouble(const CString& text) {
    return std::strtod(text.GetString(), nullptr);
}

} // namespace

IImageData MakeDocumentImageRecord(const CQNDocument& document, const CString& localPath,
                                   const CString& presentationStates, PatientListSource source) {
    IImageData record(localPath, document.m_strSOPInstanceUID, document.m_strType,
                      ToInt(document.m_strColumns), ToInt(document.m_strRows),
                      ToInt(document.m_strBitsAllocated), ToInt(document.m_strBitsStored),
                      ToInt(document.m_strPhotometricCode), ToDouble(document.m_strWindowCenter),
                      ToDouble(document.m_strWindowWidth), ToLong(document.m_strAux8),
                      ToLong(document.m_strAux9), presentationStates);
    // An empty local path is never read-only; otherwise the answer depends on the list's source
    // and the default document places.
    record.m_bReadOnly = !localPath.IsEmpty() &&
                         IsReadOnlyDocumentPath(localPath, source, DocumentPlaces::Default());
    return record;
}

CString PresentationStateList(const CFilesHandler* index, const CString& sopInstanceUid,
                              const CString& localPath) {
    if (!index) {
        return CString();
    }
    CString list = index->Lookup(sopInstanceUid);
    // The fallback is taken only when the index has no entry and ".dcm" appears nowhere in the
    // path, not merely at its end.
    if (list.IsEmpty() && localPath.str().find(".dcm") == std::string::npos) {
        list = GetPresentationStatePath(localPath.str());
    }
    return list;
}
