/*
 * Builds a grayscale softcopy presentation state with DCMTK and saves it as explicit little
 * endian, so tests get a file whose study, series and image references are known.
 */
#include "DicomFixtures.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>

std::string WritePresentationState(const std::string& path,
                                   const std::vector<std::string>& imageReferences,
                                   const std::string& studyReference) {
    DcmFileFormat format;
    DcmDataset* dataset = format.getDataset();
    dataset->putAndInsertString(DCM_SOPClassUID, UID_GrayscaleSoftcopyPresentationStateStorage);
    dataset->putAndInsertString(DCM_SOPInstanceUID, "1.2.3.99");
    dataset->putAndInsertString(DCM_Modality, "PR");
    dataset->putAndInsertString(DCM_ImageType, "ORIGINAL\\PRIMARY");
    if (!studyReference.empty()) {
        DcmItem* study = nullptr;
        // Position -2 appends a new item, and this is the only call on the study sequence, so it
        // gets exactly one item.
        dataset->findOrCreateSequenceItem(DCM_ReferencedStudySequence, study, -2);
        study->putAndInsertString(DCM_ReferencedSOPInstanceUID, studyReference.c_str());
    }
    DcmItem* series = nullptr;
    dataset->findOrCreateSequenceItem(DCM_ReferencedSeriesSequence, series, -2);
    series->putAndInsertString(DCM_SeriesInstanceUID, "1.2.3");
    for (const std::string& uid : imageReferences) {
        DcmItem* image = nullptr;
        // Each pass appends a fresh item (-2), so n image references give n items under the one
        // series item instead of overwriting a single item.
        series->findOrCreateSequenceItem(DCM_ReferencedImageSequence, image, -2);
        image->putAndInsertString(DCM_ReferencedSOPClassUID, UID_CTImageStorage);
        image->putAndInsertString(DCM_ReferencedSOPInstanceUID, uid.c_str());
    }
    // EXPECT rather than ASSERT records the failure but still returns path, so callers keep
    // running with a file that may not exist.
    EXPECT_TRUE(format.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << path;
    return path;
}
