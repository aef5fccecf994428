// The fixed-asset register's SQL and the year's depreciation booking, with bound parameters only.
#include "annual_report/fixed_asset_store.h"

#include <fmt/format.h>

#include "annual_report/fixed_asset_depreciation.h"
#include "core/amounts.h"
#include "crypto/random.h"
#include "ledger/fiscal_calendar.h"
#include "ledger/reference_checks.h"
#include "posting/post_booking.h"
#include "storage/row.h"
#include "storage/settings.h"

namespace mendavor::annual_report::store {
namespace {

using storage::Row;

constexpr std::string_view kAssetColumns =
    "SELECT id, company_id, description, category, purchase_date, purchase_price, depreciation_method, "
    "depreciation_years, asset_account_id, accumulated_depreciation_account_id, expense_account_id, disposed_date, "
    "residual_value, notes FROM fixed_assets WHERE company_id = ?1";

constexpr std::string_view kInsertAsset =
    "INSERT INTO fixed_assets (id, company_id, description, category, purchase_date, purchase_price, "
    "depreciation_method, depreciation_years, asset_account_id, accumulated_depreciation_account_id, "
    "expense_account_id, disposed_date, residual_value, notes) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";

constexpr std::string_view kUpdateAsset =
    "UPDATE fixed_assets SET description = ?1, category = ?2, purchase_date = ?3, purchase_price = ?4, "
    "depreciation_method = ?5, depreciation_years = ?6, asset_account_id = ?7, "
    "accumulated_depreciation_account_id = ?8, expense_account_id = ?9, disposed_date = ?10, residual_value = ?11, "
    "notes = ?12 WHERE id = ?13 AND company_id = ?14";

// A booking of the year in the journal whose description starts with the booking description;
// LIKE ignores ASCII case.
constexpr std::string_view kPostedDepreciation =
    "SELECT id FROM transactions WHERE company_id = ?1 AND fiscal_year = ?2 AND journal_id = ?3 "
    "AND description LIKE ?4 LIMIT 1";

storage::Params asset_params(const FixedAsset& a) {
  return {a.id,
          a.company_id,
          a.description,
          a.category,
          a.purchase_date,
          a.purchase_price,
          a.depreciation_method,
          a.depreciation_years,
          a.asset_account_id,
          a.accumulated_depreciation_account_id,
          a.expense_account_id,
          a.disposed_date,
          a.residual_value,
          a.notes};
}

// The accounts an asset books its depreciation on, those that `named` (the new asset, or the
// fields an update sets) names, are accounts of the company.
template <class Named>
Result<void> require_asset_accounts(storage::DbTransaction& db, std::string_view company_id, const Named& named) {
  return ledger::require_ledger_accounts(
      db, company_id, {named.asset_account_id, named.accumulated_depreciation_account_id, named.expense_account_id});
}

// The accounts are read leniently: a value that is no text falls back to the setting, as NULL does.
Result<FixedAsset> asset_from_row(const Row& row) {
  return FixedAsset{
      .id = TRY(row.text("id")),
      .company_id = TRY(row.text("company_id")),
      .description = TRY(row.text("description")),
      .category = TRY(row.optional_text("category")),
      .purchase_date = TRY(row.text("purchase_date")),
      .purchase_price = TRY(row.text("purchase_price")),
      .depreciation_method = TRY(row.text("depreciation_method")),
      .depreciation_years = TRY(row.int64("depreciation_years")),
      .asset_account_id = row.lenient_text("asset_account_id"),
      .accumulated_depreciation_account_id = row.lenient_text("accumulated_depreciation_account_id"),
      .expense_account_id = row.lenient_text("expense_account_id"),
      .disposed_date = TRY(row.optional_text("disposed_date")),
      .residual_value = TRY(row.text("residual_value")),
      .notes = TRY(row.optional_text("notes")),
  };
}

template <class Db>
Result<std::vector<FixedAsset>> fetch_assets(Db& db, std::string_view sql, const storage::Params& params) {
  auto rows = TRY(db.fetch_all(sql, params));
  std::vector<FixedAsset> assets;
  assets.reserve(rows.size());
  for (const Row& row : rows) assets.push_back(TRY(asset_from_row(row)));
  return assets;
}

// The register's reading for depreciation, in the order the caller needs.
template <class Db>
Result<std::vector<FixedAsset>> fetch_all_assets(Db& db, std::string_view company_id, std::string_view order) {
  return fetch_assets(db, fmt::format("{} ORDER BY {}", kAssetColumns, order), {company_id});
}

}  // namespace

Result<std::vector<FixedAsset>> list_fixed_assets(storage::Pool& pool, std::string_view company_id,
                                                  const FixedAssetFilter& filter) {
  std::string sql(kAssetColumns);
  storage::Params params = {company_id};
  if (filter.category) {
    params.emplace_back(*filter.category);
    sql += fmt::format(" AND category = ?{}", params.size());
  }
  if (filter.in_use_in) {
    auto first = date_from_ymd(*filter.in_use_in, 1, 1);
    auto last = date_from_ymd(*filter.in_use_in, 12, 31);
    if (!first || !last) return fail(DomainError::validation(fmt::format("Invalid year: {}", *filter.in_use_in)));
    params.emplace_back(format_date(*last));
    params.emplace_back(format_date(*first));
    sql += fmt::format(" AND purchase_date <= ?{} AND (disposed_date IS NULL OR disposed_date >= ?{})",
                       params.size() - 1, params.size());
  }
  sql += " ORDER BY purchase_date, description";
  return fetch_assets(pool, sql, params);
}

Result<std::string> create_fixed_asset(storage::Pool& pool, std::string_view company_id, CreateFixedAssetBody body) {
  FixedAsset asset = TRY(checked_new_fixed_asset({
      .company_id = std::string(company_id),
      .description = std::move(body.description),
      .category = std::move(body.category),
      .purchase_date = std::move(body.purchase_date),
      .purchase_price = std::move(body.purchase_price),
      .depreciation_method = body.depreciation_method.value_or(std::string(kLinearMethod)),
      .depreciation_years = body.depreciation_years.value_or(kDefaultDepreciationYears),
      .asset_account_id = std::move(body.asset_account_id),
      .accumulated_depreciation_account_id = std::move(body.accumulated_depreciation_account_id),
      .expense_account_id = std::move(body.expense_account_id),
      .disposed_date = std::move(body.disposed_date),
      .residual_value = body.residual_value.value_or(std::string(kDefaultResidualValue)),
      .notes = std::move(body.notes),
  }));
  asset.id = TRY(crypto::new_uuid_v4());
  auto db = TRY(pool.begin_immediate());
  TRY(require_asset_accounts(db, company_id, asset));
  TRY(db.execute(kInsertAsset, asset_params(asset)));
  TRY(db.commit());
  return asset.id;
}

Result<YearSchedule> year_depreciation_schedule(storage::Pool& pool, std::string_view company_id, std::int32_t year) {
  const auto assets = TRY(load_fixed_assets(pool, company_id));
  const auto built = TRY(build_depreciation_schedule(assets, year));
  YearSchedule shown{.year = year,
                     .company_id = std::string(company_id),
                     .total_depreciation = built.total_depreciation,
                     .total_accumulated = built.total_accumulated,
                     .total_book_value = built.total_book_value,
                     .asset_count = static_cast<std::int64_t>(built.lines.size()),
                     .schedule = {}};
  for (const ScheduleLine& line : built.lines) {
    const FixedAsset& asset = *line.asset;
    const YearDepreciation& d = line.depreciation;
    shown.schedule.push_back({asset.id, asset.description, asset.category, asset.purchase_date,
                              line.inputs.purchase_price, line.inputs.residual_value, asset.depreciation_method,
                              asset.depreciation_years, d.depreciation_this_year, d.accumulated_depreciation,
                              d.book_value_end_of_year, d.months_in_year, d.fully_depreciated});
  }
  return shown;
}

Result<std::vector<FixedAsset>> load_fixed_assets(storage::Pool& pool, std::string_view company_id) {
  return fetch_all_assets(pool, company_id, "purchase_date, description");
}

Result<std::vector<FixedAsset>> load_fixed_assets_by_category(storage::Pool& pool, std::string_view company_id) {
  return fetch_all_assets(pool, company_id, "category, purchase_date, description");
}

Result<bool> insert_fixed_asset_unless_taken(storage::DbTransaction& tx, const FixedAsset& a) {
  // Only the id's conflict is passed over: the table's checks (the method) still refuse.
  static const std::string kInsertUnlessTaken = fmt::format("{} ON CONFLICT (id) DO NOTHING", kInsertAsset);
  return TRY(tx.execute(kInsertUnlessTaken, asset_params(a))) > 0;
}

Result<void> update_fixed_asset(storage::Pool& pool, std::string_view company_id, const UpdateFixedAssetBody& changes) {
  const std::string& id = changes.id;
  auto db = TRY(pool.begin_immediate());
  auto stored = TRY(fetch_assets(db, fmt::format("{} AND id = ?2", kAssetColumns), {company_id, id}));
  if (stored.empty()) return fail(DomainError::not_found("FixedAsset", id));
  const FixedAsset a = TRY(mendavor::annual_report::merged_fixed_asset(std::move(stored.front()), changes));
  TRY(require_asset_accounts(db, company_id, changes));
  TRY(db.execute(kUpdateAsset, {a.description, a.category, a.purchase_date, a.purchase_price, a.depreciation_method,
                                a.depreciation_years, a.asset_account_id, a.accumulated_depreciation_account_id,
                                a.expense_account_id, a.disposed_date, a.residual_value, a.notes, id, company_id}));
  TRY(db.commit());
  return {};
}

Result<bool> delete_fixed_asset(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  return TRY(pool.execute("DELETE FROM fixed_assets WHERE id = ?1 AND company_id = ?2", {id, company_id})) > 0;
}

Result<DepreciationPosting> post_year_depreciation(storage::Pool& pool, std::string_view company_id,
                                                   std::int32_t year) {
  namespace ar = mendavor::annual_report;
  // The write lock first, and everything read through it: a second request for the year waits
  // here and then finds this one's booking.
  auto db = TRY(pool.begin_immediate());
  const ar::DepreciationAccounts accounts{
      .journal_id = storage::get_setting(db, company_id, "memo_journal", "MEMO"),
      .expense_account_id = storage::get_setting(db, company_id, "depreciation_expense_account", "44400"),
      .accumulated_account_id = storage::get_setting(db, company_id, "depreciation_accumulated_account", "00400"),
  };
  auto posted = TRY(db.fetch_optional(
      kPostedDepreciation, {company_id, year, accounts.journal_id, ar::depreciation_booking_description(year) + "%"}));
  if (posted) return DepreciationAlreadyPosted{TRY(posted->int64("id"))};

  const auto assets = TRY(fetch_all_assets(db, company_id, "purchase_date, id"));
  const ledger::DayInPeriod year_end = TRY(ledger::fiscal_year_last_day(db, company_id, year));
  auto made = TRY(ar::build_year_depreciation_booking(company_id, assets, year, accounts, year_end.date,
                                                      year_end.period.period_number));
  if (made.booking.lines.empty()) return NoDepreciation{};
  const Transaction& booking = made.booking;
  const std::int64_t id = TRY(posting::write_keyed(db, booking, posting::Source::Depreciation));
  TRY(db.commit());
  return DepreciationPosted{
      .transaction_id = id, .total = made.total, .asset_count = made.asset_count, .journal_id = accounts.journal_id};
}

}  // namespace mendavor::annual_report::store
