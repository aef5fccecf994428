// The shared exchange-rate table: the list of stored rates, a rate typed in by hand, and the
// newest rate of one pair on or before a day. Every company reads the same rows; a row says that
// one unit of `from_currency` is worth `rate` units of `to_currency` from `date` on.
// Thread-safe (the pool is); each call is one statement (a rate typed in with the look-ups of its
// two currencies).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
class DbTransaction;
}  // namespace mendavor::storage

namespace mendavor::currency {

struct ExchangeRateRow {
  std::int64_t id = 0;
  std::string from_currency;
  std::string to_currency;
  std::string rate;  // the stored text
  std::string date;  // the stored text
};

// ?1 from_currency, ?2 to_currency, ?3 rate, ?4 date: a new row, replacing the one of the same pair
// and date (which so gets a new id).
inline constexpr std::string_view kRateReplaceSql =
    "INSERT OR REPLACE INTO exchange_rates (from_currency, to_currency, rate, date) VALUES (?1, ?2, ?3, ?4)";

// At most 100 rows, newest `date` first, then by `from_currency`; only rows whose `from_currency`
// is exactly `from` when given. Failure: Storage.
Result<std::vector<ExchangeRateRow>> list_exchange_rates(storage::Pool& pool, std::optional<std::string_view> from);

// Stores one rate, replacing the row of the same pair and date (the new row gets a new id).
// Failure, nothing stored: Validation "error.currency.invalid_rate" when `rate` is no positive
// decimal, "error.currency.invalid_date" when `date` is no ISO date (rate_rule.h); NotFound
// ("Currency", the code) when `from`, then `to`, is neither a stored currency nor the system's
// base (require_currency); Storage.
Result<void> save_exchange_rate(storage::Pool& pool, std::string_view from, std::string_view to, std::string_view rate,
                                std::string_view date);

// The `rate` text of the newest row from `from` to `to` whose date text is not above `day` (a text
// comparison); nothing without one, "" when the stored rate is no text. Failure: Storage.
// The same inside a transaction the caller holds.
Result<std::optional<std::string>> newest_rate_text(storage::Pool& pool, std::string_view from, std::string_view to,
                                                    std::string_view day);
Result<std::optional<std::string>> newest_rate_text(storage::DbTransaction& db, std::string_view from,
                                                    std::string_view to, std::string_view day);

}  // namespace mendavor::currency
