#pragma once
// The catalog of an open connection, for SpeedButton2Click and the command line.
#include <functional>

#include "data/connection.h"
#include "reports/structure_report.h"

namespace reports {

// Creates catalogs through the data layer and binds them to `connection`.
// `ensureComInitialized` runs before each catalog is created (may be empty).
CatalogSource ConnectionCatalog(data::TADOConnection& connection,
                                std::function<void()> ensureComInitialized = {});

// SpeedButton2Click on the open connection ADOConnection1.
void SpeedButton2Click(InfoView& view, data::TADOConnection& connection, FailureBox& box,
                       std::function<void()> ensureComInitialized = {});

}  // namespace reports
