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
// end, doubled quotes inside) is unquoted; any other field loses the quotes at its ends. A view
// into `raw`, except for a quoted text with doubled quotes: that one is written to the end of
// `scratch`, whose capacity the caller keeps large enough that it never moves.
std::string_view field_value(std::string_view raw, std::string& scratch) {
  std::string_view text = trim_unicode(raw);
  if (text.size() >= 2 && text.front() == '"') {
    bool doubled = false;
    std::size_t i = 1;
    for (; i < text.size(); ++i) {
      if (text[i] != '"') continue;
      if (i + 1 < text.size() && text[i + 1] == '"') {
        doubled = true;
        ++i;
      } else {
        break;
      }
    }
    if (i == text.size() - 1) {
      std::string_view inner = text.substr(1, i - 1);
      if (!doubled) return inner;
      std::size_t from = scratch.size();
      for (std::size_t k = 0; k < inner.size(); ++k) {
        scratch.push_back(inner[k]);
        if (inner[k] == '"') ++k;  // the second quote of a pair
      }
      return std::string_view(scratch).substr(from);
    }
  }
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

// The values of one line (see split_csv_line) as views into `line` or `scratch`; both `fields`
// and `scratch` are cleared first and reused from line to line.
void split_line_views(std::string_view line, char delimiter, std::vector<std::string_view>& fields,
                      std::string& scratch) {
  fields.clear();
  scratch.clear();
  scratch.reserve(line.size());  // unquoted texts are shorter than their line: no reallocation
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == delimiter && !quoted) {
      fields.push_back(field_value(line.substr(start, i - start), scratch));
      start = i + 1;
    }
  }
  fields.push_back(field_value(line.substr(start), scratch));
}

// A date pattern of fixed-width numbers (%Y as four digits, %m and %d as two) and literal
// characters other than spaces, as the bank profiles' patterns are, read in one pass without the
// general pattern reader. read() gives nothing for a text that does not fit the layout exactly;
// parse_date then has the last word, with its reasons, so every text reads as parse_date reads
// it.
class DateLayout {
 public:
  explicit DateLayout(std::string_view pattern) {
    int year = 0, month = 0, day = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      char p = pattern[i];
      if (p == ' ' || p == '\t' || p == '\n' || p == '\r' || p == '\f' || p == '\v') return;
      if (p != '%') {
        if (static_cast<unsigned char>(p) <= kDay) return;  // would read as a digit place
        places_.push_back(p);
        continue;
      }
      char field = ++i < pattern.size() ? pattern[i] : '\0';
      if (field == 'Y') {
        places_.append(4, kYear);
        ++year;
      } else if (field == 'm') {
        places_.append(2, kMonth);
        ++month;
      } else if (field == 'd') {
        places_.append(2, kDay);
        ++day;
      } else {
        return;
      }
    }
    usable_ = year == 1 && month == 1 && day == 1;
  }

  std::optional<Date> read(std::string_view text) const {
    if (!usable_ || text.size() != places_.size()) return std::nullopt;
    unsigned year = 0, month = 0, day = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char place = places_[i];
      unsigned digit = static_cast<unsigned>(text[i] - '0');
      if (static_cast<unsigned char>(place) > kDay) {
        if (text[i] != place) return std::nullopt;
        continue;
      }
      if (digit > 9) return std::nullopt;
      unsigned& number = place == kYear ? year : place == kMonth ? month : day;
      number = number * 10 + digit;
    }
    if (!is_valid_date(static_cast<int>(year), month, day)) return std::nullopt;
    return Date{std::chrono::year{static_cast<int>(year)}, std::chrono::month{month}, std::chrono::day{day}};
  }

 private:
  // Digit places hold these codes, every other byte is a literal (a pattern with a literal byte
  // of 0 to 3 is left to parse_date).
  static constexpr char kYear = 1, kMonth = 2, kDay = 3;

  std::string places_;
  bool usable_ = false;
};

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
std::optional<std::string> optional_field(const std::vector<std::string_view>& fields,
                                          std::optional<std::uint64_t> column) {
  if (!column || *column >= fields.size() || fields[*column].empty()) return std::nullopt;
  return std::string(fields[*column]);
}

// Reads one data line into `entry` (a fresh entry).
Result<void> read_entry(const std::vector<std::string_view>& fields, const CsvColumnMapping& mapping,
                        const DateLayout& layout, std::size_t line, BankEntry& entry) {
  if (mapping.date_column >= fields.size()) return fail(missing_column(line, mapping.date_column));
  std::string_view date_text = fields[mapping.date_column];
  if (auto date = layout.read(date_text)) {
    entry.date = *date;
  } else {
    auto parsed = parse_date(date_text, mapping.date_format);
    if (!parsed) return fail(line_error(line, fmt::format("invalid date '{}': {}", date_text, parsed.error())));
    entry.date = *parsed;
  }
  if (mapping.amount_column >= fields.size()) return fail(missing_column(line, mapping.amount_column));
  PointText amount_text(fields[mapping.amount_column]);
  auto amount = Decimal::parse(amount_text.view());
  if (!amount) {
    return fail(line_error(line, fmt::format("invalid amount '{}': {}", amount_text.view(), amount.error())));
  }
  if (mapping.amount_is_signed) {
    entry.credit_debit = amount->is_negative() ? CreditDebit::Debit : CreditDebit::Credit;
  } else if (mapping.credit_debit_column && *mapping.credit_debit_column < fields.size()) {
    entry.credit_debit = is_debit_mark(fields[*mapping.credit_debit_column]) ? CreditDebit::Debit : CreditDebit::Credit;
  }
  entry.amount = amount->abs();
  if (mapping.description_column >= fields.size()) return fail(missing_column(line, mapping.description_column));
  entry.description.assign(fields[mapping.description_column]);
  entry.counterparty_name = optional_field(fields, mapping.counterparty_name_column);
  entry.counterparty_iban = optional_field(fields, mapping.counterparty_iban_column);
  entry.reference = optional_field(fields, mapping.reference_column);
  return {};
}

}  // namespace

void split_csv_line(std::string_view line, char delimiter, std::vector<std::string>& fields) {
  std::vector<std::string_view> views;
  std::string scratch;
  split_line_views(line, delimiter, views, scratch);
  fields.resize(views.size());
  for (std::size_t i = 0; i < views.size(); ++i) fields[i].assign(views[i]);
}

Result<BankStatementFile> parse_csv_bank(std::string_view text, const CsvColumnMapping& mapping,
                                         std::string_view account_iban) {
  BankStatement statement;
  statement.account_iban = std::string(account_iban);
  std::size_t lines = 1;  // a search per line feed, which memchr makes far quicker than a byte count
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++lines;
  reserve_entries(statement.entries, std::min(lines, kMaxFileEntries));
  const DateLayout layout(mapping.date_format);
  std::vector<std::string_view> fields;
  std::string scratch;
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
    split_line_views(line, mapping.delimiter, fields, scratch);
    TRY(read_entry(fields, mapping, layout, line_number, statement.entries.emplace_back()));
  }
  set_statement_dates(statement);
  BankStatementFile file;
  file.source_format = SourceFormat::Csv;
  file.statements.push_back(std::move(statement));
  return file;
}

}  // namespace mendavor::bank
