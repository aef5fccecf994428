// What a backup holds compared with the live database, before a restore: the row counts of ten
// tables and the debit totals per fiscal year of both sides.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::backup {

// The counted tables, in the order of the answer. The seventh counts the fiscal periods.
inline constexpr std::array<std::string_view, 10> kPreviewTables = {
    "transactions", "transaction_lines", "ledger_accounts", "relations",      "journals",
    "vat_codes",    "fiscal_periods",    "users",           "approval_rules", "approval_requests"};

struct TableCount {
  std::string_view table;
  std::int64_t backup = 0;
  std::int64_t current = 0;
};

struct FiscalYearTotal {
  std::int32_t fiscal_year = 0;
  double total = 0;

  friend bool operator==(const FiscalYearTotal&, const FiscalYearTotal&) = default;
};

struct BackupPreview {
  std::vector<TableCount> tables;  // one per kPreviewTables entry, in that order
  std::vector<FiscalYearTotal> fiscal_years_backup;
  std::vector<FiscalYearTotal> fiscal_years_current;
};

// The debit amounts of every booking line of every company, summed exactly per fiscal year and
// sorted by year; an empty or unreadable amount adds nothing but keeps its year. A failing query
// gives the empty list; never fails.
std::vector<FiscalYearTotal> fiscal_year_debit_totals(storage::Pool& pool);

// Compares the validated plain `image` with the live database behind `live`. The image is written
// to a private temporary folder (removed on every way out) and opened through a read-only,
// immutable pool of its own; the live pool is never pointed at it. A count that fails is 0.
// Failure: Storage "temp-file: {error}" or "backup open: {error}". Blocking.
Result<BackupPreview> preview_backup_image(std::span<const std::uint8_t> image, storage::Pool& live);

}  // namespace mendavor::backup
