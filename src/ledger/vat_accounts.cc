// The VAT account of a rate: one statement over the company's VAT codes and their dated rates.
#include "ledger/vat_accounts.h"

#include <string>

#include "storage/pool.h"

namespace mendavor::ledger {
namespace {

// ?1 company, ?2 the day (ISO text), ?3 the rate as a real number. Rates are stored as text and
// compared as numbers, so "21", "21.0" and "21.00" are one rate.
constexpr std::string_view kCodesOfRate =
    " FROM vat_codes c LEFT JOIN vat_rate_periods p "
    "ON p.company_id = c.company_id AND p.vat_code_id = c.id AND date(p.valid_from) <= date(?2) "
    "AND date(COALESCE(p.valid_to, '9999-12-31')) >= date(?2) "
    "WHERE c.company_id = ?1 AND (CAST(p.rate AS REAL) = ?3 OR CAST(c.rate AS REAL) = ?3)";

// The column is one of two fixed names, never text from a request.
std::string account_sql(std::string_view column) {
  return std::string("SELECT c.")
      .append(column)
      .append(" AS account")
      .append(kCodesOfRate)
      .append(" AND c.")
      .append(column)
      .append(" IS NOT NULL ORDER BY c.id LIMIT 1");
}

}  // namespace

Result<std::optional<std::string>> find_vat_account(storage::Pool& pool, std::string_view company_id, VatSide side,
                                                    const Decimal& rate, std::string_view date) {
  static const std::string kClaimSql = account_sql("to_claim_account_id");
  static const std::string kPaySql = account_sql("to_pay_account_id");
  auto row =
      TRY(pool.fetch_optional(side == VatSide::Claim ? kClaimSql : kPaySql, {company_id, date, rate.to_double()}));
  if (!row) return std::optional<std::string>{};
  return row->lenient_text("account");
}

Result<std::optional<std::string>> find_vat_code_of_rate(storage::Pool& pool, std::string_view company_id,
                                                         const Decimal& rate, std::string_view date) {
  static const std::string kCodeSql =
      std::string("SELECT c.id AS code").append(kCodesOfRate).append(" ORDER BY c.id LIMIT 1");
  auto row = TRY(pool.fetch_optional(kCodeSql, {company_id, date, rate.to_double()}));
  if (!row) return std::optional<std::string>{};
  return row->lenient_text("code");
}

}  // namespace mendavor::ledger
