// The statements of the dated VAT rates.
#include "vat/vat_rate_store.h"

#include "core/value_checks.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::vat {
namespace {

// Shared by both SELECTs of this file. read_rate_period fetches its values by these names, so a
// column it reads has to be listed here.
constexpr std::string_view kColumns = "id, company_id, vat_code_id, rate, valid_from, valid_to, description";

Result<StoredRatePeriod> read_rate_period(const storage::Row& row) {
  return StoredRatePeriod{TRY(row.int64("id")),
                          TRY(row.text("company_id")),
                          TRY(row.text("vat_code_id")),
                          TRY(row.text("rate")),
                          TRY(row.text("valid_from")),
                          TRY(row.optional_text("valid_to")),
                          TRY(row.optional_text("description"))};
}

}  // namespace

Result<std::vector<StoredRatePeriod>> list_rate_periods(storage::Pool& pool, std::string_view company_id,
                                                        std::optional<std::string_view> vat_code_id) {
  // One statement serves both uses: ?2 is a flag that says whether a code was given. At 0 the
  // condition holds for all codes and ?3 has no effect; a given empty text sets the flag to 1 and
  // is compared like any other code.
  auto rows = TRY(pool.fetch_all(std::string("SELECT ") + std::string(kColumns) +
                                     " FROM vat_rate_periods WHERE company_id = ?1 AND (?2 = 0 OR vat_code_id = ?3) "
                                     "ORDER BY vat_code_id, valid_from DESC",
                                 {company_id, vat_code_id.has_value(), vat_code_id.value_or("")}));
  return storage::decode_rows(rows, read_rate_period);
}

// The first check that fails decides the error: the rate, then the start, then the end, then their
// order.
Result<void> check_rate_period(const NewRatePeriod& period) {
  TRY(require_percentage("rate", period.rate));
  TRY(require_book_date("valid_from", period.valid_from));
  if (!period.valid_to) return {};
  TRY(require_book_date("valid_to", *period.valid_to));
  // An end equal to the start passes: it makes a period of one day, since find_rate_in_force
  // counts both ends as covered.
  return require_not_before("valid_to", *period.valid_to, "valid_from", period.valid_from);
}

Result<void> insert_rate_period(storage::Pool& pool, const NewRatePeriod& period) {
  TRY(check_rate_period(period));
  // Stays empty for an open-ended period, which find_rate_in_force recognises by a NULL valid_to.
  std::optional<std::string> valid_to;
  if (period.valid_to) valid_to = format_date(*period.valid_to);
  // Dates go in as format_date writes them, because the look-up and the sorting compare them as
  // texts.
  TRY(
      pool.execute("INSERT INTO vat_rate_periods (company_id, vat_code_id, rate, valid_from, valid_to, description) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                   {period.company_id, period.vat_code_id, period.rate, format_date(period.valid_from), valid_to,
                    period.description}));
  return {};
}

Result<void> delete_rate_period(storage::Pool& pool, std::string_view company_id, std::int64_t id) {
  // With the company in the condition, the id of another company's period deletes nothing and is
  // reported like an id that does not exist.
  if (TRY(pool.execute("DELETE FROM vat_rate_periods WHERE id = ?1 AND company_id = ?2", {id, company_id})) == 0) {
    return fail(DomainError::not_found("VatRatePeriod", std::to_string(id)));
  }
  return {};
}

Result<std::optional<StoredRatePeriod>> find_rate_in_force(storage::Pool& pool, std::string_view company_id,
                                                           std::string_view vat_code_id, std::string_view date) {
  // With one period open-ended from 2024-01-01 and another from 2024-07-01 to 2024-12-31, both
  // cover 2024-08-15 and the second wins by its later start; on 2025-01-01 only the first is left.
  auto row = TRY(pool.fetch_optional(std::string("SELECT ") + std::string(kColumns) +
                                         " FROM vat_rate_periods WHERE company_id = ?1 AND vat_code_id = ?2 "
                                         "AND valid_from <= ?3 AND (valid_to IS NULL OR valid_to >= ?3) "
                                         "ORDER BY valid_from DESC LIMIT 1",
                                     {company_id, vat_code_id, date}));
  // A success without a value, not an error: rate_on_day then goes on to the code's own rate.
  if (!row) return std::optional<StoredRatePeriod>{};
  return TRY(read_rate_period(*row));
}

}  // namespace mendavor::vat
