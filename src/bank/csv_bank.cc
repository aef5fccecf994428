// The CSV statement reader. Lines are split at line feeds; within a line a separator between
// double quotes does not split, so a quoted description holding the separator keeps every later
// column in its place.
#include "bank/csv_bank.h"

#include <algorithm>
#include <cstring>
#include <span>

#include <fmt/format.h>

#include "bank/text_scan.h"

namespace mendavor::bank {
namespace {

// The value of one raw field: trimmed; a field that is one RFC 4180 quoted text (a quote at each
// end, doubled quotes inside) is unquoted; any other field loses the quotes at its ends. A view
// into `raw`: a quoted text with doubled quotes is unquoted in place, over its own bytes (it only
// gets shorter), so that even a field as large as the upload costs no copy.
std::string_view field_value(std::span<char> raw) {
  std::string_view text = trim_unicode(std::string_view(raw.data(), raw.size()));
  if (text.size() >= 2 && text.front() == '"') {
    bool doubled = false;
    std::size_t i = text.find('"', 1);
    while (i != std::string_view::npos && i + 1 < text.size() && text[i + 1] == '"') {
      doubled = true;
      i = text.find('"', i + 2);
    }
    if (i == std::string_view::npos) i = text.size();
    if (i == text.size() - 1) {
      std::string_view inner = text.substr(1, i - 1);
      if (!doubled) return inner;
      char* const start = raw.data() + (inner.data() - raw.data());
      char* out = start;
      for (std::size_t k = 0; k < inner.size(); ++k) {
        *out++ = inner[k];         // never ahead of the byte read
        if (inner[k] == '"') ++k;  // the second quote of a pair
      }
      return {start, static_cast<std::size_t>(out - start)};
    }
  }
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

// The values of one line (see split_csv_line) as views into `line`, whose quoted fields are
// unquoted in place. `fields` is cleared first and reused from line to line.
void split_line_views(std::span<char> line, char delimiter, std::vector<std::string_view>& fields) {
  fields.clear();
  bool quoted = false;
  std::size_t start = 0;
  // Most fields begin and end with a visible character other than a quote: nothing to trim or
  // unquote.
  auto value = [&](std::span<char> raw) {
    auto plain = [](char c) { return static_cast<unsigned char>(c - 0x21) < 0x5F && c != '"'; };
    return !raw.empty() && plain(raw.front()) && plain(raw.back()) ? std::string_view(raw.data(), raw.size())
                                                                   : field_value(raw);
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == delimiter && !quoted) {
      fields.push_back(value(line.subspan(start, i - start)));
      start = i + 1;
    }
  }
  fields.push_back(value(line.subspan(start)));
}

// A date pattern of fixed-width numbers (%Y as four digits, %m and %d as two) and literal
// characters other than spaces, as the bank profiles' patterns are, read in one pass without the
// general pattern reader. read() refuses a text that does not fit the layout exactly;
// parse_date then has the last word, with its reasons, so every text reads as parse_date reads
// it.
class DateLayout {
 public:
  explicit DateLayout(std::string_view pattern) {
    int fields = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      char p = pattern[i];
      if (p == ' ' || p == '\t' || p == '\n' || p == '\r' || p == '\f' || p == '\v') return;
      if (p != '%') {
        literals_.push_back({length_++, p});
        continue;
      }
      char field = ++i < pattern.size() ? pattern[i] : '\0';
      std::size_t* at = field == 'Y' ? &year_at_ : field == 'm' ? &month_at_ : field == 'd' ? &day_at_ : nullptr;
      if (!at || *at != kUnset) return;
      *at = length_;
      length_ += field == 'Y' ? 4 : 2;
      ++fields;
    }
    usable_ = fields == 3;
  }

  // Sets `date` and gives true, or gives false and leaves `date` as it is. (A result written in
  // place rather than returned: the returned date was stored in pieces and read back whole.)
  bool read(std::string_view text, Date& date) const {
    if (!usable_ || text.size() != length_) return false;
    for (const auto& [at, c] : literals_) {
      if (text[at] != c) return false;
    }
    auto digits = [&](std::size_t at, std::size_t count) {
      int value = 0;
      for (std::size_t i = at; i < at + count; ++i) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (digit > 9) return -1;
        value = value * 10 + static_cast<int>(digit);
      }
      return value;
    };
    int year = digits(year_at_, 4);
    int month = digits(month_at_, 2);
    int day = digits(day_at_, 2);
    if (year < 0 || month < 0 || day < 0) return false;
    if (!is_valid_date(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) return false;
    date = Date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                std::chrono::day{static_cast<unsigned>(day)}};
    return true;
  }

 private:
  static constexpr std::size_t kUnset = static_cast<std::size_t>(-1);

