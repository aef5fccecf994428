// The restore preview: counts and debit totals of a backup copy and of the live database.
#include "backup/backup_preview.h"

#include <cstdlib>
#include <map>
#include <string>

#include <sqlite3.h>

#include <fmt/format.h>

#include "backup/restore_image.h"
#include "core/decimal.h"
#include "core/validation.h"
#include "storage/pool.h"

namespace mendavor::backup {
namespace {

std::int64_t count_rows(storage::Pool& pool, std::string_view table) {
  return pool.fetch_int(fmt::format("SELECT COUNT(*) FROM \"{}\"", table)).value_or(0);
}

}  // namespace

std::vector<FiscalYearTotal> fiscal_year_debit_totals(storage::Pool& pool) {
  auto rows = pool.fetch_all(
      "SELECT fiscal_year, tl.amount FROM transactions t JOIN transaction_lines tl ON tl.company_id = t.company_id "
      "AND tl.transaction_id = t.id WHERE tl.debit_credit = 'Debit'");
  if (!rows) return {};
  std::map<std::int32_t, Decimal> totals;
  for (const storage::Row& row : *rows) {
    auto year = row.int32("fiscal_year");
    auto amount = row.optional_text("amount");
    if (!year || !amount) return {};
    Decimal& total = totals[*year];
    if (!*amount) continue;
    if (auto value = Decimal::parse(trim_white_space(**amount))) {
      auto sum = total.checked_add(*value);
      if (sum) total = *sum;
    }
  }
  std::vector<FiscalYearTotal> result;
  for (const auto& [year, total] : totals) result.push_back({year, std::strtod(total.to_string().c_str(), nullptr)});
  return result;
}

Result<BackupPreview> preview_backup_image(std::span<const std::uint8_t> image, storage::Pool& live) {
  auto folder = TRY(PrivateTempDir::create());
  auto copy = TRY(folder.write_copy("preview", image));

  storage::ConnectionOptions options;
  // immutable: no locks, no journal, no change detection; the copy is ours alone and never written.
  options.path = "file:" + copy.string() + "?mode=ro&immutable=1";
  options.open_flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
  storage::PoolOptions pool_options;
  pool_options.max_connections = 1;
  auto opened = storage::Pool::open(options, pool_options);
  if (!opened) return fail(DomainError::storage("backup open: " + opened.error().text()));
  std::shared_ptr<storage::Pool> backup = std::move(*opened);

  BackupPreview preview;
  for (std::string_view table : kPreviewTables) {
    std::int64_t in_backup = count_rows(*backup, table);
    preview.tables.push_back({table, in_backup, count_rows(live, table)});
  }
  preview.fiscal_years_backup = fiscal_year_debit_totals(*backup);
  preview.fiscal_years_current = fiscal_year_debit_totals(live);
  backup.reset();  // every connection closed before the folder goes
  return preview;
}

}  // namespace mendavor::backup
