// The query record of the annual report's data set (GET /generate) and of its PDF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/codec_fwd.h"

namespace mendavor::api::annual_report {

struct AnnualReportQuery {
  std::optional<std::string> company_id;        // "default" when absent
  std::int32_t fiscal_year = 0;                 // required
  std::optional<bool> post_result_destination;  // false when absent
  std::optional<bool> exclude_result_accounts;  // false when absent
};

}  // namespace mendavor::api::annual_report

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::annual_report::AnnualReportQuery);

}  // namespace mendavor::json
