// The depreciation rule, the schedule of a year and the year's depreciation booking.
#include "annual_report/fixed_asset_depreciation.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/amounts.h"

namespace mendavor::annual_report {
namespace {

DomainError out_of_range() {
  return DomainError::internal("a depreciation amount leaves the decimal range");
}

Result<Decimal> in_range(std::optional<Decimal> value) {
  if (!value) return fail(out_of_range());
  return *value;
}

YearDepreciation not_depreciated(const Decimal& purchase_price, bool fully_depreciated) {
  return {.book_value_end_of_year = purchase_price, .fully_depreciated = fully_depreciated};
}

// How many of the next `gap` years charge the whole `full_year` without reaching the cap, given
// what is left of the base: min(gap, floor(remaining / full_year)).
// REQUIRES: 0 < full_year <= remaining, gap > 0.
Result<std::int64_t> uncapped_years(const Decimal& remaining, const Decimal& full_year, std::int64_t gap) {
  auto all = full_year.checked_mul(Decimal(gap));
  if (all && *all <= remaining) return gap;
  // Fewer than `gap` years, so the quotient is small; a quotient that does not end may have been
  // rounded up in its last digit, hence the correction by products.
  const Decimal quotient = TRY(in_range(remaining.checked_div(full_year))).trunc_dp(0);
  auto n = static_cast<std::int64_t>(quotient.mantissa());
  auto fits = [&](std::int64_t years) -> Result<bool> {
    return TRY(in_range(full_year.checked_mul(Decimal(years)))) <= remaining;
  };
  while (n > 1 && !TRY(fits(n))) --n;
  while (n < gap && TRY(fits(n + 1))) ++n;
  return std::clamp<std::int64_t>(n, 1, gap);
}

Decimal decimal_or_zero(std::string_view text) {
  return Decimal::parse(text).value_or(Decimal());
}

}  // namespace

Result<YearDepreciation> compute_linear_depreciation(const Decimal& purchase_price, const Decimal& residual_value,
                                                     const Date& purchase_date,
                                                     const std::optional<Date>& disposal_date,
                                                     std::string_view depreciation_method,
                                                     std::int64_t depreciation_years, std::int32_t year) {
  const std::int64_t purchase_year = static_cast<int>(purchase_date.year());
  if (depreciation_method != kLinearMethod || depreciation_years < 1 || year < purchase_year) {
    return not_depreciated(purchase_price, false);
  }
  const Decimal base = TRY(in_range(purchase_price.checked_sub(residual_value)));
  if (!base.is_positive()) return not_depreciated(purchase_price, true);
  const Decimal annual = TRY(in_range(base.checked_div(Decimal(depreciation_years)))).round_dp(2);
  const Decimal monthly = TRY(in_range(annual.checked_div(Decimal(12)))).round_dp(4);
  // The charge of a whole year before the cap: every year strictly between the purchase year and
  // the disposal year has twelve months.
  const Decimal full_year = TRY(in_range(monthly.checked_mul(Decimal(12)))).round_dp(2);

  std::optional<std::int64_t> disposal_year;
  if (disposal_date) disposal_year = static_cast<int>(disposal_date->year());
  const std::int64_t last_year = disposal_year && *disposal_year < year ? *disposal_year : year;

  Decimal accumulated;
  YearDepreciation result;
  for (std::int64_t y = purchase_year; y <= last_year; ++y) {
    const unsigned start = y == purchase_year ? static_cast<unsigned>(purchase_date.month()) : 1;
    const unsigned end = y == disposal_year ? static_cast<unsigned>(disposal_date->month()) : 12;
    if (end < start) continue;
    const std::int64_t months = end - start + 1;
    const Decimal amount = TRY(in_range(monthly.checked_mul(Decimal(months)))).round_dp(2);
    const Decimal remaining = TRY(in_range(base.checked_sub(accumulated)));
    const Decimal charge = amount > remaining ? remaining : amount;
    const Decimal before = accumulated;
    accumulated = TRY(in_range(accumulated.checked_add(charge)));
    if (y == year) {
      result.depreciation_this_year = charge;
      result.months_in_year = months;
    }

    // The years strictly between this one and the last are whole years that nobody asked for.
    // Walking them one by one would cost billions of steps for a far year, so runs of equal
    // years are taken at once; the amounts, scales included, come out as the walk gives them.
    const std::int64_t gap = last_year - 1 - y;
    if (gap <= 0) continue;
    if (start == 1 && end == 12 && charge.is_zero() && accumulated == before && accumulated.scale() == before.scale()) {
      y = last_year - 1;  // nothing changes any more: every later whole year repeats this one
      continue;
    }
    const Decimal left = TRY(in_range(base.checked_sub(accumulated)));
    if (full_year.is_positive() && full_year <= left) {
      const std::int64_t n = TRY(uncapped_years(left, full_year, gap));
      accumulated = TRY(in_range(accumulated.checked_add(TRY(in_range(full_year.checked_mul(Decimal(n)))))));
      y += n;
    }
  }
  result.accumulated_depreciation = accumulated;
  result.book_value_end_of_year = TRY(in_range(purchase_price.checked_sub(accumulated)));
  result.fully_depreciated = accumulated >= base;
  return result;
}

Result<DepreciationInputs> depreciation_inputs(const FixedAsset& asset) {
  DepreciationInputs inputs;
  inputs.purchase_date = TRY(parse_asset_date(asset.purchase_date));
  if (asset.disposed_date && !asset.disposed_date->empty()) {
    inputs.disposal_date = TRY(parse_asset_date(*asset.disposed_date));
  }
  inputs.purchase_price = decimal_or_zero(asset.purchase_price);
  inputs.residual_value = decimal_or_zero(asset.residual_value);
  return inputs;
}

Result<YearDepreciation> depreciate_fixed_asset(const FixedAsset& asset, const DepreciationInputs& inputs,
                                                std::int32_t year) {
  return compute_linear_depreciation(inputs.purchase_price, inputs.residual_value, inputs.purchase_date,
                                     inputs.disposal_date, asset.depreciation_method, asset.depreciation_years, year);
}

Result<DepreciationSchedule> build_depreciation_schedule(std::span<const FixedAsset> assets, std::int32_t year) {
  DepreciationSchedule schedule;
  schedule.lines.reserve(assets.size());
  for (const FixedAsset& asset : assets) {
    ScheduleLine line{.asset = &asset, .inputs = TRY(depreciation_inputs(asset))};
    line.depreciation = TRY(depreciate_fixed_asset(asset, line.inputs, year));
    const YearDepreciation& d = line.depreciation;
    schedule.total_depreciation = TRY(in_range(schedule.total_depreciation.checked_add(d.depreciation_this_year)));
    schedule.total_accumulated = TRY(in_range(schedule.total_accumulated.checked_add(d.accumulated_depreciation)));
    schedule.total_book_value = TRY(in_range(schedule.total_book_value.checked_add(d.book_value_end_of_year)));
    schedule.lines.push_back(std::move(line));
  }
  return schedule;
}

std::string depreciation_booking_description(std::int32_t year) {
  return fmt::format("Afschrijving {}", year);
}

Result<YearDepreciationBooking> build_year_depreciation_booking(std::string_view company_id,
                                                                std::span<const FixedAsset> assets, std::int32_t year,
                                                                const DepreciationAccounts& accounts,
                                                                const Date& year_end, std::uint8_t period) {
  TRY(date_from_ymd(year, 12, 31));
  const Date& day = year_end;
  YearDepreciationBooking result{.booking = {.company_id = std::string(company_id),
                                             .journal_id = accounts.journal_id,
                                             .description = depreciation_booking_description(year),
                                             .period_number = period,
                                             .fiscal_year = year,
                                             .date = day}};
  for (const FixedAsset& asset : assets) {
    const DepreciationInputs inputs = TRY(depreciation_inputs(asset));
    const Decimal charge = TRY(depreciate_fixed_asset(asset, inputs, year)).depreciation_this_year;
    if (!charge.is_positive()) continue;
    const std::string description = fmt::format("{} ({})", asset.description, asset.id);
    const auto line_nr = static_cast<std::int64_t>(result.booking.lines.size()) + 1;
    result.booking.lines.push_back({.line_nr = line_nr,
                                    .account_id = asset.expense_account_id.value_or(accounts.expense_account_id),
                                    .effective_date = day,
                                    .description = description,
                                    .amount = charge,
                                    .debit_credit = DebitCredit::Debit});
    result.booking.lines.push_back(
        {.line_nr = line_nr + 1,
         .account_id = asset.accumulated_depreciation_account_id.value_or(accounts.accumulated_account_id),
         .effective_date = day,
         .description = description,
         .amount = charge,
         .debit_credit = DebitCredit::Credit});
    result.total = TRY(in_range(result.total.checked_add(charge)));
    ++result.asset_count;
  }
  return result;
}

}  // namespace mendavor::annual_report
