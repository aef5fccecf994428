// Quoting of schema names in generated statements.
#include "storage/sql_identifiers.h"

namespace mendavor::storage {

std::vector<std::string> quote_sql_identifiers(std::span<const std::string> names) {
  std::vector<std::string> quoted;
  quoted.reserve(names.size());
  for (const std::string& name : names) {
    std::string text = "\"";
    for (char c : name) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
    quoted.push_back(std::move(text));
  }
  return quoted;
}

}  // namespace mendavor::storage
