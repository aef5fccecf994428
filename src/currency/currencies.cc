// The statements of the shared currencies table and the rule for its codes.
#include "currency/currencies.h"

#include "core/text_case.h"
#include "core/validation.h"
#include "storage/pool.h"
#include "storage/reference_guard.h"
#include "storage/row_decoders.h"

namespace mendavor::currency {
namespace {

constexpr std::string_view kListSql = "SELECT code, name, symbol, decimals, active FROM currencies ORDER BY code";
constexpr std::string_view kReplaceSql =
    "INSERT OR REPLACE INTO currencies (code, name, symbol, decimals, active) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr std::string_view kToggleSql = "UPDATE currencies SET active = ?2 WHERE code = ?1";
constexpr std::string_view kDeleteSql = "DELETE FROM currencies WHERE code = ?1";

constexpr std::size_t kCodeBytes = 3;

// What names a currency, in any company (the table is shared): ?1 the code. A booking stored in
// it, or a company (or the installation's defaults, company "default") keeping its books in it.
// Companies are few; their settings are reached by key from each.
constexpr storage::Referrer kCurrencyReferrers[] = {
    {"transactions", "bookings of the companies",
     "SELECT DISTINCT company_id AS name FROM transactions WHERE currency = ?1 ORDER BY company_id"},
    {"settings", "the base currency of the companies",
     "SELECT c.id AS name FROM companies c CROSS JOIN settings s ON s.company_id = c.id AND s.key = 'base_currency' "
     "WHERE s.value = ?1 ORDER BY c.id"},
};

}  // namespace

Result<std::vector<Currency>> list_currencies(storage::Pool& pool) {
  auto rows = TRY(pool.fetch_all(kListSql));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<Currency> {
    return Currency{TRY(row.text("code")), TRY(row.text("name")), TRY(row.text("symbol")), TRY(row.int32("decimals")),
                    TRY(row.boolean("active"))};
  });
}

Result<std::string> normalize_currency_code(std::string_view code) {
  std::string upper = upper_case_unicode(trim_white_space(code));
  if (upper.size() != kCodeBytes) return fail(DomainError::validation(std::string(kInvalidCodeKey)));
  return upper;
}

Result<void> require_currency(storage::DbTransaction& db, std::string_view code) {
  if (code == kSystemBaseCurrency) return {};
  if (!TRY(db.fetch_optional("SELECT 1 FROM currencies WHERE code = ?1", {code}))) {
    return fail(DomainError::not_found("Currency", std::string(code)));
  }
  return {};
}

Result<void> save_currency(storage::Pool& pool, const Currency& currency) {
  TRY(pool.execute(kReplaceSql, {currency.code, currency.name, currency.symbol, currency.decimals, currency.active}));
  return {};
}

Result<void> set_currency_active(storage::Pool& pool, std::string_view code, bool active) {
  if (TRY(pool.execute(kToggleSql, {code, active})) == 0)
    return fail(DomainError::not_found("Currency", std::string(code)));
  return {};
}

Result<void> delete_currency(storage::Pool& pool, std::string_view code) {
  if (code == kSystemBaseCurrency) return fail(DomainError::validation(std::string(kCannotDeleteBaseKey)));
  // Checked and deleted under one write lock, so no booking can come to use the code in between.
  auto db = TRY(pool.begin_immediate());
  TRY(storage::refuse_while_referred(db, {"currency", "Currency", code}, kCurrencyReferrers, {code}));
  if (TRY(db.execute(kDeleteSql, {code})) == 0) return fail(DomainError::not_found("Currency", std::string(code)));
  return db.commit();
}

}  // namespace mendavor::currency
