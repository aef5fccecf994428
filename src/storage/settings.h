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

}  // namespace mendavor::storage
