// The records of the fixed-asset routes under /api/v1/annual-report: the list's query, the
// bodies of create and update, and the JSON forms of an asset and of a year's depreciation
// schedule. Decimals and dates travel as JSON strings, so a JSON number in their place is refused
// by the body reader. A `company_id` that is absent (or null) means company `default`. Bodies are
// also read as a JSON array of all their fields in declaration order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "annual_report/fixed_assets.h"
#include "json/codec_fwd.h"

namespace mendavor::api::annual_report {

using mendavor::annual_report::UpdateFixedAssetBody;

// GET /fixed-assets
struct FixedAssetListQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> category;  // compared as sent; NULL categories never match
  std::optional<std::int32_t> year;     // assets in use at some time in the year
};

// POST /fixed-assets
struct CreateFixedAssetBody {
  std::optional<std::string> company_id;
  std::string description;
  std::optional<std::string> category;
  std::string purchase_date;
  std::string purchase_price;
  std::optional<std::string> depreciation_method;  // "linear" when absent
  std::optional<std::int64_t> depreciation_years;  // 5 when absent
  std::optional<std::string> asset_account_id;
  std::optional<std::string> accumulated_depreciation_account_id;
  std::optional<std::string> expense_account_id;
  std::optional<std::string> disposed_date;
  std::optional<std::string> residual_value;  // "0" when absent
  std::optional<std::string> notes;
};

// One asset's line of the schedule, its amounts already written as amount texts.
struct DepreciationLine {
  std::string asset_id;
  std::string description;
  std::optional<std::string> category;
  std::string purchase_date;
  std::string purchase_price;
  std::string residual_value;
  std::string depreciation_method;
  std::int64_t depreciation_years = 0;
  std::string depreciation_this_year;
  std::string accumulated_depreciation;
  std::string book_value_end_of_year;
  std::int64_t months_in_year = 0;
  bool fully_depreciated = false;
};

// The answer of POST /fixed-assets/calculate-depreciation.
struct DepreciationScheduleAnswer {
  std::int32_t year = 0;
  std::string company_id;
  std::string total_depreciation;
  std::string total_accumulated;
  std::string total_book_value;
  std::int64_t asset_count = 0;
  std::vector<DepreciationLine> schedule;
};

}  // namespace mendavor::api::annual_report

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::annual_report::FixedAssetListQuery);
MENDAVOR_JSON_RECORD(api::annual_report::CreateFixedAssetBody);
MENDAVOR_JSON_RECORD(annual_report::UpdateFixedAssetBody);
// The answers: every member written, an empty optional as null.
MENDAVOR_JSON_RECORD(annual_report::FixedAsset);
MENDAVOR_JSON_RECORD(api::annual_report::DepreciationLine);
MENDAVOR_JSON_RECORD(api::annual_report::DepreciationScheduleAnswer);

}  // namespace mendavor::json
