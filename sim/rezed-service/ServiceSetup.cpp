/*
 * Copies every page of CloudPageTable onto the service under its path. It then walks the catalog's
 * patients, studies, series and documents, and serves each document's file at its Path.
 */
#include "ServiceSetup.h"

namespace rezed {

void InstallCloudPages(RezedService& service, const std::shared_ptr<CloudPages>& pages) {
    for (auto& [path, page] : CloudPageTable(pages)) {
        service.SetPage(path, std::move(page));
    }
    for (const CatalogPatient& patient : pages->Catalog().Patients()) {
        for (const CatalogStudy& study : patient.studies) {
            for (const CatalogSeries& series : study.series) {
                for (const CatalogDocument& document : series.documents) {
                    service.AddDocument(document.Path(), document.file);
                }
            }
        }
    }
}

} // namespace rezed
