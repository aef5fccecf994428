// The request records of the annual report configuration's export and import.
#pragma once

#include <optional>
#include <string>

#include "json/codec_fwd.h"
#include "json/value.h"

namespace mendavor::api::annual_report {

// GET /config/export
struct ConfigExportQuery {
  std::optional<std::string> company_id;
  std::optional<bool> include_global_rules;  // exactly "true" or "false"; false when absent
};

// POST /config/import
struct ConfigImportBody {
  std::optional<std::string> company_id;  // the document's source_company_id, else `default`, when absent
  std::string mode = "merge";             // "replace" empties the company's configuration first
  json::Value data;                       // the document; any JSON value
};

}  // namespace mendavor::api::annual_report

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::annual_report::ConfigExportQuery);
MENDAVOR_JSON_RECORD(api::annual_report::ConfigImportBody);

}  // namespace mendavor::json
