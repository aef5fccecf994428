// The MT940 reader: the blocks cut into statements, then one pass over the lines of each, reading
// only the tags that carry the account, the balances and the entries. Everything is byte-based, so
// any input is safe; the fixed-width date of a ":61:" line must be ASCII or the line fails with
// the date message.
#include "bank/mt940.h"

#include <algorithm>
#include <charconv>

#include "bank/mt940_details.h"
#include "bank/text_scan.h"

namespace mendavor::bank {
namespace {

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A two-character number with an optional leading sign ("+5", "-5" only where `allow_minus`).
std::optional<int> small_number(std::string_view text, bool allow_minus) {
  if (!text.empty() && text[0] == '-' && !allow_minus) return std::nullopt;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    bool negative = text[0] == '-';
    auto rest = small_number(text.substr(1), false);
    if (!rest || text.size() == 1) return std::nullopt;
    return negative ? -*rest : *rest;
  }
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// An MT940 amount: digits and one decimal point, no sign of its own (the mark carries the side),
// so a sign is as foreign as any other character.
std::expected<Decimal, std::string> unsigned_amount(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    return std::unexpected(std::string("Invalid decimal: unknown character"));
  }
  return Decimal::parse(text);
}

// The first `count` characters of `text` (UTF-8), for messages that quote a fixed-width part.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  while (i < text.size() && count > 0) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    --count;
  }
  return text.substr(0, i);
}

bool is_digit(char c) {
  return static_cast<unsigned>(c - '0') <= 9;
}

Result<Date> value_date(std::string_view rest) {
  std::string_view six = rest.substr(0, 6);
  auto invalid = [&] {
    return fail(DomainError::import_error("Invalid date in :61:: " + std::string(first_characters(rest, 6))));
  };
  int year = 0;
  int month = 0;
  int day = 0;
  if (std::all_of(six.begin(), six.end(), is_digit)) {
    // The usual YYMMDD: the same values as small_number gives, without its sign handling.
    auto pair = [&](std::size_t at) { return (six[at] - '0') * 10 + (six[at + 1] - '0'); };
    year = 2000 + pair(0);
    month = pair(2);
    day = pair(4);
  } else {
    for (char c : six) {
      if (static_cast<unsigned char>(c) >= 0x80) return invalid();
    }
    year = 2000 + small_number(six.substr(0, 2), true).value_or(25);
    month = small_number(six.substr(2, 2), false).value_or(1);
    day = small_number(six.substr(4, 2), false).value_or(1);
  }
  if (month < 1 || day < 1 || !is_valid_date(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) {
    return invalid();
  }
  return Date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
              std::chrono::day{static_cast<unsigned>(day)}};
}

