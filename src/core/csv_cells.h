// Cells of the CSV files the server writes (the audit trail, the ICP listing): quoted per RFC 4180,
// and a text that a spreadsheet would run as a formula (leading = + - @, also after leading tabs,
// carriage returns, line feeds or blanks) neutralised with a leading apostrophe, so that a name
// typed by one user cannot execute in another user's spreadsheet. NUL bytes are never written.
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace mendavor {

// True when a spreadsheet would take `text` for a formula: its first character that is not a tab,
// carriage return, line feed or blank is '=', '+', '-' or '@'.
bool looks_like_formula(std::string_view text);

// Appends `text` without its NUL bytes between double quotes, an inner double quote doubled and a
// formula-like text preceded by an apostrophe, so that separators and line breaks stay inside the
// cell.
void append_quoted_csv_cell(std::string& out, std::string_view text);

// Appends `text` (without its NUL bytes) as it stands when it holds no `separator`, double quote or
// line break, else quoted as append_quoted_csv_cell does; a formula-like text is preceded by an
// apostrophe either way.
void append_csv_cell(std::string& out, std::string_view text, char separator);

}  // namespace mendavor
