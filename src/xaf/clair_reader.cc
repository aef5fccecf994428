// The CLAIR reader: the encoding rule, the record reading and the conversion with its messages.
#include "xaf/clair_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/text_case.h"
#include "core/validation.h"
#include "json/record.h"
#include "xaf/booking_numbers.h"
#include "xaf/clair_records.h"
#include "xml/encoding.h"

namespace mendavor::xaf {
namespace {

// How many leading bytes may name the encoding (the XML declaration stands there).
constexpr std::size_t kDeclarationBytes = 200;

bool is_windows_1252(std::string_view lower_name) {
  return lower_name == "windows-1252" || lower_name == "cp1252" || lower_name == "x-cp1252";
}

struct DecodedText {
  std::string text;
  bool fallback = false;  // not UTF-8 and not named ISO-8859-1: read as ISO-8859-1 all the same
};

// The upload as text: Windows-1252 when the declaration names it; ISO-8859-1 when the first bytes
// name it (or when the bytes are not UTF-8), UTF-8 otherwise. A cut through a character, or a byte that is not UTF-8
// among the first bytes, leaves the decision to the validity of the whole.
DecodedText decoded_text(std::string_view bytes) {
  if (auto name = xml::declared_encoding(bytes); name && is_windows_1252(ascii_lower(*name))) {
    return {xml::decode_windows_1252(bytes)};
  }
  std::string_view head = bytes.substr(0, std::min(bytes.size(), kDeclarationBytes));
  if (is_valid_utf8(head) && ascii_lower(head).find("iso-8859-1") != std::string::npos) {
    return {xml::decode_latin1(bytes)};
  }
  if (is_valid_utf8(bytes)) return {std::string(bytes)};
  return {xml::decode_latin1(bytes), true};
}

// The text with "ISO-8859-1", then "iso-8859-1", replaced by "UTF-8" wherever they stand, so that
// the declaration matches the text the XML reader is given.
std::string with_utf8_name(std::string text) {
  for (std::string_view name : {std::string_view("ISO-8859-1"), std::string_view("iso-8859-1")}) {
    std::size_t at = text.find(name);
    if (at == std::string::npos) continue;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (; at != std::string::npos; at = text.find(name, from)) {
      out.append(text, from, at - from);
      out += "UTF-8";
      from = at + name.size();
    }
    out.append(text, from);
    text = std::move(out);
  }
  return text;
}

std::string trimmed(std::string_view text) {
  return std::string(trim_white_space(text));
}

std::optional<std::string> present(std::string_view text) {
  std::string_view kept = trim_white_space(text);
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

DomainError import(std::string text) {
  return DomainError::import_error(std::move(text));
}

// "Invalid date '{as given}': {reason}" on failure.
Result<Date> parse_clair_date(std::string_view text) {
  auto date = parse_date(trim_white_space(text), "%Y-%m-%d");
  if (!date) return fail(import(fmt::format("Invalid date '{}': {}", text, date.error())));
  return *date;
}

// A signed integer of [min, max] from trimmed text; the integer parser's reason on failure.
std::expected<std::int64_t, std::string> parse_integer(std::string_view text, std::int64_t min, std::int64_t max) {
  __int128 value = 0;
  std::string reason;
  if (!json::parse_integer_text(trim_white_space(text), true, min, max, value, reason)) {
    return std::unexpected(std::move(reason));
  }
  return static_cast<std::int64_t>(value);
}

JournalType journal_type_of(std::string_view type) {
  static constexpr std::pair<std::string_view, JournalType> kTypes[] = {
      {"Beginbalans", JournalType::Opening},         {"Inkoop", JournalType::Purchase},
      {"Inkomende facturen", JournalType::Purchase}, {"Verkoop", JournalType::Sales},
      {"Uitgaande facturen", JournalType::Sales},    {"Bank", JournalType::Bank},
      {"Kas-bank-giro", JournalType::Bank},          {"Kas", JournalType::Cash},
  };
  for (const auto& [text, kind] : kTypes) {
    if (type == text) return kind;
  }
  return JournalType::Memorial;  // "Memoriaal", no type, and every text outside the table
}

Address converted_address(const std::optional<ClairAddress>& address) {
  if (!address) return Address{};
  std::string country = trimmed(address->country);
  if (country.empty()) country = "NL";
  return Address{trimmed(address->address), trimmed(address->city), trimmed(address->postalCode), std::move(country)};
}

ParsedRelation converted_relation(const ClairCustomerSupplier& record) {
  ParsedRelation relation;
  relation.id = trimmed(record.custSupID);
  relation.name = trimmed(record.companyName);
  relation.contact = present(record.contact);
  relation.telephone = present(record.telephone);
  relation.fax = present(record.fax);
  relation.email = present(record.eMail);
  relation.website = present(record.website);
  if (record.taxRegistrationNr.starts_with("NL")) relation.tax_registration_country = "NL";
  relation.tax_ident = present(record.taxRegistrationNr);
  relation.street_address = converted_address(record.streetAddress);
  if (record.postalAddress) relation.postal_address = converted_address(record.postalAddress);
  return relation;
}

ParsedLedgerAccount converted_account(const ClairLedgerAccount& record) {
  ParsedLedgerAccount account;
  account.id = trimmed(record.accountID);
  account.description = trimmed(record.accountDesc);
  std::string type = trimmed(record.accountType);
  account.account_type = type == "Balans" ? AccountType::Balance : AccountType::ProfitLoss;
  if (!type.empty() && type != "Balans") account.category = std::move(type);
  return account;
}

Result<std::optional<Decimal>> converted_amount(std::string_view as_read, std::string_view name) {
  std::string_view text = trim_white_space(as_read);
  if (text.empty()) return std::optional<Decimal>{};
  auto amount = Decimal::parse(text);
  if (!amount) return fail(import(fmt::format("Invalid {} '{}': {}", name, text, amount.error())));
  return std::optional<Decimal>(*amount);
}

Result<ParsedTransactionLine> converted_line(const ClairTransactionLine& record) {
  ParsedTransactionLine line;
  auto nr = parse_integer(record.recordID, INT64_MIN, INT64_MAX);
  if (!nr) return fail(import(fmt::format("Invalid CLAIR recordID '{}': {}", record.recordID, nr.error())));
  line.line_nr = *nr;
  std::string_view effective = record.effectiveDate;
  if (trim_white_space(effective).empty()) effective = "1970-01-01";
  line.effective_date = TRY(parse_clair_date(effective));
  auto debit = TRY(converted_amount(record.debitAmount, "debitAmount"));
  auto credit = TRY(converted_amount(record.creditAmount, "creditAmount"));
  // One amount with its side: a non-zero debit wins, then a non-zero credit; signs and decimal
  // places stay as written.
  if (debit && !debit->is_zero()) {
    line.amount = *debit;
    line.debit_credit = DebitCredit::Debit;
  } else if (credit && !credit->is_zero()) {
    line.amount = *credit;
    line.debit_credit = DebitCredit::Credit;
  } else {
    line.amount = Decimal();
    line.debit_credit = DebitCredit::Debit;
  }
  line.account_id = trimmed(record.accountID);
  line.description = trimmed(record.description);
  line.doc_ref = present(record.documentID);
  line.relation_id = present(record.custSupID);
  return line;
}

Result<ParsedTransaction> converted_transaction(ClairTransaction& record, const std::string& journal_id) {
  ParsedTransaction booking;
  auto nr = parse_integer(record.transactionID, INT64_MIN, INT64_MAX);
  if (!nr) {
    return fail(import(fmt::format("Invalid CLAIR transactionID '{}': {}", record.transactionID, nr.error())));
  }
  booking.nr = *nr;
  booking.date = TRY(parse_clair_date(record.transactionDate));
  auto month = clair_period_month(record.period);
  booking.period_number = month ? *month : static_cast<std::uint8_t>(static_cast<unsigned>(booking.date.month()));
  booking.period_from_date = !month;
  booking.lines.reserve(record.line.size());
  for (const ClairTransactionLine& line : record.line) booking.lines.push_back(TRY(converted_line(line)));
  number_lines(booking.lines);                            // lines that share a recordID are numbered by position
  std::vector<ClairTransactionLine>().swap(record.line);  // done with: the records shrink as the result grows
  booking.journal_id = journal_id;
  booking.description = trimmed(record.description);
  return booking;
}

Result<Decimal> converted_total(std::string_view as_read, std::string_view name) {
  auto total = Decimal::parse(trim_white_space(as_read));
  if (!total) return fail(import(fmt::format("Invalid {}: {}", name, total.error())));
  return *total;
}

// The periods the bookings name, one per month, sorted: whole calendar months of `year`.
Result<std::vector<ParsedPeriod>> derived_periods(const ClairTransactions& transactions, std::int32_t year) {
  std::array<bool, 13> named{};
  for (const ClairJournal& journal : transactions.journal) {
    for (const ClairTransaction& booking : journal.transaction) {
      if (auto month = clair_period_month(booking.period)) named[*month] = true;
    }
  }
  std::vector<ParsedPeriod> periods;
  for (unsigned month = 1; month <= 12; ++month) {
    if (!named[month]) continue;
    // A year outside the calendar's range has no last day of the month: refused rather than
    // handed on as a date that does not exist.
    if (!is_valid_date(year, month, 1)) return fail(import("Invalid fiscalYear: input is out of range"));
    Date first{std::chrono::year(year), std::chrono::month(month), std::chrono::day(1)};
    periods.push_back(ParsedPeriod{static_cast<std::uint8_t>(month), fmt::format("Periode {}", month), first,
                                   last_day_of_month(year, month)});
  }
  return periods;
}

Result<ParsedAuditFile> converted(ClairAuditFile& document) {
  const ClairHeader& header = document.header;
  ParsedAuditFile file;
  auto year = parse_integer(header.fiscalYear, INT32_MIN, INT32_MAX);
  if (!year) return fail(import(fmt::format("Invalid fiscalYear: {}", year.error())));
  TRY(parse_clair_date(header.startDate));
  TRY(parse_clair_date(header.endDate));
  TRY(parse_clair_date(header.dateCreated));
  file.header = XafHeader{static_cast<std::int32_t>(*year), trimmed(header.startDate),   trimmed(header.endDate),
                          trimmed(header.currencyCode),     trimmed(header.dateCreated), trimmed(header.productID),
                          trimmed(header.productVersion)};
  file.company_ident = trimmed(header.companyID);
  file.company_name = trimmed(header.companyName);
  if (header.taxRegistrationNr.starts_with("NL")) file.tax_registration_country = "NL";
  file.tax_reg_ident = trimmed(header.taxRegistrationNr);

  if (document.customersSuppliers) {
    for (const ClairCustomerSupplier& record : document.customersSuppliers->customerSupplier) {
      file.relations.push_back(converted_relation(record));
    }
  }
  for (const ClairLedgerAccount& record : document.generalLedger.ledgerAccount) {
    file.ledger_accounts.push_back(converted_account(record));
  }
  ClairTransactions& transactions = document.transactions;
  file.periods = TRY(derived_periods(transactions, file.header.fiscalYear));
  for (ClairJournal& journal : transactions.journal) {
    std::string id = trimmed(journal.journalID);
    std::string description = trimmed(journal.description);
    if (description.empty()) description = id;
    file.journals.push_back(
        ParsedJournal{std::move(id), std::move(description), journal_type_of(trim_white_space(journal.type))});
    for (ClairTransaction& record : journal.transaction) {
      file.transactions.push_back(TRY(converted_transaction(record, journal.journalID)));
    }
    std::vector<ClairTransaction>().swap(journal.transaction);
  }
  file.total_debit = TRY(converted_total(transactions.totalDebit, "totalDebit"));
  file.total_credit = TRY(converted_total(transactions.totalCredit, "totalCredit"));
  auto count = parse_integer(transactions.numberEntries, INT64_MIN, INT64_MAX);
  file.lines_count = count ? *count : 0;
  return file;
}

}  // namespace

std::optional<std::uint8_t> clair_period_month(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty()) return std::nullopt;
  std::string_view piece = text.size() == 1 ? text : text.substr(text.size() - 2);
  // The last two bytes must start a character: not the tail of a multi-byte one.
  if ((static_cast<unsigned char>(piece.front()) & 0xC0) == 0x80) return std::nullopt;
  if (piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int month = 0;
  for (char c : piece) month = month * 10 + (c - '0');
  if (month < 1 || month > 12) return std::nullopt;
  return static_cast<std::uint8_t>(month);
}

Result<ParsedAuditFile> read_clair(std::string_view bytes) {
  DecodedText decoded;
  std::string text;
  try {
    decoded = decoded_text(bytes);
    text = with_utf8_name(std::move(decoded.text));
  } catch (const std::bad_alloc& error) {
    return fail(import(fmt::format("Failed to read CLAIR file: {}", error.what())));
  }
  xml::MemoryInput input(text);
  auto document = read_clair_document(input);
  if (!document) return fail(import("CLAIR parse error: " + document.error()));
  ParsedAuditFile file = TRY(converted(*document));
  file.encoding_fallback = decoded.fallback;
  return file;
}

}  // namespace mendavor::xaf
