// The checks of the fixed-asset register's create and update.
#include "annual_report/fixed_assets.h"

#include <fmt/format.h>

#include "annual_report/decimal_field.h"
#include "core/validation.h"

namespace mendavor::annual_report {
namespace {

Result<void> require_description(std::string_view description) {
  if (is_blank(description)) return fail(DomainError::validation("description is required"));
  return {};
}

Result<void> require_years(std::int64_t years) {
  if (years < 1) return fail(DomainError::validation("depreciation_years must be >= 1"));
  return {};
}

// The date of `text` in the form it is stored in.
Result<std::string> canonical_date(std::string_view text) { return format_date(TRY(parse_asset_date(text))); }

}  // namespace

Result<void> validate_depreciation_method(std::string_view method) {
  if (method == kLinearMethod || method == kNoDepreciationMethod) return {};
  return fail(DomainError::validation(
      fmt::format("Invalid depreciation_method '{}' (must be 'linear' or 'none')", method)));
}

Result<Date> parse_asset_date(std::string_view text) {
  auto date = parse_date(text, "%Y-%m-%d");
  if (!date) return fail(DomainError::validation(fmt::format("Invalid date: {}", text)));
  return *date;
}

Result<FixedAsset> checked_new_fixed_asset(FixedAsset asset) {
  TRY(require_description(asset.description));
  asset.purchase_date = TRY(canonical_date(asset.purchase_date));
  TRY(parse_decimal_field(asset.purchase_price, "purchase_price"));
  TRY(validate_depreciation_method(asset.depreciation_method));
  TRY(require_years(asset.depreciation_years));
  TRY(parse_decimal_field(asset.residual_value, "residual_value"));
  if (asset.disposed_date) asset.disposed_date = TRY(canonical_date(*asset.disposed_date));
  return asset;
}

Result<FixedAsset> merged_fixed_asset(FixedAsset stored, const FixedAssetChanges& changes) {
  FixedAsset merged = std::move(stored);
  if (changes.description) merged.description = *changes.description;
  TRY(require_description(merged.description));
  if (changes.category) merged.category = changes.category;
  if (changes.purchase_date) merged.purchase_date = TRY(canonical_date(*changes.purchase_date));
  if (changes.purchase_price) {
    TRY(parse_decimal_field(*changes.purchase_price, "purchase_price"));
    merged.purchase_price = *changes.purchase_price;
  }
  if (changes.depreciation_method) {
    TRY(validate_depreciation_method(*changes.depreciation_method));
    merged.depreciation_method = *changes.depreciation_method;
  }
  if (changes.depreciation_years) merged.depreciation_years = *changes.depreciation_years;
  TRY(require_years(merged.depreciation_years));
  if (changes.asset_account_id) merged.asset_account_id = changes.asset_account_id;
  if (changes.accumulated_depreciation_account_id) {
    merged.accumulated_depreciation_account_id = changes.accumulated_depreciation_account_id;
  }
  if (changes.expense_account_id) merged.expense_account_id = changes.expense_account_id;
  if (changes.disposed_date) {
    merged.disposed_date = changes.disposed_date->empty() ? std::nullopt
                                                          : std::optional(TRY(canonical_date(*changes.disposed_date)));
  }
  if (changes.residual_value) {
    TRY(parse_decimal_field(*changes.residual_value, "residual_value"));
    merged.residual_value = *changes.residual_value;
  }
  if (changes.notes) merged.notes = changes.notes;
  return merged;
}

}  // namespace mendavor::annual_report
