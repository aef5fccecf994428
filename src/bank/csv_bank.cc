// The CSV statement reader. Lines are split at line feeds; within a line a separator between
// double quotes does not split, so a quoted description holding the separator keeps every later
// column in its place.
#include "bank/csv_bank.h"

#include <algorithm>

#include <fmt/format.h>

#include "bank/text_scan.h"

namespace mendavor::bank {
namespace {

// The value of one raw field: trimmed; a field that is one RFC 4180 quoted text (a quote at each
// end, doubled quotes inside) is unquoted; any other field loses the quotes at its ends.
void field_value(std::string_view raw, std::string& out) {
  std::string_view text = trim_unicode(raw);
  if (text.size() >= 2 && text.front() == '"') {
    out.clear();
    std::size_t i = 1;
    for (; i < text.size(); ++i) {
      if (text[i] != '"') {
        out.push_back(text[i]);
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        out.push_back('"');
        ++i;
      } else {
        break;
      }
    }
    if (i == text.size() - 1) return;
  }
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  out.assign(text);
}

DomainError line_error(std::size_t line, std::string_view what) {
  return DomainError::import_error(fmt::format("Line {}: {}", line, what));
}

DomainError missing_column(std::size_t line, std::uint64_t column) {
  return line_error(line, fmt::format("column {} not found", column));
}

bool is_debit_mark(std::string_view mark) {
  return mark == "D" || mark == "Af" || mark == "af" || mark == "Debet" || mark == "debet";
}

// The value of an optional column: absent when unmapped, beyond the line or empty.
std::optional<std::string> optional_field(const std::vector<std::string>& fields, std::optional<std::uint64_t> column) {
  if (!column || *column >= fields.size() || fields[*column].empty()) return std::nullopt;
  return fields[*column];
}

// Reads one data line into `entry` (a fresh entry).
Result<void> read_entry(const std::vector<std::string>& fields, const CsvColumnMapping& mapping, std::size_t line,
                        BankEntry& entry) {
  if (mapping.date_column >= fields.size()) return fail(missing_column(line, mapping.date_column));
  const std::string& date_text = fields[mapping.date_column];
  auto date = parse_date(date_text, mapping.date_format);
  if (!date) return fail(line_error(line, fmt::format("invalid date '{}': {}", date_text, date.error())));
  entry.date = *date;
  if (mapping.amount_column >= fields.size()) return fail(missing_column(line, mapping.amount_column));
  std::string amount_text = comma_to_point(fields[mapping.amount_column]);
  auto amount = Decimal::parse(amount_text);
  if (!amount) return fail(line_error(line, fmt::format("invalid amount '{}': {}", amount_text, amount.error())));
  if (mapping.amount_is_signed) {
    entry.credit_debit = amount->is_negative() ? CreditDebit::Debit : CreditDebit::Credit;
  } else if (mapping.credit_debit_column && *mapping.credit_debit_column < fields.size()) {
    entry.credit_debit = is_debit_mark(fields[*mapping.credit_debit_column]) ? CreditDebit::Debit : CreditDebit::Credit;
  }
  entry.amount = amount->abs();
  if (mapping.description_column >= fields.size()) return fail(missing_column(line, mapping.description_column));
  entry.description = fields[mapping.description_column];
  entry.counterparty_name = optional_field(fields, mapping.counterparty_name_column);
  entry.counterparty_iban = optional_field(fields, mapping.counterparty_iban_column);
  entry.reference = optional_field(fields, mapping.reference_column);
  return {};
}

}  // namespace

void split_csv_line(std::string_view line, char delimiter, std::vector<std::string>& fields) {
  std::size_t count = 0;
  auto push = [&](std::string_view raw) {
    if (count == fields.size()) fields.emplace_back();
    field_value(raw, fields[count++]);
  };
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == delimiter && !quoted) {
      push(line.substr(start, i - start));
      start = i + 1;
    }
  }
  push(line.substr(start));
  fields.resize(count);
}

Result<BankStatementFile> parse_csv_bank(std::string_view text, const CsvColumnMapping& mapping,
                                         std::string_view account_iban) {
  BankStatement statement;
  statement.account_iban = std::string(account_iban);
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  statement.entries.reserve(std::min(lines, kMaxFileEntries));
  std::vector<std::string> fields;
  std::size_t line_number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (line_number == 1 && mapping.has_header) continue;
    line = trim_unicode(line);
    if (line.empty()) continue;
    if (statement.entries.size() == kMaxFileEntries) return fail(DomainError::import_error(std::string(kTooManyEntries)));
    split_csv_line(line, mapping.delimiter, fields);
    TRY(read_entry(fields, mapping, line_number, statement.entries.emplace_back()));
  }
  set_statement_dates(statement);
  BankStatementFile file;
  file.source_format = SourceFormat::Csv;
  file.statements.push_back(std::move(statement));
  return file;
}

}  // namespace mendavor::bank