  std::vector<std::pair<std::size_t, char>> literals_;  // (place in the text, character)
  std::size_t year_at_ = kUnset, month_at_ = kUnset, day_at_ = kUnset;
  std::size_t length_ = 0;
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
std::optional<std::string_view> optional_field(const std::vector<std::string_view>& fields,
                                               std::optional<std::uint64_t> column) {
  if (!column || *column >= fields.size() || fields[*column].empty()) return std::nullopt;
  return fields[*column];
}

// The amount text without its thousands marks and with a decimal point: when both marks appear
// the last one is the decimal mark; one mark appearing more than once separates thousands.
std::string without_thousands_marks(std::string_view text) {
  const std::size_t point = text.rfind('.');
  const std::size_t comma = text.rfind(',');
  char decimal = '\0';
  if (point != std::string_view::npos && comma != std::string_view::npos) {
    decimal = point > comma ? '.' : ',';
  } else if (point != std::string_view::npos) {
    decimal = text.find('.') == point ? '.' : '\0';
  } else if (comma != std::string_view::npos) {
    decimal = text.find(',') == comma ? ',' : '\0';
  }
  std::string plain;
  for (char c : text) {
    if (c == decimal) {
      plain += '.';
    } else if (c != '.' && c != ',') {
      plain += c;
    }
  }
  return plain;
}

Result<PlainAmount> read_amount(std::string_view text, bool either_decimal_mark, std::size_t line) {
  if (auto amount = plain_amount(text, true)) return *amount;
  PointText point_text(text);
  std::string amount_text = either_decimal_mark ? without_thousands_marks(text) : std::string(point_text.view());
  if (either_decimal_mark && amount_text.starts_with('+')) amount_text.erase(0, 1);
  auto parsed = Decimal::parse(amount_text);
  if (!parsed) return fail(line_error(line, fmt::format("invalid amount '{}': {}", amount_text, parsed.error())));
  return PlainAmount{parsed->abs(), parsed->is_negative()};
}

// The description column's value, followed by those of the further description columns that
// have one. A single column stays a view into the upload; a joined text is kept in `texts`.
std::string_view description_of(const std::vector<std::string_view>& fields, const CsvColumnMapping& mapping,
                                TextStore& texts) {
  std::string_view first = fields[mapping.description_column];
  std::string joined;
  for (std::uint64_t column : mapping.more_description_columns) {
    if (column >= fields.size() || fields[column].empty()) continue;
    if (joined.empty()) joined = first;
    if (!joined.empty()) joined += ' ';
    joined += fields[column];
  }
  return joined.empty() ? first : texts.keep(joined);
}

// Reads one data line into `entry` (a fresh entry).
Result<void> read_entry(const std::vector<std::string_view>& fields, const CsvColumnMapping& mapping,
                        const DateLayout& layout, std::size_t line, TextStore& texts, BankEntry& entry) {
  if (mapping.date_column >= fields.size()) return fail(missing_column(line, mapping.date_column));
  std::string_view date_text = fields[mapping.date_column];
  if (!layout.read(date_text, entry.date)) {
    auto parsed = parse_date(date_text, mapping.date_format);
    if (!parsed) return fail(line_error(line, fmt::format("invalid date '{}': {}", date_text, parsed.error())));
    entry.date = *parsed;
  }
  if (mapping.amount_column >= fields.size()) return fail(missing_column(line, mapping.amount_column));
  auto amount = TRY(read_amount(fields[mapping.amount_column], mapping.either_decimal_mark, line));
  if (mapping.amount_is_signed) {
    entry.credit_debit = amount.negative ? CreditDebit::Debit : CreditDebit::Credit;
  } else if (mapping.credit_debit_column && *mapping.credit_debit_column < fields.size()) {
    entry.credit_debit = is_debit_mark(fields[*mapping.credit_debit_column]) ? CreditDebit::Debit : CreditDebit::Credit;
  }
  entry.amount = amount.magnitude;
  if (mapping.description_column >= fields.size()) return fail(missing_column(line, mapping.description_column));
  entry.description = description_of(fields, mapping, texts);
  entry.counterparty_name = optional_field(fields, mapping.counterparty_name_column);
  entry.counterparty_iban = optional_field(fields, mapping.counterparty_iban_column);
  entry.reference = optional_field(fields, mapping.reference_column);
  return {};
}

// ';' or ',': whichever `line` holds more often outside quotes (a comma when neither does).
char likely_delimiter(std::string_view line) {
  std::size_t semicolons = 0, commas = 0;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    semicolons += c == ';';
    commas += c == ',';
  }
  return semicolons > commas ? ';' : ',';
}

std::optional<std::uint64_t> column_named(const std::vector<std::string_view>& header, std::string_view name) {
  auto found = std::find(header.begin(), header.end(), name);
  if (found == header.end()) return std::nullopt;
  return static_cast<std::uint64_t>(found - header.begin());
}

// "Omschrijving-1+Omschrijving-2": the first name found is the description column, the others
// found are read after it.
void find_description_columns(std::string_view names, const std::vector<std::string_view>& header,
                              CsvColumnMapping& mapping) {
  bool first = true;
  while (!names.empty()) {
    std::size_t end = names.find('+');
    auto column = column_named(header, names.substr(0, end));
    names.remove_prefix(end == std::string_view::npos ? names.size() : end + 1);
    if (!column) continue;
    if (first) {
      mapping.description_column = *column;
      mapping.more_description_columns.clear();
    } else {
      mapping.more_description_columns.push_back(*column);
    }
    first = false;
  }
}

