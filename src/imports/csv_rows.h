// The semicolon-separated text of the master-data imports: the splitter into rows and fields, the
// removal of blank rows, and the lookup of a column by its header name.
//
//   CsvRows rows = read_csv_text(bytes);          // UTF-8 (lossy), split, blank rows removed
//   auto naam = find_header(rows[0], "naam");     // index of the first "naam", any ASCII case
//   std::string_view cell = cell_at(rows[1], naam);
//
// The text is untrusted: any bytes give rows (invalid UTF-8 becomes U+FFFD, an unclosed quote runs
// to the end), never an error. Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::imports {

using CsvRow = std::vector<std::string>;
using CsvRows = std::vector<CsvRow>;

// Splits `text` into rows of fields: ";" ends a field, a line feed a row, a carriage return outside
// quotes is dropped; a double quote opens quotes only at the start of a field, and inside quotes
// a doubled quote is one quote and any other quote closes them. A last line without a line feed is
// kept; a line feed at the very end adds no row. Byte-order marks at the start of the first field
// are removed afterwards. Fields are not trimmed.
CsvRows parse_csv_rows(std::string_view text);

// The bytes of an upload as rows: decoded as UTF-8 with U+FFFD for every ill-formed part, split,
// and every row of one field that is blank (empty or only Unicode white space) removed. A row of
// two or more empty fields (a line of semicolons) stays.
CsvRows read_csv_text(std::string_view bytes);

// The index of the first header equal to `name` with the letters A-Z folded to a-z (same length
// in bytes; headers are not trimmed); nothing when no header matches.
std::optional<std::size_t> find_header(const CsvRow& header, std::string_view name);

// The field of `row` under `column`: empty when the column is absent or the row is shorter.
std::string_view cell_at(const CsvRow& row, std::optional<std::size_t> column);

}  // namespace mendavor::imports
