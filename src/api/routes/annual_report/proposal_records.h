// The request records of the annual report's proposal and multi-year routes that no other route
// shares. A `company_id` that is absent (or null) means company `default`; one that is given is
// used exactly as sent, even empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/codec_fwd.h"

namespace mendavor::api::annual_report {

// POST /auto-assign-mappings: an object (other keys ignored) or an array of exactly one element.
struct AutoAssignBody {
  std::optional<std::string> company_id;
};

// GET /multi-year
struct MultiYearQuery {
  std::optional<std::string> company_id;
  std::optional<std::int32_t> fiscal_year;  // the current UTC year when absent
  std::optional<std::int32_t> years;        // 5 when absent; held to 2..10
};

}  // namespace mendavor::api::annual_report

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::annual_report::AutoAssignBody);
MENDAVOR_JSON_RECORD(api::annual_report::MultiYearQuery);

}  // namespace mendavor::json
