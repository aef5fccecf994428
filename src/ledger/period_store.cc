// The fiscal period store and the creation of a year's twelve periods.
#include <fmt/format.h>

#include "ledger/books.h"
#include "ledger/fiscal_calendar.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::ledger {
namespace {

template <class Db>
Result<void> insert_missing_periods(Db& db, std::string_view company_id, std::int32_t fiscal_year) {
  // The calendar cannot place periods of years it does not represent.
  if (fiscal_year < -kFarthestCalendarYear || fiscal_year > kFarthestCalendarYear) {
    return fail(DomainError::validation(fmt::format("Fiscal year {} is out of range", fiscal_year)));
  }
  const unsigned start_month = fiscal_year_start_month(db, company_id);
  for (unsigned p = 1; p <= 12; ++p) {
    const PeriodDays days = calendar_period_days(start_month, fiscal_year, p);
    TRY(db.execute(
        "INSERT OR IGNORE INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, "
        "end_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {company_id, fiscal_year, p, fmt::format("Periode {}", p), format_date(days.first_day),
         format_date(days.last_day)}));
  }
  return {};
}

}  // namespace

Result<bool> Books::close_fiscal_period(std::string_view company_id, std::int32_t fiscal_year,
                                        std::uint8_t period_number) const {
  // SQLite counts every row the update matched, also one that was closed already.
  auto matched = TRY(pool().execute(
      "UPDATE fiscal_periods SET status = 'Closed' WHERE company_id = ?1 AND fiscal_year = ?2 AND period_number = ?3",
      {company_id, fiscal_year, period_number}));
  return matched > 0;
}

Result<std::vector<FiscalPeriod>> Books::list_fiscal_periods(std::string_view company_id,
                                                             std::int32_t fiscal_year) const {
  auto rows = TRY(
      pool().fetch_all("SELECT * FROM fiscal_periods WHERE company_id = ?1 AND fiscal_year = ?2 ORDER BY period_number",
                       {company_id, fiscal_year}));
  return storage::decode_rows(rows, storage::read_fiscal_period_row);
}

Result<void> ensure_fiscal_periods(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year) {
  // One commit for the twelve, so a refused insert leaves no part of the year behind.
  auto db = TRY(pool.begin_immediate());
  TRY(insert_missing_periods(db, company_id, fiscal_year));
  return db.commit();
}

Result<void> ensure_fiscal_periods(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year) {
  return insert_missing_periods(db, company_id, fiscal_year);
}

namespace {

template <class Db>
Result<FiscalYearSpan> read_fiscal_year_span(Db& db, std::string_view company_id, std::int32_t fiscal_year) {
  auto row =
      TRY(db.fetch_one("SELECT MIN(start_date) AS first_day, MAX(end_date) AS last_day FROM fiscal_periods "
                       "WHERE company_id = ?1 AND fiscal_year = ?2",
                       {company_id, fiscal_year}));
  const unsigned start_month = fiscal_year_start_month(db, company_id);
  FiscalYearSpan span{calendar_period_days(start_month, fiscal_year, 1).first_day,
                      calendar_period_days(start_month, fiscal_year, 12).last_day};
  // Periods of their own (a thirteenth, a shifted year) widen it; a year with only some of its
  // periods stored keeps its months.
  if (auto first = parse_date(row.lenient_text("first_day").value_or("")))
    span.first_day = std::min(span.first_day, *first);
  if (auto last = parse_date(row.lenient_text("last_day").value_or(""))) span.last_day = std::max(span.last_day, *last);
  return span;
}

}  // namespace

Result<FiscalYearSpan> fiscal_year_span(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year) {
  return read_fiscal_year_span(pool, company_id, fiscal_year);
}

Result<FiscalYearSpan> fiscal_year_span(storage::DbTransaction& db, std::string_view company_id,
                                        std::int32_t fiscal_year) {
  return read_fiscal_year_span(db, company_id, fiscal_year);
}

}  // namespace mendavor::ledger
