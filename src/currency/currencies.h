// The shared currencies table: every company offers the same list of currencies, each with its
// display name, symbol, decimals and whether it is active. Codes are stored upper-cased;
// "EUR" is the base of the system and is never deleted, nor is a code that bookings or a company's
// base currency use. Thread-safe (the pool is); each call runs at most one writing statement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
class DbTransaction;
}  // namespace mendavor::storage

namespace mendavor::currency {

struct Currency {
  std::string code;
  std::string name;
  std::string symbol;
  std::int32_t decimals = 2;
  bool active = true;
};

// The base of the system: offered whether or not its row is stored, and never deleted.
inline constexpr std::string_view kSystemBaseCurrency = "EUR";

inline constexpr std::string_view kInvalidCodeKey = "error.currency.invalid_code";
inline constexpr std::string_view kCannotDeleteBaseKey = "error.currency.cannot_delete_base";

// ?1 code, ?2 name: an inactive currency (symbol the code, 2 decimals) unless the code is stored.
inline constexpr std::string_view kCurrencyAddSql =
    "INSERT OR IGNORE INTO currencies (code, name, symbol, decimals, active) VALUES (?1, ?2, ?1, 2, 0)";

// Every row, active or not, by code (byte order). Failure: Storage.
Result<std::vector<Currency>> list_currencies(storage::Pool& pool);

// `code` without Unicode white space at both ends, upper-cased by the full Unicode rules, when that
// is exactly three bytes (any three: "€" passes). Failure: Validation "error.currency.invalid_code".
Result<std::string> normalize_currency_code(std::string_view code);

// Passes when `code` is exactly (byte for byte) the code of a stored currency, active or not, or
// kSystemBaseCurrency; read inside the caller's write transaction, for a write that stores the
// code. Failure: NotFound ("Currency", the code), Storage.
Result<void> require_currency(storage::DbTransaction& db, std::string_view code);

// Inserts or replaces the whole row of `currency.code` (already normalized). Failure: Storage.
Result<void> save_currency(storage::Pool& pool, const Currency& currency);

// Sets `active` on the row whose code is exactly `code`. Failure: NotFound ("Currency", code) when
// no row has it; Storage.
Result<void> set_currency_active(storage::Pool& pool, std::string_view code, bool active);

// Deletes the row whose code is exactly `code` (none: no error), in one transaction. Failure,
// nothing deleted: Validation "error.currency.cannot_delete_base" for exactly "EUR"; Conflict
// "error.currency.in_use|id={code}&used_by=transactions,settings" (the kinds found) while bookings
// of any company are stored in the currency or a company's `base_currency` setting names it;
// NotFound ("Currency", code) when no row has exactly the code; Storage.
// The exchange rates of the code stay: they are market history and serve again if it comes back.
Result<void> delete_currency(storage::Pool& pool, std::string_view code);

}  // namespace mendavor::currency
