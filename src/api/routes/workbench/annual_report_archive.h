// The pieces of the workbench's archive of annual reports that are not the handler: the entry
// name of a company's report, an item of the archive's summary, and the summary's text. Pure
// functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/domain_error.h"

namespace mendavor::api::workbench {

// `name` with each of " * / : < > ? \ | replaced by "_"; every other byte passes unchanged, in
// order (so the name is safe as an entry name on any file system the archive is unpacked on).
std::string sanitize_file_name(std::string_view name);

// What became of one requested company.
struct ArchiveItem {
  std::string company_id;               // as sent
  std::string_view status;              // "included", "skipped" or "failed"
  std::optional<std::string> filename;  // included: the entry name
  std::optional<std::int64_t> bytes;    // included: the size of the PDF
  std::optional<std::string> reason;    // skipped: "not_found" or "scenario"; failed: why

  static ArchiveItem included(std::string company_id, std::string filename, std::int64_t bytes);
  static ArchiveItem skipped(std::string company_id, std::string_view reason);
  static ArchiveItem failed(std::string company_id, std::string reason);
};

// Why a company's report could not be made, as its summary item says it: the error's display
// text; for a storage or internal error the fixed text the API shows for those (the error's own
// text goes to the log only).
std::string report_failure_reason(const DomainError& error);

// "_summary.json": {"fiscal_year","generated_at","items":[...]} with two blanks of indentation per
// level, ": " between key and value, and no line break after the closing brace.
std::string summary_json(std::int32_t fiscal_year, std::string_view generated_at,
                         const std::vector<ArchiveItem>& items);

}  // namespace mendavor::api::workbench
