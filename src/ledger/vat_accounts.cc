// The VAT account of a rate: one statement over the company's VAT codes and their dated rates.
#include "ledger/vat_accounts.h"

#include "storage/pool.h"

namespace mendavor::ledger {
namespace {

// ?1 company, ?2 the day (ISO text), ?3 the rate as a real number. Rates are stored as text and
// compared as numbers, so "21", "21.0" and "21.00" are one rate. The column is one of two fixed
// names, never text from a request.
constexpr std::string_view kClaimSql =
    "SELECT c.to_claim_account_id AS account FROM vat_codes c LEFT JOIN vat_rate_periods p "
    "ON p.company_id = c.company_id AND p.vat_code_id = c.id AND date(p.valid_from) <= date(?2) "
    "AND date(COALESCE(p.valid_to, '9999-12-31')) >= date(?2) "
    "WHERE c.company_id = ?1 AND (CAST(p.rate AS REAL) = ?3 OR CAST(c.rate AS REAL) = ?3) "
    "AND c.to_claim_account_id IS NOT NULL ORDER BY c.id LIMIT 1";
constexpr std::string_view kPaySql =
    "SELECT c.to_pay_account_id AS account FROM vat_codes c LEFT JOIN vat_rate_periods p "
    "ON p.company_id = c.company_id AND p.vat_code_id = c.id AND date(p.valid_from) <= date(?2) "
    "AND date(COALESCE(p.valid_to, '9999-12-31')) >= date(?2) "
    "WHERE c.company_id = ?1 AND (CAST(p.rate AS REAL) = ?3 OR CAST(c.rate AS REAL) = ?3) "
    "AND c.to_pay_account_id IS NOT NULL ORDER BY c.id LIMIT 1";

}  // namespace

Result<std::optional<std::string>> find_vat_account(storage::Pool& pool, std::string_view company_id, VatSide side,
                                                    const Decimal& rate, std::string_view date) {
  auto row =
      TRY(pool.fetch_optional(side == VatSide::Claim ? kClaimSql : kPaySql, {company_id, date, rate.to_double()}));
  if (!row) return std::optional<std::string>{};
  return row->lenient_text("account");
}

}  // namespace mendavor::ledger
