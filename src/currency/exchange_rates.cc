// The statements of the shared exchange-rate table.
#include "currency/exchange_rates.h"

#include "currency/currencies.h"
#include "currency/rate_rule.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::currency {
namespace {

// ?1 1 when a source currency is asked for, ?2 that currency.
constexpr std::string_view kListSql =
    "SELECT id, from_currency, to_currency, rate, date FROM exchange_rates "
    "WHERE (?1 = 0 OR from_currency = ?2) ORDER BY date DESC, from_currency ASC LIMIT 100";

constexpr std::string_view kNewestSql =
    "SELECT rate FROM exchange_rates WHERE from_currency = ?1 AND to_currency = ?2 AND date <= ?3 "
    "ORDER BY date DESC LIMIT 1";

template <class Db>
Result<std::optional<std::string>> newest_rate_on(Db& db, std::string_view from, std::string_view to,
                                                  std::string_view day) {
  auto row = TRY(db.fetch_optional(kNewestSql, {from, to, day}));
  if (!row) return std::optional<std::string>();
  return std::optional<std::string>(row->lenient_text("rate").value_or(""));
}

}  // namespace

Result<std::vector<ExchangeRateRow>> list_exchange_rates(storage::Pool& pool, std::optional<std::string_view> from) {
  auto rows = TRY(pool.fetch_all(kListSql, {from ? 1 : 0, from.value_or("")}));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<ExchangeRateRow> {
    return ExchangeRateRow{TRY(row.int64("id")), TRY(row.text("from_currency")), TRY(row.text("to_currency")),
                           TRY(row.text("rate")), TRY(row.text("date"))};
  });
}

Result<void> save_exchange_rate(storage::Pool& pool, std::string_view from, std::string_view to, std::string_view rate,
                                std::string_view date) {
  if (auto fault = exchange_rate_fault(rate, date)) return fail(DomainError::validation(std::string(*fault)));
  // A rate is found by its codes exactly as stored: one for a code that is no currency would never
  // be read, and hides the typing error.
  auto db = TRY(pool.begin_immediate());
  TRY(require_currency(db, from));
  TRY(require_currency(db, to));
  TRY(db.execute(kRateReplaceSql, {from, to, rate, date}));
  return db.commit();
}

Result<std::optional<std::string>> newest_rate_text(storage::Pool& pool, std::string_view from, std::string_view to,
                                                    std::string_view day) {
  return newest_rate_on(pool, from, to, day);
}

Result<std::optional<std::string>> newest_rate_text(storage::DbTransaction& db, std::string_view from,
                                                    std::string_view to, std::string_view day) {
  return newest_rate_on(db, from, to, day);
}

}  // namespace mendavor::currency
