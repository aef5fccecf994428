// The exports module under /api/v1/exports: six master-data CSV files (relations, VAT codes,
// booking templates, exchange rates, currencies, fiscal periods), the accountant bundle ZIP of a
// fiscal year (GET /accountant) and the full data export ZIP of a company (GET /full).
#pragma once

namespace mendavor::api {

class Router;

void mount_exports(Router& router);

}  // namespace mendavor::api
