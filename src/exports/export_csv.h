// The six master-data CSV files of the exports module: relations, VAT codes, booking templates,
// exchange rates, currencies and fiscal periods. Each is one query and a fixed header; the file
// starts with a UTF-8 byte-order mark, fields are separated by ";" and every line ends with "\n".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::exports {

// One of the six files.
struct CsvExport;
extern const CsvExport kRelationsCsv;
extern const CsvExport kVatCodesCsv;
extern const CsvExport kTemplatesCsv;
extern const CsvExport kExchangeRatesCsv;
extern const CsvExport kCurrenciesCsv;
extern const CsvExport kPeriodsCsv;

// `value` as it goes into a field: between double quotes, each inner quote doubled, when it holds
// ";", a double quote, a line feed or a carriage return; otherwise unchanged. Pure.
std::string csv_escape_field(std::string_view value);

// The body of `file` (without the byte-order mark): the header line and one line per row, the
// company bound as ?1 for the company-scoped files (`company` is ignored by the two shared ones).
// Text cells that a spreadsheet would run as a formula (leading = + - @) get a leading
// apostrophe; amounts, integers and ja/nee cells are written as they are.
// Failure: Storage "{prefix}: {database message}" (the prefix names the table).
Result<std::string> build_csv(storage::Pool& pool, const CsvExport& file, std::string_view company);

// The file name of `file` ("relaties.csv", ...).
std::string_view csv_file_name(const CsvExport& file);
// Whether the file lists one company's rows (and so reads the company from the query).
bool is_company_scoped(const CsvExport& file);

}  // namespace mendavor::exports
