// The checks of the fixed-asset register's create and update.
#include "annual_report/fixed_assets.h"

#include <fmt/format.h>

#include "core/validation.h"
#include "core/value_checks.h"

namespace mendavor::annual_report {

Result<void> require_asset_description(std::string_view description) {
  if (is_blank(description)) return fail(DomainError::validation("description is required"));
  return {};
}

Result<void> require_depreciation_years(std::int64_t years) {
  if (years < 1) return fail(DomainError::validation("depreciation_years must be >= 1"));
  return {};
}

Result<void> check_asset_values(const FixedAsset& asset) {
  const Date purchased = TRY(require_book_date("purchase_date", asset.purchase_date));
  const Decimal price = TRY(require_decimal("purchase_price", asset.purchase_price));
  TRY(require_at_least("purchase_price", price, 0));
  const Decimal residual = TRY(require_decimal("residual_value", asset.residual_value));
  TRY(require_at_least("residual_value", residual, 0));
  TRY(require_at_most("residual_value", residual, price, "purchase_price"));
  if (!asset.disposed_date) return {};
  const Date disposed = TRY(require_book_date("disposed_date", *asset.disposed_date));
  return require_not_before("disposed_date", disposed, "purchase_date", purchased);
}

Result<std::string> canonical_asset_date(std::string_view text) {
  return format_date(TRY(parse_asset_date(text)));
}

Result<void> validate_depreciation_method(std::string_view method) {
  if (method == kLinearMethod || method == kNoDepreciationMethod) return {};
  return fail(
      DomainError::validation(fmt::format("Invalid depreciation_method '{}' (must be 'linear' or 'none')", method)));
}

Result<Date> parse_asset_date(std::string_view text) {
  auto date = parse_date(text, "%Y-%m-%d");
  if (!date) return fail(DomainError::validation(fmt::format("Invalid date: {}", text)));
  return *date;
}

Result<FixedAsset> checked_new_fixed_asset(FixedAsset asset) {
  TRY(require_asset_description(asset.description));
  asset.purchase_date = TRY(canonical_asset_date(asset.purchase_date));
  TRY(parse_decimal_field(asset.purchase_price, "purchase_price"));
  TRY(validate_depreciation_method(asset.depreciation_method));
  TRY(require_depreciation_years(asset.depreciation_years));
  TRY(parse_decimal_field(asset.residual_value, "residual_value"));
  if (asset.disposed_date) asset.disposed_date = TRY(canonical_asset_date(*asset.disposed_date));
  TRY(check_asset_values(asset));
  return asset;
}

}  // namespace mendavor::annual_report