bool is_four_digits(std::string_view text) {
  return text.size() >= 4 && std::all_of(text.begin(), text.begin() + 4, is_digit);
}

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The debit/credit mark of a ":61:" line and what it leaves: "C", "D", or the reversals "RC" (a
// credit taken back, so money goes out) and "RD" (a debit taken back, so money comes in), in
// either case (some banks write "d" and "c"). Nothing when `text` starts with none of them.
struct Mark {
  CreditDebit side = CreditDebit::Credit;
  bool reversal = false;
  std::string_view after;
};
std::optional<Mark> mark_of(std::string_view text) {
  char first = text.empty() ? '\0' : ascii_upper(text[0]);
  char second = text.size() < 2 ? '\0' : ascii_upper(text[1]);
  if (first == 'R' && second == 'C') return Mark{CreditDebit::Debit, true, text.substr(2)};
  if (first == 'R' && second == 'D') return Mark{CreditDebit::Credit, true, text.substr(2)};
  if (first == 'C') return Mark{CreditDebit::Credit, false, text.substr(1)};
  if (first == 'D') return Mark{CreditDebit::Debit, false, text.substr(1)};
  return std::nullopt;
}

// Reads a ":61:" line (the text after the tag) into `entry`, a fresh entry, laid out as: value
// date YYMMDD, an optional entry date MMDD, the mark, an optional funds-code letter (the third
// letter of the currency), the amount with a decimal comma, then the transaction type, the
// customer reference and "//" with the bank's reference. Gives whether the line is a reversal.
Result<bool> statement_line(std::string_view rest, BankEntry& entry) {
  if (rest.size() < 16) return fail(DomainError::import_error("MT940 :61: line too short: " + std::string(rest)));
  entry.date = TRY(value_date(rest));
  std::string_view after_date = rest.substr(6);
  if (is_four_digits(after_date)) after_date.remove_prefix(4);  // the entry date, not kept
  auto mark = mark_of(after_date);
  if (!mark) return fail(DomainError::import_error("No C/D indicator in :61:: " + std::string(rest)));
  entry.credit_debit = mark->side;
  // The amount starts with a digit or its comma, so a letter here is the funds code.
  std::string_view tail = mark->after;
  if (!tail.empty() && is_ascii_letter(tail.front())) tail.remove_prefix(1);
  std::size_t letter = 0;
  while (letter < tail.size() && !is_ascii_letter(tail[letter])) ++letter;
  if (auto plain = plain_amount(tail.substr(0, letter), false)) {
    entry.amount = plain->magnitude;
  } else {
    PointText amount_text(tail.substr(0, letter));
    auto amount = unsigned_amount(amount_text.view());
    if (!amount) {
      return fail(
          DomainError::import_error("Invalid amount '" + std::string(amount_text.view()) + "': " + amount.error()));
    }
    entry.amount = *amount;
  }
  std::string_view codes = tail.substr(letter);
  if (auto start = codes.find("//"); start != std::string_view::npos) {
    std::string_view reference = codes.substr(start + 2);
    entry.reference.emplace(reference.substr(0, reference.find("//")));
  }
  return mark->reversal;
}

// The lines after the open entry's ":61:" line that belong to it: the statement line's
// supplementary details (before ":86:") and the information (the ":86:" text after its tag and
// the lines that continue it). Both are stretches of the file's text, gathered without a copy.
struct DetailSpans {
  enum class Gathering { None, Supplementary, Information };
  Gathering gathering = Gathering::None;
  std::string_view supplementary;
  std::string_view information;
};

// `span` grown to the end of `line`, a later line of the same text.
void extend(std::string_view& span, std::string_view line) {
  if (span.data() == nullptr) {
    span = line;
  } else {
    span = std::string_view(span.data(), static_cast<std::size_t>(line.data() + line.size() - span.data()));
  }
}

// What is kept while one block is read. The open entry (the last ":61:" line, still gathering
// its details) is the last of `entries` while `open` is set.
struct BlockState {
  std::string account;
  std::string currency;  // of the balances, else the one after the account; empty when neither gives one
  std::optional<Decimal> opening;
  std::optional<Decimal> closing;
  std::vector<BankEntry> entries;
  bool open = false;
  bool open_is_reversal = false;
  DetailSpans details;                  // of the open entry
  std::size_t* file_entries = nullptr;  // entries read so far in the whole file
  TextStore* texts = nullptr;           // the file's, for the descriptions built here
};

// Ends the gathering of the open entry's details and reads them. A reversal's description says
// that it is one, before the text the bank gave it.
void close_open_entry(BlockState& block) {
  if (!block.open) return;
  block.open = false;
  BankEntry& entry = block.entries.back();
  Mt940Details details = read_mt940_details(block.details.supplementary, block.details.information, *block.texts);
  block.details = DetailSpans{};
  entry.description = details.description;
  entry.counterparty_name = details.counterparty_name;
  entry.counterparty_iban = details.counterparty_iban;
  entry.counterparty_bic = details.counterparty_bic;
  if (!block.open_is_reversal) return;
  if (entry.description.empty()) {
    entry.description = "Storno";
  } else {
    entry.description = block.texts->keep("Storno: " + std::string(entry.description));
  }
}

bool is_opening_balance(std::string_view line) {
  return line.starts_with(":60F:") || line.starts_with(":60M:");
}
bool is_closing_balance(std::string_view line) {
  return line.starts_with(":62F:") || line.starts_with(":62M:");
}

// Lines after which no detail belongs to the last entry: the closing balance ends the statement's
// entries, a lone "-" ends the message, and ":20:" starts the next one. So the header lines some
// banks write before each message's ":20:" are never taken for a counterparty.
bool ends_entries(std::string_view line) {
  return line == "-" || is_closing_balance(line) || line.starts_with(":20:");
}

// A line of the open entry's details: it continues what the entry gathers at this point.
void continuation_line(BlockState& block, std::string_view raw) {
  if (!block.open) return;
  DetailSpans& details = block.details;
  if (details.gathering == DetailSpans::Gathering::Supplementary) extend(details.supplementary, raw);
  if (details.gathering == DetailSpans::Gathering::Information) extend(details.information, raw);
}

// A tag: ":", two or three digits, an optional capital, ":" (":20:", ":61:", ":60F:", ":940:").
// A line that starts with ":" in another way continues the text before it.
bool is_tag(std::string_view line) {
  std::size_t at = 1;
  while (at < line.size() && at <= 3 && is_digit(line[at])) ++at;
  if (at < 3) return false;
  if (at < line.size() && line[at] >= 'A' && line[at] <= 'Z') ++at;
  return at < line.size() && line[at] == ':';
}

bool is_currency_code(std::string_view text) {
  return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// ":25:" holds the account, often with its currency written after it ("NL91ABNA0417164300EUR",
// "0417164300 EUR"). Only three capitals at the end that follow a digit or a space are that
// currency: an account may hold the letters "EUR" itself, and a BIC-and-number form
// ("ABNANL2A/0417164300") has none.
void read_account(BlockState& block, std::string_view field) {
  std::string_view account = trim_unicode(field);
  if (account.size() > 3 && (is_digit(account[account.size() - 4]) || account[account.size() - 4] == ' ') &&
      is_currency_code(account.substr(account.size() - 3))) {
    if (block.currency.empty()) block.currency = std::string(account.substr(account.size() - 3));
    account.remove_suffix(3);
  }
  block.account = std::string(trim_unicode(account));
}

bool is_ascii_letters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_ascii_letter);
}
bool is_ascii(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A balance line: its five-character tag, then the mark, the date (YYMMDD), the currency and the
// amount. Without the currency its place holds the amount's first digits, which must not be
// read as a currency and the rest as the balance.
Result<Decimal> read_balance(std::string_view line) {
  std::string_view t = line.substr(5);
  if (t.size() >= 10 && is_ascii(t.substr(0, 10)) && !is_ascii_letters(t.substr(7, 3))) {
    return fail(DomainError::import_error("MT940 balance without currency: " + std::string(line)));
  }
  return parse_mt940_balance(t);
}

// A balance is its mark, the date (YYMMDD), the currency and the amount; the balances' currency
// is the statement's.
void take_balance_currency(BlockState& block, std::string_view balance) {
  if (balance.size() >= 10 && is_currency_code(balance.substr(7, 3)))
    block.currency = std::string(balance.substr(7, 3));
}

// `line` trimmed, `raw` as written (without its line end).
Result<void> read_line(BlockState& block, std::string_view line, std::string_view raw) {
  if (ends_entries(line)) close_open_entry(block);
  if (line[0] != ':' || !is_tag(line)) {
    continuation_line(block, raw);
    return {};
  }
  block.details.gathering = DetailSpans::Gathering::None;
  if (line.starts_with(":61:")) {
    if (++*block.file_entries > kMaxFileEntries) return fail(DomainError::import_error(std::string(kTooManyEntries)));
    close_open_entry(block);
    block.open = true;
    block.open_is_reversal = TRY(statement_line(line.substr(4), block.entries.emplace_back()));
    block.details.gathering = DetailSpans::Gathering::Supplementary;
  } else if (line.starts_with(":86:")) {
    if (block.open) {
      // A later ":86:" of the same entry replaces the earlier one.
      block.details.information = raw.substr(raw.find(":86:") + 4);
      block.details.gathering = DetailSpans::Gathering::Information;
    }
  } else if (line.starts_with(":25:")) {
    read_account(block, line.substr(4));
  } else if (is_opening_balance(line)) {
    block.opening = TRY(read_balance(line));
    take_balance_currency(block, line.substr(5));
  } else if (is_closing_balance(line)) {
    block.closing = TRY(read_balance(line));
    take_balance_currency(block, line.substr(5));
  }
  return {};
}

// How many ":61:" tags the block holds, at most the file's limit: the entries to make room for.
std::size_t tag_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find(":61:"); at != std::string_view::npos && count < kMaxFileEntries;
       at = text.find(":61:", at + 4)) {
    ++count;
  }
  return count;
}

