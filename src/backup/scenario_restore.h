// Restore as scenario: one company's books copied out of a backup into a new what-if company of
// the live database, while the server keeps running and every other company stays as it is.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "storage/scenario_tables.h"

namespace mendavor::storage {
class BatchedWrites;
class Connection;
class Pool;
}  // namespace mendavor::storage

namespace mendavor::backup {

// The tables copied, in the order of copying: the same list a live company's scenario copies.
inline constexpr const auto& kScenarioTables = storage::SCENARIO_TABLES;

struct ScenarioRestored {
  std::string scenario_id;  // "{source}__bak_{UTC %Y%m%d_%H%M%S}", "_2", "_3", ... added within one second
  std::string label;        // "Backup {filename}"
  std::vector<std::pair<std::string_view, std::int64_t>> rows_copied;  // one per kScenarioTables entry
};

// Copies company `source_company` of the validated plain `image` (the stored backup `filename`)
// into a new scenario company whose parent is `source_company`. The image is written to a private
// temporary folder and read on a connection of its own; the company row commits first, marked
// unfinished (storage/company_batches.h: found by nothing), and the rows follow in batches that
// commit one by one, so that other companies' writers go in between; the last one shows the
// scenario. A copy that fails deletes what it committed. A parent missing from the live database
// is created first, with the backup's name (it stays even when the copy fails). On every way out
// the copy is closed and removed.
// Failure: Validation "error.backup.source_company_not_in_backup|company={id}"; Storage
// "temp-file: ", "open backup: ", "backup companies: ", "ensure parent: ", "begin: ",
// "scenario-company: ", "copy '{table}': ", "commit: " followed by the error; those of
// storage::free_company_id. Blocking.
Result<ScenarioRestored> restore_backup_as_scenario(storage::Pool& pool, std::span<const std::uint8_t> image,
                                                    std::string_view source_company, std::string_view filename);

// Copies the rows of `table` whose company is `source_company` from `backup` (a connection on
// the backup's file) into the live table under `new_company`, in `into`'s batches and the
// backup table's key order, taking the live table's columns that the backup's table also has
// (the others keep their defaults). A table that is missing on either side, is not a table in
// the backup, or has no company_id column on both sides is skipped (0). The rows copied, or the
// database error. Names come from the schemas and are quoted.
Result<std::int64_t> copy_table_from_backup(storage::Connection& backup, storage::BatchedWrites& into,
                                            std::string_view table, std::string_view new_company,
                                            std::string_view source_company);

}  // namespace mendavor::backup
