// The settings lookup: a company's own row, else company "default"'s, else the caller's default.
#pragma once

#include <string>
#include <string_view>

#include "storage/pool.h"

namespace mendavor::storage {

// Never fails: a failed statement counts as no row. Values come back exactly as stored (an empty
// text is a value). For company "default" itself only one statement runs. Thread-safe.
std::string get_setting(Pool& pool, std::string_view company_id, std::string_view key,
                        std::string_view fallback);
// The same inside a database transaction the caller holds, so that a change made under one write
// lock reads its settings on its own connection (and an in-memory pool's one connection is not
// asked for twice).
std::string get_setting(DbTransaction& db, std::string_view company_id, std::string_view key,
                        std::string_view fallback);

// The company's own row only, never company "default"'s: for values that describe one company
// (such as the outcome of its balance check), where another company's row would mislead. As
// get_setting, a failed statement counts as no row. Thread-safe.
std::string get_own_setting(Pool& pool, std::string_view company_id, std::string_view key, std::string_view fallback);

}  // namespace mendavor::storage
