// The import procedure.
#include "imports/import_procedure.h"

#include <unordered_map>

#include <fmt/format.h>

namespace mendavor::imports {
namespace {

// Runs parsed rows through one importer: columns are located by header name, each data row is
// judged, and accepted rows are written or, in a dry run, only looked up. Skipped, refused and
// repeated rows are gathered in the result without stopping the run, while a failure of a lookup,
// a write or the final step ends it.
std::string missing_columns_error(const CsvImporter& importer) {
  std::string text = "error.csv_missing_required_columns|cols=";
  for (std::size_t i = 0; i < importer.required; ++i) {
    if (i > 0) text += ' ';
    text += importer.columns[i];
  }
  return text;
}

// The header index of each of the importer's columns; nothing when a required one is absent.
std::optional<std::vector<std::optional<std::size_t>>> locate_columns(const CsvRow& header,
                                                                      const CsvImporter& importer) {
  std::vector<std::optional<std::size_t>> located;
  located.reserve(importer.columns.size());
  for (std::size_t i = 0; i < importer.columns.size(); ++i) {
    located.push_back(find_header(header, importer.columns[i]));
    // An absent optional column keeps its empty place, so later positions still line up with the
    // importer's list.
    if (i < importer.required && !located.back()) return std::nullopt;
  }
  return located;
}

std::string repeated_key_note(std::string_view key, std::uint64_t first_row) {
  return fmt::format("{}: staat al op rij {}", key, first_row);
}

void count_written(ImportResult& result, std::uint64_t row_number, ImportWriter::Written written) {
  if (written.refused) {
    result.errors.push_back({row_number, std::move(*written.refused)});
    return;
  }
  ++result.imported;
  // The conditional yields the counter itself, so exactly one of the two is raised.
  ++(written.created ? result.created : result.updated);
}

}  // namespace

Result<ImportResult> run_csv_import(storage::Pool& pool, const CsvRows& rows, const CsvImporter& importer,
                                    std::string_view company, bool dry_run) {
  if (rows.size() < 2) return fail(DomainError::validation("error.csv_no_data_rows"));
  auto columns = locate_columns(rows.front(), importer);
  if (!columns) return fail(DomainError::validation(missing_columns_error(importer)));

  ImportResult result;
  result.dry_run = dry_run;
  // The header is not counted; the size check above keeps this at 1 or more.
  ImportWriter writer(pool, importer.table, rows.size() - 1);
  // The first row written of each key: a later row with that key overwrites it, which the answer
  // names so that two rows are not taken for two records.
  std::unordered_map<std::string, std::uint64_t> first_row_of;
  RowCells cells(columns->size());
  for (std::size_t index = 1; index < rows.size(); ++index) {
    const std::uint64_t row_number = index + 1;
    for (std::size_t c = 0; c < cells.size(); ++c) cells[c] = cell_at(rows[index], (*columns)[c]);
    RowVerdict verdict = importer.judge(cells, company);
    if (verdict.kind == RowVerdict::Kind::Skip) {
      ++result.skipped;
      continue;
    }
    if (verdict.kind == RowVerdict::Kind::Refuse) {
      result.errors.push_back({row_number, std::move(verdict.message)});
      continue;
    }
    const auto first = first_row_of.find(verdict.message);
    const bool repeated = first != first_row_of.end();
    if (repeated) result.repeated.push_back({row_number, repeated_key_note(verdict.message, first->second)});
    ImportWriter::Written written;
    if (dry_run) {
      // A repeated key needs no lookup: the earlier row would already have created the record, so
      // this one counts as an update.
      written.created = !repeated && !TRY(import_row_exists(pool, importer.table, verdict.params));
    } else {
      // Skipped and refused rows leave gaps in this index: if the second of three data rows is
      // skipped, 0 and 2 are passed.
      written = TRY(writer.write_row(index - 1, verdict.params));
    }
    // emplace keeps an existing entry, so with one key on rows 2, 5 and 9 both later notes name
    // row 2. A refused row is not recorded, and the test must precede the move below.
    if (!written.refused) first_row_of.emplace(std::move(verdict.message), row_number);
    count_written(result, row_number, std::move(written));
  }
  // Also called after a dry run; a failure here replaces the whole result.
  TRY(writer.finish());
  return result;
}

}  // namespace mendavor::imports