Result<void> read_statement(std::string_view block_text, std::size_t& file_entries, TextStore& texts,
                            std::vector<BankStatement>& statements) {
  BlockState block;
  block.file_entries = &file_entries;
  block.texts = &texts;
  reserve_entries(block.entries, tag_count(block_text));
  while (!block_text.empty()) {
    std::size_t end = block_text.find('\n');
    std::string_view raw = block_text.substr(0, end);
    block_text.remove_prefix(end == std::string_view::npos ? block_text.size() : end + 1);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    std::string_view line = trim_unicode(raw);
    if (!line.empty()) TRY(read_line(block, line, raw));
  }
  close_open_entry(block);
  if (block.account.empty() && block.entries.empty()) return {};
  BankStatement statement;
  statement.account_iban = std::move(block.account);
  if (!block.currency.empty()) statement.currency = std::move(block.currency);
  statement.opening_balance = block.opening.value_or(Decimal{});
  statement.closing_balance = block.closing.value_or(Decimal{});
  statement.opening_given = block.opening.has_value();
  statement.closing_given = block.closing.has_value();
  statement.entries = std::move(block.entries);
  set_statement_dates(statement);
  statements.push_back(std::move(statement));
  return {};
}

// The pieces between "{4:" markers, each cut before its "-}" and without trailing "}".
std::vector<std::string_view> blocks_of(std::string_view text) {
  if (text.find("{4:") == std::string_view::npos) return {text};
  std::vector<std::string_view> blocks;
  std::size_t start = 0;
  for (;;) {
    std::size_t next = text.find("{4:", start);
    std::string_view piece = text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    piece = piece.substr(0, piece.find("-}"));
    while (!piece.empty() && piece.back() == '}') piece.remove_suffix(1);
    blocks.push_back(piece);
    if (next == std::string_view::npos) break;
    start = next + 3;
  }
  return blocks;
}

