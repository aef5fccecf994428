// The settings lookup: a company's own row, else company "default"'s, else the caller's default;
// the list of a company's settings with the same fallback, and the saves of one row.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::storage {

struct SettingItem {
  std::string key;
  std::string value;
  std::optional<std::string> description;
};

// Never fails: a failed statement counts as no row. Values come back exactly as stored (an empty
// text is a value). For company "default" itself only one statement runs. Both statements run on
// one borrowed connection: under load every borrow waits its turn behind the other requests'.
// Thread-safe.
std::string get_setting(Pool& pool, std::string_view company_id, std::string_view key, std::string_view fallback);
// The same on a connection the caller has borrowed, for a caller that reads several settings.
std::string get_setting(Lease& lease, std::string_view company_id, std::string_view key, std::string_view fallback);
// The same inside a database transaction the caller holds, so that a change made under one write
// lock reads its settings on its own connection (and an in-memory pool's one connection is not
// asked for twice).
std::string get_setting(DbTransaction& db, std::string_view company_id, std::string_view key,
                        std::string_view fallback);

// The company's own row only, never company "default"'s: for values that describe one company
// (such as the outcome of its balance check), where another company's row would mislead. As
// get_setting, a failed statement counts as no row. Thread-safe.
std::string get_own_setting(Pool& pool, std::string_view company_id, std::string_view key, std::string_view fallback);

// Every key that `company_id` or `default` has, once, ordered by key bytes: the company's value
// when it has the row, else `default`'s; the company's description when not NULL, else
// `default`'s. For `default` itself, its own rows. Failure: Storage with the database's text.
Result<std::vector<SettingItem>> list_company_settings(Pool& pool, std::string_view company_id);

// Writes the row (company, key) whole: a save without `description` leaves the row without one.
// Failure: Storage with the database's text; nothing is written then.
Result<void> save_setting_row(Pool& pool, std::string_view company_id, std::string_view key, std::string_view value,
                              const std::optional<std::string>& description);

// Sets the value of (company, key) and keeps the row's description; a new row gets
// `new_row_description`. For values the server records itself (last send times, check outcomes),
// whose rows an administrator may have described. Failure: Storage; nothing is written then.
Result<void> save_setting_value(Pool& pool, std::string_view company_id, std::string_view key, std::string_view value,
                                std::string_view new_row_description);
// The same inside the caller's write transaction.
Result<void> save_setting_value(DbTransaction& db, std::string_view company_id, std::string_view key,
                                std::string_view value, std::string_view new_row_description);

// Writes the row only when (company, key) has none, inside the caller's transaction: the start-up
// seed of defaults, which never overwrites a saved value. Failure: Storage.
Result<void> add_missing_setting(DbTransaction& db, std::string_view company_id, std::string_view key,
                                 std::string_view value, std::string_view description);

}  // namespace mendavor::storage
