// The workbench's archive of annual reports: one ZIP with the annual report PDF of each listed
// company, then "_summary.json" saying what became of every listed id. The pieces of it that are
// pure (the entry name of a company's report, an item of the summary, the summary's text) are
// thread-safe functions; the archive itself renders every report in the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/domain_error.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::workbench {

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

// "_summary.json": {"fiscal_year","generated_at","items":[...]} with two blanks of indentation per
// level, ": " between key and value, and no line break after the closing brace.
std::string summary_json(std::int32_t fiscal_year, std::string_view generated_at,
                         const std::vector<ArchiveItem>& items);

// What the archive is asked for (POST /api/v1/workbench/bulk-jaarrekening).
struct ArchiveRequest {
  std::vector<std::string> company_ids;  // in the archive's order, each exactly as sent
  std::int32_t fiscal_year = 0;
  bool post_result_destination = false;
  bool exclude_result_accounts = false;
};

// The rules of the one who asks: whether they reach a listed company (one they do not is skipped
// as "not_found", and nothing is read from it), and how a report's failure is shown to them.
struct ArchiveCaller {
  std::function<bool(const std::string& company_id)> reaches;
  std::function<std::string(const DomainError& error)> failure_reason;
};

// The archive's bytes. A company that does not exist is skipped as "not_found", a scenario as
// "scenario"; a report or an entry that fails is a "failed" item, and the rest go on. The summary
// is sent even when its own entry cannot be added. Failure: Storage (the ZIP itself).
Result<std::string> annual_report_archive(storage::Pool& pool, const ArchiveRequest& request,
                                          const ArchiveCaller& caller);

}  // namespace mendavor::workbench
