/*
 * Builds the benchmark CT series by reading and decoding the source slice once, turning it into
 * one uncompressed dataset, then writing kCtSeriesSlices copies of it into a new temporary folder.
 * Each copy shares one series UID but gets its own SOP instance UID, instance number and position.
 * The first failure stops the work and is reported through error.
 */
#include "CtSeries.h"

#include <cstdio>
#include <memory>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "CtSlice.h"

namespace bench {

std::string CtSlicePath(const std::string& folder, int index) {
    char name[32];
    // The index is shifted by one, so index 0 gives "/CT0001.dcm"; four digits hold all 300
    // slices.
    std::snprintf(name, sizeof name, "/CT%04d.dcm", index + 1);
    return folder + name;
}

CtSeries MakeCtSeries(const std::string& pydicomFolder, const std::string& prefix) {
    CtSeries series;
    const CtSlice source = ReadCtSlice(pydicomFolder);
    if (!source.error.empty()) {
        series.error = source.error;
        return series;
    }
    const std::unique_ptr<DcmDataset> uncompressed = UncompressedCopy(source);
    const std::string folder = MakeTempFolder(prefix);
    if (folder.empty()) {
        series.error = "cannot make a temporary folder";
        return series;
    }
    // The folder is set before any write, so a caller can still remove it after a failed write.
    series.folder = folder;
    char uid[100];
    const std::string seriesUid = dcmGenerateUniqueIdentifier(uid);
    for (int i = 0; i < kCtSeriesSlices; ++i) {
        DcmDataset slice(*uncompressed);
        slice.putAndInsertString(DCM_SeriesInstanceUID, seriesUid.c_str());
        slice.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
        slice.putAndInsertString(DCM_InstanceNumber, std::to_string(i + 1).c_str());
        // Positions step down 2.5 per slice: slice 0 is at 47.000000 and slice 299 at -700.500000.
        const std::string z = std::to_string(47.0 - 2.5 * i);
        slice.putAndInsertString(DCM_ImagePositionPatient, ("-122.5\\-112.4\\" + z).c_str());
        slice.putAndInsertString(DCM_SliceLocation, z.c_str());
        const std::string file = CtSlicePath(folder, i);
        DcmFileFormat out(&slice);
        if (out.saveFile(file.c_str(), EXS_LittleEndianExplicit).bad()) {
            series.error = "cannot write " + file;
            return series;
        }
        series.files.push_back(file);
    }
    return series;
}

} // namespace bench
