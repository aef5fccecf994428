// The audit trail's CSV text.
#include "exports/audit_csv.h"

#include <optional>
#include <string_view>

#include "core/csv_cells.h"

namespace mendavor::exports {
namespace {

// Eight names, in the same order as the `fields` array in audit_csv; a column added, moved or
// removed must change in both places.
constexpr std::string_view kCsvHeader =
    "timestamp;user_id;username;display_name;action;entity_type;entity_id;details\n";
// Spreadsheet programs such as Excel recognise UTF-8 by this mark. It must be the very first bytes
// of the file.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The view points into the entry's own string, without a copy, so it is valid only while the entry
// lives.
std::string_view or_empty(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : "";
}

}  // namespace

// Without entries the result is still a valid file of mark and header line.
std::string audit_csv(const std::vector<storage::AuditEntry>& entries) {
  std::string csv;
  csv.append(kUtf8Bom).append(kCsvHeader);
  for (const storage::AuditEntry& entry : entries) {
    const std::string_view fields[] = {
        entry.timestamp, or_empty(entry.user_id), or_empty(entry.username), or_empty(entry.display_name),
        entry.action,    entry.entity_type,       entry.entity_id,          or_empty(entry.details),
    };
    bool first = true;
    for (std::string_view field : fields) {
      if (!first) csv.push_back(';');
      first = false;
      append_quoted_csv_cell(csv, field);
    }
    csv.push_back('\n');
  }
  return csv;
}

}  // namespace mendavor::exports
