// The records of the fixed-asset routes under /api/v1/annual-report: the list's query, the
// bodies of create and update (the annual report room's), and the JSON forms of an asset and of a
// year's depreciation schedule. Decimals and dates travel as JSON strings, so a JSON number in their place is refused
// by the body reader. A `company_id` that is absent (or null) means company `default`. Bodies are
// also read as a JSON array of all their fields in declaration order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "annual_report/fixed_asset_store.h"
#include "annual_report/fixed_assets.h"
#include "json/codec_fwd.h"

namespace mendavor::api::annual_report {

using mendavor::annual_report::CreateFixedAssetBody;
using mendavor::annual_report::UpdateFixedAssetBody;

// GET /fixed-assets
struct FixedAssetListQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> category;  // compared as sent; NULL categories never match
  std::optional<std::int32_t> year;     // assets in use at some time in the year
};

}  // namespace mendavor::api::annual_report

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::annual_report::FixedAssetListQuery);
MENDAVOR_JSON_RECORD(annual_report::CreateFixedAssetBody);
MENDAVOR_JSON_RECORD(annual_report::UpdateFixedAssetBody);
// The answers: every member written, an empty optional as null.
MENDAVOR_JSON_RECORD(annual_report::FixedAsset);
MENDAVOR_JSON_RECORD(annual_report::store::DepreciationLine);
MENDAVOR_JSON_RECORD(annual_report::store::YearSchedule);

}  // namespace mendavor::json
