// The import procedure.
#include "imports/import_procedure.h"

namespace mendavor::imports {
namespace {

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
    if (i < importer.required && !located.back()) return std::nullopt;
  }
  return located;
}

}  // namespace

Result<ImportResult> run_csv_import(storage::Pool& pool, const CsvRows& rows, const CsvImporter& importer,
                                    std::string_view company, bool dry_run) {
  if (rows.size() < 2) return fail(DomainError::validation("error.csv_no_data_rows"));
  auto columns = locate_columns(rows.front(), importer);
  if (!columns) return fail(DomainError::validation(missing_columns_error(importer)));

  ImportResult result;
  result.dry_run = dry_run;
  ImportWriter writer(pool, importer.table, rows.size() - 1);
  RowCells cells(columns->size());
  for (std::size_t index = 1; index < rows.size(); ++index) {
    const std::uint64_t row_number = index + 1;
    for (std::size_t c = 0; c < cells.size(); ++c) cells[c] = cell_at(rows[index], (*columns)[c]);
    RowVerdict verdict = importer.judge(cells, company);
    if (verdict.kind == RowVerdict::Kind::Skip) {
      ++result.skipped;
    } else if (verdict.kind == RowVerdict::Kind::Refuse) {
      result.errors.push_back({row_number, std::move(verdict.message)});
    } else if (dry_run) {
      ++result.imported;
    } else if (auto refused = TRY(writer.write_row(index - 1, verdict.params))) {
      result.errors.push_back({row_number, std::move(*refused)});
    } else {
      ++result.imported;
    }
  }
  TRY(writer.finish());
  return result;
}

}  // namespace mendavor::imports
