#pragma once
// Puts the cloud pages and the catalog's documents on a running service.
#include <memory>

#include "CloudPages.h"
#include "RezedService.h"

namespace rezed {

// Sets every page of CloudPageTable and adds each document of the pages' catalog at its
// path (CatalogDocument::Path). Call after the service started, since the pages were made
// with its base address; the pages stay held by the service.
void InstallCloudPages(RezedService& service, const std::shared_ptr<CloudPages>& pages);

} // namespace rezed
