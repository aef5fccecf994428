// The fixed-asset movement schedule of a fiscal year.
#include "annual_report/asset_movements.h"

#include <map>
#include <string>

#include "annual_report/fixed_asset_depreciation.h"

namespace mendavor::annual_report {
namespace {

// A register category that is literally named "Overig" shares one row with the assets that have no
// category.
constexpr std::string_view kNoCategory = "Overig";

// The term sum and the count stay beside the row because the percentage can be worked out only
// after the last asset has been added.
struct CategoryTotals {
  AssetCategoryRow row;
  std::int64_t years_sum = 0;
  std::int64_t asset_count = 0;
};

Decimal decimal_or_zero(std::string_view text) {
  return Decimal::parse(text).value_or(Decimal{});
}

// Terms of 5, 5 and 10 years give an average of 20 / 3 = 6 and a percentage of 100 / 6 = 16. The
// lower bound also keeps a zero average out of the division.
std::int64_t depreciation_pct(std::int64_t years_sum, std::int64_t asset_count) {
  if (asset_count < 1) return 0;
  const std::int64_t average = years_sum / asset_count;
  return average >= 1 && average <= 100 ? 100 / average : 0;
}

}  // namespace

Result<FixedAssetMovements> build_fixed_asset_movements(std::span<const FixedAsset> assets, std::int32_t year) {
  std::map<std::string, CategoryTotals> categories;  // byte order of the names
  FixedAssetMovements movements;
  for (const FixedAsset& asset : assets) {
    auto purchased = parse_asset_date(asset.purchase_date);
    // Skipping before the category lookup means a category whose assets all lack a readable
    // purchase date gets no row.
    if (!purchased) continue;
    std::optional<Date> disposed;
    if (asset.disposed_date) {
      if (auto date = parse_asset_date(*asset.disposed_date)) disposed = *date;
    }
    const Decimal price = decimal_or_zero(asset.purchase_price);
    const Decimal residual = decimal_or_zero(asset.residual_value);
    const YearDepreciation before = TRY(compute_linear_depreciation(
        price, residual, *purchased, disposed, asset.depreciation_method, asset.depreciation_years, year - 1));
    const YearDepreciation now = TRY(compute_linear_depreciation(
        price, residual, *purchased, disposed, asset.depreciation_method, asset.depreciation_years, year));

    const int bought = static_cast<int>(purchased->year());
    const std::optional<int> gone = disposed ? std::optional<int>(static_cast<int>(disposed->year())) : std::nullopt;
    // An asset disposed of in the year still counts at the start but not at the end. For 2024, one
    // bought in 2021 and disposed of in 2024 adds to opening cost and disposals, not to closing
    // cost.
    const bool held_at_start = bought < year && (!gone || *gone >= year);
    const bool held_at_end = bought <= year && (!gone || *gone > year);

    const std::string name = asset.category ? *asset.category : std::string(kNoCategory);
    CategoryTotals& totals = categories[name];
    AssetCategoryRow& row = totals.row;
    if (bought == year) {
      TRY(add_to_total(row.additions, price));
    } else if (held_at_start) {
      TRY(add_to_total(row.opening_cost, price));
      // Category rows carry depreciation as a negative figure, so a book value is cost plus
      // depreciation.
      TRY(add_to_total(row.opening_depreciation, -before.accumulated_depreciation));
    }
    // An empty optional never equals the year, so an asset without a disposal date adds nothing
    // here.
    if (gone == year) TRY(add_to_total(row.disposals, price));
    TRY(add_to_total(row.depreciation_this_year, -now.depreciation_this_year));
    if (held_at_end) TRY(add_to_total(row.closing_cost, price));
    totals.years_sum += asset.depreciation_years;
    totals.asset_count += 1;

    // The asset's line keeps the sign the depreciation rule returned, opposite to the category
    // rows, and keeps an absent category absent.
    movements.assets.push_back(AssetMovementLine{
        .asset_id = asset.id,
        .description = asset.description,
        .category = asset.category,
        .purchase_date = asset.purchase_date,
        .purchase_price = price,
        .residual_value = residual,
        .depreciation_method = asset.depreciation_method,
        .depreciation_years = asset.depreciation_years,
        .disposed_date = asset.disposed_date,
        .depreciation_this_year = now.depreciation_this_year,
        .accumulated_depreciation = now.accumulated_depreciation,
        .book_value_end_of_year = now.book_value_end_of_year,
        .fully_depreciated = now.fully_depreciated,
    });
  }
  movements.categories.reserve(categories.size());
  for (auto& [name, totals] : categories) {
    AssetCategoryRow row = std::move(totals.row);
    row.name = name;
    // Each derived figure starts as a copy and is then added to in place. Cost 1000, opening
    // depreciation -200 and -200 for the year give 800 at the opening, -400 closing depreciation
    // and 600 at the close.
    row.opening_book_value = row.opening_cost;
    TRY(add_to_total(row.opening_book_value, row.opening_depreciation));
    row.closing_depreciation = row.opening_depreciation;
    TRY(add_to_total(row.closing_depreciation, row.depreciation_this_year));
    row.closing_book_value = row.closing_cost;
    TRY(add_to_total(row.closing_book_value, row.closing_depreciation));
    row.depreciation_pct = depreciation_pct(totals.years_sum, totals.asset_count);
    movements.categories.push_back(std::move(row));
  }
  return movements;
}

}  // namespace mendavor::annual_report
