// Straight-line depreciation of the fixed-asset register: the one depreciation rule, the reading
// of a stored asset for it, a year's schedule over the register and the year's depreciation
// booking. Everything here is computed in memory from what the caller read; nothing is read or
// written.
//
// Amounts keep the scales exact decimal arithmetic gives them (a sum carries the larger scale, a
// product the sum of the scales, a quotient the fewest digits that hold it); the rule rounds half
// to even at the points it names, never padding, so 12000.00 depreciates by "1800.00" and 6000
// by "1200", and a year that charges nothing reports "0".
//
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "annual_report/fixed_assets.h"
#include "core/dates.h"
#include "core/decimal.h"
#include "core/records.h"
#include "core/result.h"

namespace mendavor::annual_report {

// What the rule gives for one asset and one calendar year.
struct YearDepreciation {
  Decimal depreciation_this_year;
  Decimal accumulated_depreciation;  // up to the year, or up to the disposal year when earlier
  Decimal book_value_end_of_year;    // purchase price minus accumulated
  std::int64_t months_in_year = 0;   // 0 when the year is not depreciated
  bool fully_depreciated = false;

  friend bool operator==(const YearDepreciation&, const YearDepreciation&) = default;
};

// Straight-line depreciation counted in calendar months, the purchase month and the disposal month
// both whole: annual = (price - residual) / years rounded to 2 decimals, monthly = annual / 12
// rounded to 4, each year's charge monthly x months rounded to 2 and capped at what is left of the
// base, walked from the purchase year. Only the method "linear" (byte for byte) with at least one
// year is depreciated, and a year before the purchase year is not: 0, 0, the price, 0 months, not
// fully depreciated. A base of zero or less charges nothing and counts as fully depreciated.
// A year after the disposal year keeps the disposal year's accumulated amount and book value, with
// 0 and 0 months. The cost does not depend on how far `year` lies from the purchase: runs of years
// that charge the same are taken at once.
// Failure: Internal only when an amount leaves the decimal range (a price or residual near 7.9e28).
Result<YearDepreciation> compute_linear_depreciation(const Decimal& purchase_price, const Decimal& residual_value,
                                                     const Date& purchase_date,
                                                     const std::optional<Date>& disposal_date,
                                                     std::string_view depreciation_method,
                                                     std::int64_t depreciation_years, std::int32_t year);

// A stored asset read for the rule: the dates parsed (an empty disposal date is none), the amounts
// parsed as decimals, a text that does not parse counting as 0.
struct DepreciationInputs {
  Decimal purchase_price;
  Decimal residual_value;
  Date purchase_date{};
  std::optional<Date> disposal_date;
};

// Failure: Validation "Invalid date: {stored text}" for a purchase date, or a non-empty disposal
// date, that is not a %Y-%m-%d date.
Result<DepreciationInputs> depreciation_inputs(const FixedAsset& asset);

// The rule applied to a stored asset: depreciation_inputs, then compute_linear_depreciation with
// its method and years. The failures of both.
Result<YearDepreciation> depreciate_fixed_asset(const FixedAsset& asset, const DepreciationInputs& inputs,
                                                std::int32_t year);

// One asset's line of a year's schedule.
struct ScheduleLine {
  const FixedAsset* asset = nullptr;  // points into the caller's span
  DepreciationInputs inputs;
  YearDepreciation depreciation;
};

struct DepreciationSchedule {
  std::vector<ScheduleLine> lines;  // one per asset, in the caller's order
  Decimal total_depreciation;       // each total starts at 0 without decimals
  Decimal total_accumulated;
  Decimal total_book_value;
};

// Every asset depreciated for `year`, whatever its method or state, with the three totals. The
// first asset with an unreadable date fails the whole schedule (depreciation_inputs); Internal
// when a total leaves the decimal range. The lines point into `assets`, which must outlive them.
Result<DepreciationSchedule> build_depreciation_schedule(std::span<const FixedAsset> assets, std::int32_t year);

// Where the year's depreciation is booked: the journal, and the accounts of an asset that names
// no expense or accumulated-depreciation account of its own.
struct DepreciationAccounts {
  std::string journal_id;
  std::string expense_account_id;
  std::string accumulated_account_id;
};

// The booking description of `year`'s depreciation: "Afschrijving {year}".
std::string depreciation_booking_description(std::int32_t year);

struct YearDepreciationBooking {
  Transaction booking;  // no lines when no asset has a charge in the year
  Decimal total;        // the sum of the charges, from 0 without decimals
  std::int64_t asset_count = 0;
};

// The memorial booking of `year`'s depreciation: dated `year_end` (the last day of the company's
// fiscal year, 31 December for a year from January) in `period` (the period holding it), in the
// accounts' journal, two lines (debit the expense account, credit the accumulated-depreciation
// account, both described "{description} ({id})") per asset with a positive charge, in the order
// of `assets`, never summed per account. An asset's own account is used whenever it has one.
// Failure (Validation), nothing booked: "error.invalid_date|year={year}&month=12&day=31" when the
// year has no 31 December (checked first), then "Invalid date: {stored text}" for the first asset
// whose dates do not read; Internal when the total leaves the decimal range.
Result<YearDepreciationBooking> build_year_depreciation_booking(std::string_view company_id,
                                                                std::span<const FixedAsset> assets, std::int32_t year,
                                                                const DepreciationAccounts& accounts,
                                                                const Date& year_end, std::uint8_t period);

}  // namespace mendavor::annual_report
