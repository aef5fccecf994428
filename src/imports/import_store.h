// The store of the master-data imports: the one statement each importer runs per row, and the
// writer that runs them in batches.
//
// The data rows of a file form batches of kBatchRows in file order (rows 2 to 1001, 1002 to 2001,
// ...); each batch is one transaction, each row in it under a savepoint of its own, so that a row
// the database refuses leaves nothing behind and is one entry of the answer's errors. Other
// writers wait while a batch is open (milliseconds) and may write between two batches. Every batch
// commits atomically, but only the last one waits for the disk: its sync makes the whole file
// durable before the answer, where a sync per batch would cost more than the rows themselves. A
// power cut in the middle of an import may lose batches the client never saw confirmed; importing
// the file again gives the same rows.
//
// A re-imported relation or VAT code is updated in its row, never deleted and inserted again: its
// bank accounts, external mappings and dated rates hang on the row by cascading foreign keys.
// The columns the file does not name go back to their defaults, as a fresh row would have them.
//
// Not thread-safe: one writer per import, on the request's thread. It holds one pooled connection
// from its first row until finish() or its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::imports {

enum class ImportTable { Relations, VatCodes, ExchangeRates, Currencies };

inline constexpr std::size_t kBatchRows = 1000;

// Whether the row that `params` (as for ImportWriter::write_row) would write exists already, so
// that a dry run tells new rows from changed ones as the import would. Failure: Storage.
Result<bool> import_row_exists(storage::Pool& pool, ImportTable table, const storage::Params& params);

class ImportWriter {
 public:
  // `data_rows`: how many data rows the file has.
  ImportWriter(storage::Pool& pool, ImportTable table, std::size_t data_rows)
      : pool_(pool), table_(table), last_batch_(data_rows == 0 ? 0 : (data_rows - 1) / kBatchRows) {}
  ImportWriter(const ImportWriter&) = delete;
  ImportWriter& operator=(const ImportWriter&) = delete;
  // An open batch is rolled back; the connection gets its own sync setting back.
  ~ImportWriter();

  // What became of one row: refused with the database's text ("error returned from database:
  // (code: N) ..."), or written as a new row or over an existing one.
  struct Written {
    std::optional<std::string> refused;
    bool created = false;
  };
  // Writes the data row `data_row` (counted from 0; rows come in file order, skipped and refused
  // ones left out): the table's statement with `params` (?1, ?2, ... in the order of the
  // statement's columns, see import_store.cc).
  // Failure: Storage when the batch itself fails (the write lock, a savepoint, a commit); the rows
  // of that batch are then not written, those of earlier batches stay.
  Result<Written> write_row(std::size_t data_row, const storage::Params& params);
  // Commits the open batch, synced to disk, gives the connection back and, when rows were
  // written, refreshes the table's statistics. Failure: Storage, as above.
  Result<void> finish();

 private:
  Result<void> open_batch(std::size_t batch);
  Result<void> commit_batch();
  void release();

  storage::Pool& pool_;
  const ImportTable table_;
  const std::size_t last_batch_;
  std::optional<storage::Lease> lease_;
  std::int64_t own_synchronous_ = 2;  // the connection's setting before the import (FULL)
  std::optional<std::size_t> batch_;  // the open batch
  bool batch_durable_ = false;        // the open batch waits for the disk at its commit
  bool unsynced_ = false;             // the last batch committed did not
};

}  // namespace mendavor::imports
