// Column lists of SQL statements built from names the schema itself gave (the SQL dump, the copy
// of a company into a scenario).
#pragma once

#include <span>
#include <string>
#include <vector>

namespace mendavor::storage {

// Each name wrapped in one double quote on each side, in the same order ("id" for id); a double
// quote inside a name is doubled, so that no name can end the quoting early. The names should
// still come from the database's own schema (sqlite_master, pragma_table_info, a result's column
// names), never from a request. Pure; an empty list gives an empty list.
std::vector<std::string> quote_sql_identifiers(std::span<const std::string> names);

}  // namespace mendavor::storage
