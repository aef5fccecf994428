// Refusals by a table's own rules, in the system's words.
#include "storage/constraint_error.h"

#include <sqlite3.h>

#include <string>

#include "core/log.h"

namespace mendavor::storage {
namespace {

constexpr std::string_view kLogTarget = "mendavor::storage";

// "UNIQUE constraint failed: t.company_id, t.dimension_id, t.code" -> "dimension_id and code".
// An index on expressions is named as "index 'name'": no columns then.
std::string key_columns(std::string_view sqlite_text) {
  std::size_t colon = sqlite_text.find(": ");
  if (colon == std::string_view::npos) return {};
  std::string_view rest = sqlite_text.substr(colon + 2);
  std::string columns;
  while (!rest.empty()) {
    std::size_t comma = rest.find(", ");
    std::string_view column = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
    if (column.starts_with("index ")) return {};
    if (std::size_t dot = column.rfind('.'); dot != std::string_view::npos) column.remove_prefix(dot + 1);
    if (column == "company_id" || column.empty()) continue;
    if (!columns.empty()) columns += " and ";
    columns += column;
  }
  return columns;
}

DomainError duplicate(std::string_view sqlite_text) {
  std::string columns = key_columns(sqlite_text);
  if (columns.empty()) columns = "key";
  return DomainError::conflict("error.conflict.duplicate|fields=" + columns,
                               fmt::format("A record with the same {} already exists", columns));
}

}  // namespace

std::optional<DomainError> constraint_error(int code, std::string_view sqlite_text) {
  std::optional<DomainError> refusal;
  switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: refusal = duplicate(sqlite_text); break;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      refusal = DomainError::conflict(
          "error.conflict.reference",
          "The change refers to a record that does not exist, or removes one that other records still use");
      break;
    case SQLITE_CONSTRAINT_CHECK: refusal = DomainError::validation("A value is not one the field allows"); break;
    default: return std::nullopt;
  }
  log::at(log::Level::info, kLogTarget, "statement refused by the schema: {}", sqlite_text);
  return refusal;
}

}  // namespace mendavor::storage
