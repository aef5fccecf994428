// A year's periods made, or cut anew after the start month changed.
#include "ledger/period_generation.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "ledger/books.h"
#include "ledger/fiscal_calendar.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::ledger {
namespace {

// The bookings a refusal names, at most.
constexpr std::size_t kNamedBookings = 20;

// A stored period and the days the calendar gives it now.
struct Recut {
  FiscalPeriod stored;
  PeriodDays days;
};

Result<std::vector<Recut>> periods_to_recut(storage::DbTransaction& db, std::string_view company_id,
                                            std::int32_t fiscal_year) {
  const unsigned start_month = fiscal_year_start_month(db, company_id);
  auto rows = TRY(db.fetch_all(
      "SELECT * FROM fiscal_periods WHERE company_id = ?1 AND fiscal_year = ?2 AND period_number BETWEEN 1 AND 12 "
      "ORDER BY period_number",
      {company_id, fiscal_year}));
  std::vector<Recut> recuts;
  for (const storage::Row& row : rows) {
    FiscalPeriod stored = TRY(storage::read_fiscal_period_row(row));
    const PeriodDays days = calendar_period_days(start_month, fiscal_year, stored.period_number);
    if (stored.start_date != days.first_day || stored.end_date != days.last_day) {
      recuts.push_back({std::move(stored), days});
    }
  }
  return recuts;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

Result<void> refuse_closed(std::int32_t fiscal_year, const std::vector<Recut>& recuts) {
  std::vector<std::string> closed;
  for (const Recut& recut : recuts) {
    if (recut.stored.status == PeriodStatus::Closed) closed.push_back(std::to_string(recut.stored.period_number));
  }
  if (closed.empty()) return {};
  return fail(DomainError::conflict(
      fmt::format("error.periods.closed|fiscal_year={}&periods={}", fiscal_year, joined(closed)),
      fmt::format("Periods {} of {} are closed: their days cannot be cut anew", joined(closed), fiscal_year)));
}

// The bookings labelled with the year, then those dated in the days the re-cut moves, each search
// an index range that stops after the few a refusal names.
Result<void> refuse_held(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year,
                         const std::vector<Recut>& recuts) {
  Date first = recuts.front().days.first_day;
  Date last = recuts.front().days.last_day;
  for (const Recut& recut : recuts) {
    first = std::min({first, recut.days.first_day, recut.stored.start_date});
    last = std::max({last, recut.days.last_day, recut.stored.end_date});
  }
  const auto limit = static_cast<std::int64_t>(kNamedBookings + 1);
  auto labelled = TRY(db.fetch_all(
      "SELECT id FROM transactions WHERE company_id = ?1 AND fiscal_year = ?2 ORDER BY period_number LIMIT ?3",
      {company_id, fiscal_year, limit}));
  auto dated = TRY(db.fetch_all(
      "SELECT id FROM transactions WHERE company_id = ?1 AND date >= ?2 AND date <= ?3 ORDER BY date LIMIT ?4",
      {company_id, format_date(first), format_date(last), limit}));
  std::vector<std::int64_t> ids;
  for (const auto* rows : {&labelled, &dated}) {
    for (const storage::Row& row : *rows) {
      const std::int64_t id = TRY(row.int64("id"));
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
  }
  if (ids.empty()) return {};
  const bool more = ids.size() > kNamedBookings;
  ids.resize(std::min(ids.size(), kNamedBookings));
  std::vector<std::string> named;
  for (std::int64_t id : ids) named.push_back(std::to_string(id));
  return fail(DomainError::conflict(
      fmt::format("error.periods.in_use|fiscal_year={}&bookings={}&more={}", fiscal_year, joined(named), more),
      fmt::format("The periods of {} no longer follow the fiscal calendar, but bookings hold them ({}{}): they are "
                  "cut anew only while no booking uses them",
                  fiscal_year, joined(named), more ? ", ..." : "")));
}

}  // namespace

Result<PeriodGeneration> generate_fiscal_periods(storage::Pool& pool, std::string_view company_id,
                                                 std::int32_t fiscal_year) {
  auto db = TRY(pool.begin_immediate());
  TRY(ensure_fiscal_periods(db, company_id, fiscal_year));
  const std::vector<Recut> recuts = TRY(periods_to_recut(db, company_id, fiscal_year));
  if (!recuts.empty()) {
    TRY(refuse_closed(fiscal_year, recuts));
    TRY(refuse_held(db, company_id, fiscal_year, recuts));
    for (const Recut& recut : recuts) {
      TRY(db.execute(
          "UPDATE fiscal_periods SET start_date = ?4, end_date = ?5 WHERE company_id = ?1 AND fiscal_year = ?2 "
          "AND period_number = ?3",
          {company_id, fiscal_year, recut.stored.period_number, format_date(recut.days.first_day),
           format_date(recut.days.last_day)}));
    }
  }
  TRY(db.commit());
  return recuts.empty() ? PeriodGeneration::Created : PeriodGeneration::Recut;
}

}  // namespace mendavor::ledger