// The statements of a block, each with its own account, balances and entries. A statement starts
// at every ":20:" line (each message of a file without envelopes has one), and at a ":25:" line
// that follows an account, a balance or an entry of the statement before it, for files that
// leave out ":20:". The lines before a ":20:" (a bank's header lines, a lone "-") end the
// statement before it, where they belong to no entry.
std::vector<std::string_view> statements_of(std::string_view block) {
  std::vector<std::string_view> statements;
  std::size_t start = 0;
  bool has_content = false;  // the statement from `start` has an account, a balance or an entry
  for (std::size_t at = 0; at < block.size();) {
    std::size_t end = std::min(block.find('\n', at), block.size());
    std::string_view line = trim_unicode(block.substr(at, end - at));
    bool is_account = line.starts_with(":25:");
    if ((line.starts_with(":20:") || (is_account && has_content)) && at > start) {
      statements.push_back(block.substr(start, at - start));
      start = at;
      has_content = false;
    }
    has_content =
        has_content || is_account || line.starts_with(":61:") || is_opening_balance(line) || is_closing_balance(line);
    at = end + 1;
  }
  statements.push_back(block.substr(start));
  return statements;
}

}  // namespace

Result<Decimal> parse_mt940_balance(std::string_view t) {
  if (t.size() < 10) return fail(DomainError::import_error("MT940 balance too short: " + std::string(t)));
  // A multi-byte character in the fixed-width head would cut the amount inside a character.
  std::string_view head = t.substr(0, 10);
  bool ascii_head = is_ascii(head);
  std::string amount_text = comma_to_point(ascii_head ? t.substr(10) : t);
  if (!ascii_head) {
    return fail(DomainError::import_error("Invalid balance '" + amount_text + "': Invalid decimal: unknown character"));
  }
  auto amount = unsigned_amount(amount_text);
  if (!amount) return fail(DomainError::import_error("Invalid balance '" + amount_text + "': " + amount.error()));
  // The mark says on which side the balance stands: D is an overdrawn account.
  return ascii_upper(t[0]) == 'D' ? -*amount : *amount;
}

Result<BankStatementFile> parse_mt940(std::string text) {
  BankStatementFile file;
  file.source_format = SourceFormat::Mt940;
  file.source = std::make_unique<const std::string>(std::move(text));
  std::string_view text_view = *file.source;
  if (text_view.starts_with(kUtf8Bom)) text_view.remove_prefix(kUtf8Bom.size());
  std::size_t entries = 0;
  for (std::string_view block : blocks_of(text_view)) {
    for (std::string_view statement : statements_of(block)) {
      TRY(read_statement(statement, entries, file.texts, file.statements));
    }
  }
  return file;
}

}  // namespace mendavor::bank
