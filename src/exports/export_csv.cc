// The six CSV files: their queries, headers and the rule each column is written by.
#include "exports/export_csv.h"

#include <span>
#include <variant>

#include "core/csv_cells.h"
#include "exports/export_archive.h"
#include "json/json.h"
#include "storage/pool.h"

namespace mendavor::exports {

namespace {

// How a column's stored value becomes a field.
enum class Cell {
  Text,       // the stored text (a formula-like text neutralised); NULL or a number: empty
  Amount,     // a stored decimal text, unchanged
  Integer0,   // the stored integer, else 0
  Integer2,   // the stored integer, else 2
  YesNo,      // "ja" for a non-zero integer, else "nee"
  LineCount,  // the number of elements of the stored JSON array, else 0
};

}  // namespace

// One CSV file described as data; build_csv does the work for all of them. The columns of `sql`,
// the names in `header` and the rules in `cells` are matched by position alone, so a new column
// needs a change in all three.
struct CsvExport {
  std::string_view file_name;
  std::string_view error_prefix;
  std::string_view sql;
  std::string_view header;
  // Must agree with `sql`: true binds the company as ?1, false runs the query without parameters.
  bool company_scoped;
  // A view, not a copy: it has to point at an array that lives as long as the program, as the
  // constants below do. Its length sets how many fields each line gets.
  std::span<const Cell> cells;
};

namespace {

constexpr Cell kRelationCells[] = {Cell::Text, Cell::Text, Cell::Text, Cell::Text, Cell::Text, Cell::Text, Cell::Text,
                                   Cell::Text, Cell::Text, Cell::Text, Cell::Text, Cell::Text, Cell::Text};
constexpr Cell kVatCodeCells[] = {Cell::Text, Cell::Text, Cell::Amount, Cell::Text, Cell::Text};
constexpr Cell kTemplateCells[] = {Cell::Text,      Cell::Text,  Cell::Text, Cell::Text,
                                   Cell::LineCount, Cell::YesNo, Cell::Text, Cell::Text};
constexpr Cell kExchangeRateCells[] = {Cell::Text, Cell::Text, Cell::Text, Cell::Amount};
constexpr Cell kCurrencyCells[] = {Cell::Text, Cell::Text, Cell::Text, Cell::Integer2, Cell::YesNo};
constexpr Cell kPeriodCells[] = {Cell::Integer0, Cell::Integer0, Cell::Text, Cell::Text, Cell::Text, Cell::Text};

const std::string* text_of(const storage::SqlValue& value) {
  return std::get_if<std::string>(&value);
}

// Text that is no valid JSON, or JSON that is no array, counts as 0 and does not fail the export.
// [{"a":1},{"b":2}] gives 2.
std::size_t json_array_length(const storage::SqlValue& value) {
  const std::string* text = text_of(value);
  auto parsed = json::parse(text ? std::string_view(*text) : std::string_view());
  return parsed && parsed->is_array() ? parsed->as_array().size() : 0;
}

// Writes one field without its separator, which build_csv adds. A value of an unexpected type
// becomes the rule's default, never an error.
void append_cell(std::string& out, Cell cell, const storage::SqlValue& value) {
  const auto* integer = std::get_if<std::int64_t>(&value);
  switch (cell) {
    case Cell::Text: {
      const std::string* text = text_of(value);
      append_csv_cell(out, text ? std::string_view(*text) : std::string_view(), ';');
      return;
    }
    case Cell::Amount: {
      const std::string* text = text_of(value);
      // Amounts go through csv_escape_field and not append_csv_cell, so the formula guard that
      // Text gets cannot put anything before a stored number such as -1.50.
      out += csv_escape_field(text ? std::string_view(*text) : std::string_view());
      return;
    }
    case Cell::Integer0:
    // A stored integer is written as it is, also 0. The default applies only when there is none: a
    // currency with NULL decimals gets 2, a period with NULL gets 0.
    case Cell::Integer2: out += std::to_string(integer ? *integer : cell == Cell::Integer0 ? 0 : 2); return;
    case Cell::YesNo: out += integer && *integer != 0 ? "ja" : "nee"; return;
    case Cell::LineCount: out += std::to_string(json_array_length(value)); return;
  }
}

}  // namespace

// The street, postcode and place come from the address columns under shorter Dutch headings; all
// thirteen columns use the Text rule.
const CsvExport kRelationsCsv{
    "relaties.csv",
    "relations",
    "SELECT id, name, contact, telephone, email, website, commerce_nr, tax_registration_country, tax_ident, "
    "street_address_street, street_address_postal_code, street_address_city, street_address_country FROM relations "
    "WHERE company_id = ?1 ORDER BY id",
    "id;naam;contact;telefoon;email;website;kvk;btw_land;btw_nummer;straat;postcode;plaats;land",
    true,
    kRelationCells};
// The rate is the one Amount column, written as stored with its decimal point and not turned into
// a comma.
const CsvExport kVatCodesCsv{
    "btw-codes.csv",
    "vat_codes",
    "SELECT id, description, rate, to_pay_account_id, to_claim_account_id FROM vat_codes WHERE company_id = ?1 "
    "ORDER BY id",
    "code;omschrijving;percentage;rekening_te_betalen;rekening_te_vorderen",
    true,
    kVatCodeCells};
// The `lines` column holds a JSON array; the file shows only its length, under aantal_regels.
const CsvExport kTemplatesCsv{
    "sjablonen.csv",
    "templates",
    "SELECT id, name, description, journal_id, lines, is_recurring, recurrence_interval, last_used FROM "
    "booking_templates WHERE company_id = ?1 ORDER BY name",
    "id;naam;omschrijving;dagboek;aantal_regels;terugkerend;interval;laatste_gebruik",
    true,
    kTemplateCells};
// Exchange rates are not kept per company, so the query has no ?1 and company_scoped is false.
const CsvExport kExchangeRatesCsv{
    "wisselkoersen.csv",
    "exchange_rates",
    "SELECT date, from_currency, to_currency, rate FROM exchange_rates ORDER BY date DESC, from_currency",
    "datum;van;naar;koers",
    false,
    kExchangeRateCells};
const CsvExport kCurrenciesCsv{"valuta.csv",
                               "currencies",
                               "SELECT code, name, symbol, decimals, active FROM currencies ORDER BY code",
                               "code;naam;symbool;decimalen;actief",
                               false,
                               kCurrencyCells};
// The newest fiscal year comes first, with the periods inside each year in rising order.
const CsvExport kPeriodsCsv{
    "periodes.csv",
    "periods",
    "SELECT fiscal_year, period_number, description, start_date, end_date, status FROM fiscal_periods WHERE "
    "company_id = ?1 ORDER BY fiscal_year DESC, period_number",
    "boekjaar;periode;omschrijving;begindatum;einddatum;status",
    true,
    kPeriodCells};

std::string csv_escape_field(std::string_view value) {
  // A field without separator, quote or line break is returned as it is. Otherwise a;b"c becomes
  // "a;b""c", with the inner quote doubled so that a reader does not take it for the end of the
  // field.
  if (value.find_first_of(";\"\n\r") == std::string_view::npos) return std::string(value);
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  for (char c : value) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// For a file that is not company-scoped, `company` is ignored. A table without rows gives the
// header line alone, not an error.
Result<std::string> build_csv(storage::Pool& pool, const CsvExport& file, std::string_view company) {
  auto rows = file.company_scoped ? pool.fetch_all(file.sql, {company}) : pool.fetch_all(file.sql);
  // The prefix tells which of the files failed: for the relations query the text begins with
  // "relations: ".
  if (!rows) return fail(prefixed_storage_error(file.error_prefix, rows.error()));
  std::string body(file.header);
  body.push_back('\n');
  for (const storage::Row& row : *rows) {
    // Runs over the rules and not the row's columns, so the SELECT must return at least as many
    // columns as there are rules.
    for (std::size_t i = 0; i < file.cells.size(); ++i) {
      if (i > 0) body.push_back(';');
      append_cell(body, file.cells[i], row.at(i));
    }
    body.push_back('\n');
  }
  return body;
}

std::string_view csv_file_name(const CsvExport& file) {
  return file.file_name;
}

// False for wisselkoersen.csv and valuta.csv, whose rows are the same whichever company asks.
bool is_company_scoped(const CsvExport& file) {
  return file.company_scoped;
}

}  // namespace mendavor::exports
