// The statements of the filed-return register.
#include "vat/return_status_store.h"

#include "core/clock.h"
#include "core/value_checks.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::vat {

bool is_return_period_type(std::string_view period_type) {
  return period_type == "month" || period_type == "quarter" || period_type == "year";
}

// Tells whether the number fits the type, not whether the type is known: the caller tests that
// first with is_return_period_type.
Result<void> check_return_period(std::int64_t fiscal_year, std::string_view period_type, std::int64_t period_number) {
  TRY(require_book_year("fiscal_year", fiscal_year));
  // Whatever is neither month nor quarter gets one period, so number 1 would pass under an unknown
  // type too. Quarter 4 is accepted, quarter 5 refused.
  const std::int64_t periods_in_year = period_type == "month" ? 12 : period_type == "quarter" ? 4 : 1;
  return require_in_range("period_number", period_number, 1, periods_in_year);
}

Result<std::vector<FiledReturn>> list_filed_returns(storage::Pool& pool, std::string_view company_id,
                                                    std::int32_t fiscal_year) {
  // The order of the list rests on the spelling of the types: as texts, "month" sorts before
  // "quarter" and "quarter" before "year".
  auto rows =
      TRY(pool.fetch_all("SELECT period_type, period_number, filed_at, filed_by, reference FROM vat_return_status "
                         "WHERE company_id = ?1 AND fiscal_year = ?2 ORDER BY period_type, period_number",
                         {company_id, fiscal_year}));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<FiledReturn> {
    return FiledReturn{TRY(row.text("period_type")), TRY(row.int64("period_number")), TRY(row.text("filed_at")),
                       TRY(row.optional_text("filed_by")), TRY(row.optional_text("reference"))};
  });
}

Result<void> mark_return_filed(storage::Pool& pool, const ReturnPeriod& period,
                               std::optional<std::string_view> filed_by, std::optional<std::string_view> reference) {
  // OR REPLACE deletes the row that has the same unique key and inserts a fresh one, so a filer or
  // reference left out now is not kept from the earlier mark.
  TRY(
      pool.execute("INSERT OR REPLACE INTO vat_return_status "
                   "(company_id, fiscal_year, period_type, period_number, filed_at, filed_by, reference) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                   {period.company_id, period.fiscal_year, period.period_type, period.period_number,
                    clock::to_sql_datetime(clock::now()), filed_by, reference}));
  return {};
}

// The type is part of the condition, so withdrawing quarter 1 leaves the mark of month 1 alone.
Result<bool> unmark_return_filed(storage::Pool& pool, const ReturnPeriod& period) {
  const std::int64_t removed =
      TRY(pool.execute("DELETE FROM vat_return_status "
                       "WHERE company_id = ?1 AND fiscal_year = ?2 AND period_type = ?3 AND period_number = ?4",
                       {period.company_id, period.fiscal_year, period.period_type, period.period_number}));
  // No row removed is a normal outcome: withdrawing the same mark twice gives true, then false.
  return removed > 0;
}

}  // namespace mendavor::vat
