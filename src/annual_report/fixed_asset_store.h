// The statements of the fixed-asset register and of the year's depreciation booking. No JSON and
// no HTTP here.
//
// Every function takes the company the caller has already been allowed to act on and filters
// every statement by it; all are thread-safe. A database failure (a company trigger refusing a
// company that does not exist included) is Storage with SQLite's text; a function that writes in
// a transaction leaves nothing behind when it fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "annual_report/fixed_assets.h"
#include "core/decimal.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::annual_report::store {

using mendavor::annual_report::CreateFixedAssetBody;
using mendavor::annual_report::FixedAsset;

// One asset's line of a year's schedule, as the register shows it.
struct DepreciationLine {
  std::string asset_id;
  std::string description;
  std::optional<std::string> category;
  std::string purchase_date;
  Decimal purchase_price;
  Decimal residual_value;
  std::string depreciation_method;
  std::int64_t depreciation_years = 0;
  Decimal depreciation_this_year;
  Decimal accumulated_depreciation;
  Decimal book_value_end_of_year;
  std::int64_t months_in_year = 0;
  bool fully_depreciated = false;
};

struct YearSchedule {
  std::int32_t year = 0;
  std::string company_id;
  Decimal total_depreciation;
  Decimal total_accumulated;
  Decimal total_book_value;
  std::int64_t asset_count = 0;
  std::vector<DepreciationLine> schedule;  // in the register's order
};

// Every asset of the company depreciated for `year` (build_depreciation_schedule over
// load_fixed_assets), writing nothing. Failure: those of both.
Result<YearSchedule> year_depreciation_schedule(storage::Pool& pool, std::string_view company_id, std::int32_t year);

// The register's list filters. `in_use_in`: assets bought on or before 31 December of the year
// and not disposed before 1 January.
struct FixedAssetFilter {
  std::optional<std::string> category;
  std::optional<std::int32_t> in_use_in;
};

// The company's assets by purchase date, then description (byte order).
// Failure: Validation "Invalid year: {year}" for a year without calendar dates; Storage.
Result<std::vector<FixedAsset>> list_fixed_assets(storage::Pool& pool, std::string_view company_id,
                                                  const FixedAssetFilter& filter);

// The reading of the register for depreciation: every asset of the company, whatever its method
// or state, by purchase date and then description (byte order), the order of the year's
// schedule. The annual report's asset movements read the register through this too.
Result<std::vector<FixedAsset>> load_fixed_assets(storage::Pool& pool, std::string_view company_id);

// Every asset of the company by category (none first), then purchase date text, then
// description (byte order): the order of the annual report's asset movements.
Result<std::vector<FixedAsset>> load_fixed_assets_by_category(storage::Pool& pool, std::string_view company_id);

// The new asset of `company_id` under a new id, checked as checked_new_fixed_asset says; the id.
// Its accounts, those it names, are looked up in the transaction that inserts it: NotFound
// "LedgerAccount" for one the company does not have, nothing written.
Result<std::string> create_fixed_asset(storage::Pool& pool, std::string_view company_id, CreateFixedAssetBody body);

// Inserts the asset under its own id inside a transaction the caller holds, unless an asset of
// any company has that id already (then nothing changes). False when the id was taken.
Result<bool> insert_fixed_asset_unless_taken(storage::DbTransaction& tx, const FixedAsset& asset);

// Reads the stored asset `changes.id` and writes it back merged with the fields `changes` carries
// (merged_fixed_asset; its company_id is not read), in one immediate transaction, so that a
// concurrent change is never overwritten with stale values and a concurrent delete is noticed.
// Failure: NotFound("FixedAsset", id) when the company has no such asset (checked before the
// fields); the merge's Validation; NotFound("LedgerAccount") for an account `changes` sets that
// the company does not have; Storage.
Result<void> update_fixed_asset(storage::Pool& pool, std::string_view company_id, const UpdateFixedAssetBody& changes);

// False when the company has no asset with that id. Depreciation bookings made for it stay.
Result<bool> delete_fixed_asset(storage::Pool& pool, std::string_view company_id, std::string_view id);

// The outcomes of booking a year's depreciation.
struct DepreciationAlreadyPosted {
  std::int64_t transaction_id = 0;  // the booking found
};
struct NoDepreciation {};
struct DepreciationPosted {
  std::int64_t transaction_id = 0;
  Decimal total;
  std::int64_t asset_count = 0;
  std::string journal_id;
};
using DepreciationPosting = std::variant<DepreciationAlreadyPosted, NoDepreciation, DepreciationPosted>;

// Books `year`'s depreciation of every asset as one memorial booking (build_year_depreciation_booking)
// in the journal of the setting `memo_journal` ("MEMO"), with the settings
// `depreciation_expense_account` ("44400") and `depreciation_accumulated_account` ("00400") for
// assets without accounts of their own. Everything runs under one write lock: a booking of the
// year in that journal whose description starts with "Afschrijving {year}" (ASCII case ignored)
// means already posted, so two requests at once book once. The booking posts at once: it passes
// no approval rule or posting check. Failure, nothing written: the booking builder's Validation
// (the invalid-date key of a year without 31 December, "Invalid date: {text}" of a stored date);
// PeriodClosed when period 12 of the year, or the period holding 31 December, is closed;
// NotFound("Company"); Storage.
Result<DepreciationPosting> post_year_depreciation(storage::Pool& pool, std::string_view company_id, std::int32_t year);

}  // namespace mendavor::annual_report::store
