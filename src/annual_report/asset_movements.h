// The fixed-asset movement schedule of the annual report: per category the cost and depreciation
// at the start of a fiscal year, the additions, disposals and depreciation of the year and the
// figures at its end, and per asset the year's depreciation, all from the register as stored.
//
// Pure function; thread-safe.
#pragma once

#include <cstdint>
#include <span>

#include "annual_report/fixed_assets.h"
#include "annual_report/report_data.h"
#include "core/result.h"

namespace mendavor::annual_report {

// The schedule of `year` over `assets` (in the order the lines are to be listed). Stored data is
// read leniently: an asset whose purchase date is no %Y-%m-%d date is left out, a disposal date
// that is not one counts as no disposal, a price or residual value that does not read counts as
// zero. Each asset is depreciated by compute_linear_depreciation for the year before (its
// accumulated depreciation opens the year) and for the year. Disposals are taken at purchase
// price, and the depreciation of an asset disposed of in the year stays in its category's closing
// depreciation. A category's percentage is 100 / (its average term in whole years), both
// divisions truncated, and 0 unless that average lies in 1..100. Assets without a category count
// under "Overig".
// REQUIRES: year > INT32_MIN (the year before must exist).
// Failure: Validation kAmountOutOfRange or the rule's Internal when a figure leaves the decimal
// range.
Result<FixedAssetMovements> build_fixed_asset_movements(std::span<const FixedAsset> assets, std::int32_t year);

}  // namespace mendavor::annual_report
