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
#include <utility>

#include "annual_report/decimal_field.h"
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
  std::string description;  // as sent, blanks kept
  std::optional<std::string> category;
  std::string purchase_date;   // %Y-%m-%d
  std::string purchase_price;  // decimal text as sent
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

// Passes for exactly "linear" or "none" (byte for byte). Failure: Validation "Invalid
// depreciation_method '{method}' (must be 'linear' or 'none')".
Result<void> validate_depreciation_method(std::string_view method);

// The date `text` names in the form %Y-%m-%d (one-digit months and days allowed, nothing after
// the day, the day must exist). Failure: Validation "Invalid date: {text}".
Result<Date> parse_asset_date(std::string_view text);

// The ranges of an asset's values, once each reads: a purchase date and a disposal date in the
// years of the books, the disposal not before the purchase, a price of at least zero and a
// residual value from zero up to the price. Failure (Validation): "error.value.out_of_range"
// (purchase_date, purchase_price, residual_value, disposed_date), "error.value.before"
// (disposed_date).
Result<void> check_asset_values(const FixedAsset& asset);

// Checks a new asset in the order description, purchase date, purchase price, method, years,
// residual value, disposal date, then check_asset_values (the first failure is returned) and gives
// it back with its dates in canonical form. Failures (Validation): "description is required" (blank after trimming
// Unicode white space), "Invalid date: {text}", "Invalid decimal for 'purchase_price': {text}",
// the method's, "depreciation_years must be >= 1", "Invalid decimal for 'residual_value': {text}"
// (an empty disposal date is an invalid date here).
Result<FixedAsset> checked_new_fixed_asset(FixedAsset asset);

// The checks both create and update apply to single fields. Failures (Validation): "description is
// required" for a text that is blank after trimming Unicode white space; "depreciation_years must
// be >= 1"; parse_asset_date's, with the date given back in its stored form %Y-%m-%d.
Result<void> require_asset_description(std::string_view description);
Result<void> require_depreciation_years(std::int64_t years);
Result<std::string> canonical_asset_date(std::string_view text);

// `stored` with an update's fields laid over it: `changes` is any record with the optional
// members description, category, purchase_date, purchase_price, depreciation_method,
// depreciation_years, the three account ids, disposed_date, residual_value and notes, where an
// absent one keeps the stored value and `disposed_date` "" clears the disposal date. Checked in
// the order description, purchase date, purchase price, method (only a sent one), years, disposal
// date, residual value, then the merged asset's check_asset_values, with the failures of
// checked_new_fixed_asset. Sent dates are stored in
// canonical form; stored values that `changes` leaves alone come back as they are.
template <class Changes>
Result<FixedAsset> merged_fixed_asset(FixedAsset stored, const Changes& changes) {
  FixedAsset merged = std::move(stored);
  if (changes.description) merged.description = *changes.description;
  TRY(require_asset_description(merged.description));
  if (changes.category) merged.category = changes.category;
  if (changes.purchase_date) merged.purchase_date = TRY(canonical_asset_date(*changes.purchase_date));
  if (changes.purchase_price) {
    TRY(parse_decimal_field(*changes.purchase_price, "purchase_price"));
    merged.purchase_price = *changes.purchase_price;
  }
  if (changes.depreciation_method) {
    TRY(validate_depreciation_method(*changes.depreciation_method));
    merged.depreciation_method = *changes.depreciation_method;
  }
  if (changes.depreciation_years) merged.depreciation_years = *changes.depreciation_years;
  TRY(require_depreciation_years(merged.depreciation_years));
  if (changes.asset_account_id) merged.asset_account_id = changes.asset_account_id;
  if (changes.accumulated_depreciation_account_id) {
    merged.accumulated_depreciation_account_id = changes.accumulated_depreciation_account_id;
  }
  if (changes.expense_account_id) merged.expense_account_id = changes.expense_account_id;
  if (changes.disposed_date && changes.disposed_date->empty()) {
    merged.disposed_date.reset();
  } else if (changes.disposed_date) {
    merged.disposed_date = TRY(canonical_asset_date(*changes.disposed_date));
  }
  if (changes.residual_value) {
    TRY(parse_decimal_field(*changes.residual_value, "residual_value"));
    merged.residual_value = *changes.residual_value;
  }
  if (changes.notes) merged.notes = changes.notes;
  TRY(check_asset_values(merged));
  return merged;
}

// A new asset as sent (POST /fixed-assets): an absent field takes the register's default (method
// "linear", 5 years, residual value "0", none for the rest).
struct CreateFixedAssetBody {
  std::optional<std::string> company_id;
  std::string description;
  std::optional<std::string> category;
  std::string purchase_date;
  std::string purchase_price;
  std::optional<std::string> depreciation_method;
  std::optional<std::int64_t> depreciation_years;
  std::optional<std::string> asset_account_id;
  std::optional<std::string> accumulated_depreciation_account_id;
  std::optional<std::string> expense_account_id;
  std::optional<std::string> disposed_date;
  std::optional<std::string> residual_value;
  std::optional<std::string> notes;
};

// The changes to a stored asset (PUT /fixed-assets/update): every field but `id` absent or null
// keeps the stored value; `disposed_date` "" clears it.
struct UpdateFixedAssetBody {
  std::string id;
  std::optional<std::string> company_id;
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

}  // namespace mendavor::annual_report
