// The procedure every master-data import runs, and its answer.
//
//   CsvRows rows = read_csv_text(bytes);
//   auto result = TRY(run_csv_import(pool, rows, relations_importer(), company, dry_run));
//
// The checks before the first data row write nothing: at least one data row, and every required
// column in the header. Then each data row, numbered from 2 (the header is row 1, blank rows
// removed before counting), is skipped (empty key), refused (a rule of the importer, or the
// database refused its statement: one entry in `errors`), or written, as a new row (`created`) or
// over an existing one (`updated`). A row whose key an earlier written row of the file has is
// written over it (the last one wins) and named in `repeated`. A dry run counts the rows it would
// write the same way and writes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "imports/csv_rows.h"
#include "imports/import_store.h"
#include "storage/pool.h"

namespace mendavor::imports {

struct ImportError {
  std::uint64_t row = 0;
  std::string message;

  friend bool operator==(const ImportError&, const ImportError&) = default;
};

struct ImportResult {
  std::uint64_t imported = 0;  // created + updated
  std::uint64_t created = 0;   // new rows
  std::uint64_t updated = 0;   // rows that existed and were written over
  std::uint64_t skipped = 0;
  std::vector<ImportError> errors;
  std::vector<ImportError> repeated;  // rows written over an earlier row of the same file
  bool dry_run = false;

  friend bool operator==(const ImportResult&, const ImportResult&) = default;
};

// What an importer makes of one data row.
struct RowVerdict {
  enum class Kind { Skip, Refuse, Write };
  Kind kind = Kind::Skip;
  std::string message;     // Refuse: why; Write: the row's key as the messages name it ("relatie R1")
  storage::Params params;  // Write: the statement's parameters

  static RowVerdict skip() { return {}; }
  static RowVerdict refuse(std::string message) { return {Kind::Refuse, std::move(message), {}}; }
  static RowVerdict write(std::string key, storage::Params params) {
    return {Kind::Write, std::move(key), std::move(params)};
  }
};

// The cells of one data row under the importer's columns, in the order of `columns`, untrimmed.
using RowCells = std::vector<std::string_view>;

// One importer: its columns (the first `required` of them required), its rules and its table.
struct CsvImporter {
  std::span<const std::string_view> columns;
  std::size_t required = 0;
  ImportTable table = ImportTable::Relations;
  // The key rule, the row rules and the parameters of the statement; `company` is the company
  // written for (empty for the tables without one).
  RowVerdict (*judge)(const RowCells& cells, std::string_view company) = nullptr;
};

// Runs `importer` over `rows` (as read_csv_text gives them).
// Failure: Validation "error.csv_no_data_rows" (no row after the header); Validation
// "error.csv_missing_required_columns|cols={the required names, space-separated}"; Storage when a
// batch fails (ImportWriter), rows of earlier batches staying written.
Result<ImportResult> run_csv_import(storage::Pool& pool, const CsvRows& rows, const CsvImporter& importer,
                                    std::string_view company, bool dry_run);

}  // namespace mendavor::imports
