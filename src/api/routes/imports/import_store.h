// The store of the master-data imports: the one statement each importer runs per row, and the
// writer that runs them in batches.
//
// Rows are committed in batches of at most kBatchRows, each row under a savepoint of its own, so
// that a row the database refuses leaves nothing behind and is one entry of the answer's errors,
// while 40,000 rows cost 40 commits rather than 40,000. Other writers wait for the database while
// a batch is open (a few milliseconds); they may write between two batches.
//
// A re-imported relation or VAT code is updated in its row, never deleted and inserted again: its
// bank accounts, external mappings and dated rates hang on the row by cascading foreign keys.
// The columns the file does not name go back to their defaults, as a fresh row would have them.
//
// Not thread-safe: one writer per import, on the request's thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::api::imports {

enum class ImportTable { Relations, VatCodes, ExchangeRates, Currencies };

inline constexpr std::size_t kBatchRows = 1000;

class ImportWriter {
 public:
  ImportWriter(storage::Pool& pool, ImportTable table) : pool_(pool), table_(table) {}
  ImportWriter(const ImportWriter&) = delete;
  ImportWriter& operator=(const ImportWriter&) = delete;

  // Writes one row: the table's statement with `params` (?1, ?2, ... in the order of the
  // statement's columns, see import_store.cc). Success: nothing when the row is written; the
  // database's text ("error returned from database: (code: N) ...") when it refuses the row.
  // Failure: Storage when the batch itself fails (the write lock, a savepoint, a commit); the rows
  // of that batch are then not written, those of earlier batches stay.
  Result<std::optional<std::string>> write_row(const storage::Params& params);
  // Commits the open batch. Failure: Storage, as above.
  Result<void> finish();

 private:
  storage::Pool& pool_;
  const ImportTable table_;
  std::optional<storage::DbTransaction> batch_;
  std::size_t rows_in_batch_ = 0;
};

}  // namespace mendavor::api::imports
