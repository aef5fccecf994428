// The fixed-asset register's record and the checks its create and update apply. Dates are
// stored in the canonical form %Y-%m-%d whatever form they were sent in, because the register's
// list and the year filters compare them as text; amounts are stored exactly as sent once they
// read as decimals.
//
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/dates.h"
#include "core/result.h"

namespace mendavor::annual_report {

inline constexpr std::string_view kLinearMethod = "linear";
inline constexpr std::string_view kNoDepreciationMethod = "none";
inline constexpr std::int64_t kDefaultDepreciationYears = 5;
inline constexpr std::string_view kDefaultResidualValue = "0";

// One row of `fixed_assets`.
struct FixedAsset {
  std::string id;
  std::string company_id;
  std::string description;                // as sent, blanks kept
  std::optional<std::string> category;
  std::string purchase_date;              // %Y-%m-%d
  std::string purchase_price;             // decimal text as sent
  std::string depreciation_method = std::string(kLinearMethod);
  std::int64_t depreciation_years = kDefaultDepreciationYears;
  std::optional<std::string> asset_account_id;
  std::optional<std::string> accumulated_depreciation_account_id;
  std::optional<std::string> expense_account_id;
  std::optional<std::string> disposed_date;  // %Y-%m-%d; absent while the asset is in use
  std::string residual_value = std::string(kDefaultResidualValue);
  std::optional<std::string> notes;

  friend bool operator==(const FixedAsset&, const FixedAsset&) = default;
};

// The fields an update sends; an absent one keeps the stored value. `disposed_date` "" clears the
// disposal date.
struct FixedAssetChanges {
  std::optional<std::string> description;
  std::optional<std::string> category;
  std::optional<std::string> purchase_date;
  std::optional<std::string> purchase_price;
  std::optional<std::string> depreciation_method;
  std::optional<std::int64_t> depreciation_years;
  std::optional<std::string> asset_account_id;
  std::optional<std::string> accumulated_depreciation_account_id;
  std::optional<std::string> expense_account_id;
  std::optional<std::string> disposed_date;
  std::optional<std::string> residual_value;
  std::optional<std::string> notes;
};

// Passes for exactly "linear" or "none" (byte for byte). Failure: Validation "Invalid
// depreciation_method '{method}' (must be 'linear' or 'none')".
Result<void> validate_depreciation_method(std::string_view method);

// The date `text` names in the form %Y-%m-%d (one-digit months and days allowed, nothing after
// the day, the day must exist). Failure: Validation "Invalid date: {text}".
Result<Date> parse_asset_date(std::string_view text);

// Checks a new asset in the order description, purchase date, purchase price, method, years,
// residual value, disposal date (the first failure is returned) and gives it back with its dates
// in canonical form. Failures (Validation): "description is required" (blank after trimming
// Unicode white space), "Invalid date: {text}", "Invalid decimal for 'purchase_price': {text}",
// the method's, "depreciation_years must be >= 1", "Invalid decimal for 'residual_value': {text}"
// (an empty disposal date is an invalid date here).
Result<FixedAsset> checked_new_fixed_asset(FixedAsset asset);

// `stored` with `changes` laid over it, checked in the order description, purchase date, purchase
// price, method (only a sent one), years, disposal date, residual value, with the failures of
// checked_new_fixed_asset. Sent dates are stored in canonical form; stored values that `changes`
// leaves alone come back as they are.
Result<FixedAsset> merged_fixed_asset(FixedAsset stored, const FixedAssetChanges& changes);

}  // namespace mendavor::annual_report
