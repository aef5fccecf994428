// The check of the database file itself: SQLite's quick check of every page and b-tree, which the
// books' own checks (balances, missing rows) cannot see past. A page overwritten on disk reads as
// noise or fails, and a server that keeps booking into such a file loses more with every write.
#pragma once

#include <string>

#include "core/result.h"

namespace mendavor::storage {

class Pool;

inline constexpr std::string_view kDatabaseSound = "ok";

// `PRAGMA quick_check` of the whole file: "ok", or SQLite's first finding (a read that fails for a
// damaged file counts as one, with its error text). Reads every page: seconds on a large file.
// Records the outcome as `integrity_database_check` in company 'default''s settings, and logs an
// ERROR for a damaged file. Never fails: an outcome that cannot be recorded is logged.
std::string check_database_pages(Pool& pool);

// The outcome the last check recorded: kDatabaseSound, or the finding; "" when none ran yet.
std::string last_database_check(Pool& pool);

// Whether `outcome` (check_database_pages's or last_database_check's) does not say the file is
// damaged: "ok", or no check yet.
bool database_file_sound(std::string_view outcome);

}  // namespace mendavor::storage