// Points the columns that `names` ("date=Date;amount=Amount;...") names at the header's columns
// of those names; a name the header lacks leaves its column number as it is.
void find_named_columns(std::string_view names, const std::vector<std::string_view>& header,
                        CsvColumnMapping& mapping) {
  while (!names.empty()) {
    std::size_t end = names.find(';');
    std::string_view pair = names.substr(0, end);
    names.remove_prefix(end == std::string_view::npos ? names.size() : end + 1);
    std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = pair.substr(0, equals);
    std::string_view wanted = pair.substr(equals + 1);
    if (key == "description") {
      find_description_columns(wanted, header, mapping);
      continue;
    }
    auto column = column_named(header, wanted);
    if (!column) continue;
    if (key == "date") mapping.date_column = *column;
    if (key == "amount") mapping.amount_column = *column;
    if (key == "counterparty_name") mapping.counterparty_name_column = *column;
    if (key == "counterparty_iban") mapping.counterparty_iban_column = *column;
    if (key == "reference") mapping.reference_column = *column;
    if (key == "credit_debit") mapping.credit_debit_column = *column;
  }
}

// Whether a line that did not read is no data at all: neither its date nor its amount column
// reads (a bank's summary or column-name line), as opposed to a data line with one faulty value.
bool holds_no_data(const std::vector<std::string_view>& fields, const CsvColumnMapping& mapping,
                   const DateLayout& layout) {
  Date date;
  bool date_reads =
      mapping.date_column < fields.size() && (layout.read(fields[mapping.date_column], date) ||
                                              parse_date(fields[mapping.date_column], mapping.date_format).has_value());
  bool amount_reads = mapping.amount_column < fields.size() &&
                      read_amount(fields[mapping.amount_column], mapping.either_decimal_mark, 0).has_value();
  return !date_reads && !amount_reads;
}

}  // namespace

void split_csv_line(std::string_view line, char delimiter, std::vector<std::string>& fields) {
  std::vector<std::string_view> views;
  std::string own(line);
  split_line_views(own, delimiter, views);
  fields.resize(views.size());
  for (std::size_t i = 0; i < views.size(); ++i) fields[i].assign(views[i]);
}

Result<BankStatementFile> parse_csv_bank(std::string upload, const CsvColumnMapping& mapping,
                                         std::string_view account_iban) {
  BankStatementFile file;
  file.source_format = SourceFormat::Csv;
  // The file keeps the upload, read-only for its users; the reader unquotes fields in it.
  auto source = std::make_unique<std::string>(std::move(upload));
  std::span<char> text = *source;
  file.source = std::move(source);
  BankStatement statement;
  statement.account_iban = std::string(account_iban);
  std::size_t lines = 1;  // a search per line feed, which memchr makes far quicker than a byte count
  const std::string_view whole = *file.source;
  for (std::size_t at = whole.find('\n'); at != std::string_view::npos; at = whole.find('\n', at + 1)) ++lines;
  reserve_entries(statement.entries, std::min(lines, kMaxFileEntries));
  const DateLayout layout(mapping.date_format);
  CsvColumnMapping active = mapping;  // the separator and the named columns as this file has them
  bool first_line = true;
  std::vector<std::string_view> fields;
  std::size_t line_number = 0;
  while (!text.empty()) {
    const char* feed = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
    std::size_t end = feed ? static_cast<std::size_t>(feed - text.data()) : text.size();
    std::span<char> raw_line = text.first(end);
    text = text.subspan(feed ? end + 1 : end);
    ++line_number;
    if (line_number <= mapping.skip_lines) continue;
    const bool header_line = mapping.has_header && line_number == mapping.skip_lines + 1;
    std::string_view trimmed = trim_unicode(std::string_view(raw_line.data(), raw_line.size()));
    if (trimmed.empty()) continue;
    std::span<char> line = raw_line.subspan(static_cast<std::size_t>(trimmed.data() - raw_line.data()), trimmed.size());
    if (first_line && mapping.detect_delimiter) active.delimiter = likely_delimiter(trimmed);
    first_line = false;
    if (statement.entries.size() == kMaxFileEntries)
      return fail(DomainError::import_error(std::string(kTooManyEntries)));
    split_line_views(line, active.delimiter, fields);
    auto read = read_entry(fields, active, layout, line_number, file.texts, statement.entries.emplace_back());
    if (read) continue;
    statement.entries.pop_back();
    if (header_line) {
      find_named_columns(mapping.column_names, fields, active);
    } else if (holds_no_data(fields, active, layout)) {
      file.skipped_lines.push_back({line_number, read.error().text()});
    } else {
      return fail(std::move(read).error());
    }
  }
  set_statement_dates(statement);
  file.statements.push_back(std::move(statement));
  return file;
}

}  // namespace mendavor::bank
