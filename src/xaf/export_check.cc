// The checks of an audit file before it is written: the references first (grouped per id, so
// that a thousand lines on one missing account are one thing to mend), then the values in the
// order of the file.
#include "xaf/export_check.h"

#include <fmt/format.h>

#include "ledger/booking_check.h"
#include "xaf/schema_codes.h"

namespace mendavor::xaf {
namespace {

// The schema's limits.
constexpr std::size_t kIdLength = 35;         // IdentificationString35
constexpr int kAmountDecimals = 2;            // Amount2decimals: fractionDigits
constexpr int kAmountDigits = 20;             // Amount2decimals: totalDigits
constexpr std::int64_t kLargestPeriod = 999;  // Nonnegativeinteger3
// Every booking is held to what the file can carry when it is booked.
static_assert(ledger::kAmountIntegerDigits + kAmountDecimals == kAmountDigits);

// A value quoted in a problem: at most this many bytes of it.
constexpr std::size_t kQuotedBytes = 40;

// Characters as the schema counts them: every byte that does not continue a UTF-8 sequence.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string quoted(std::string_view value) {
  if (value.size() <= kQuotedBytes) return fmt::format("'{}'", value);
  std::size_t cut = kQuotedBytes;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;  // keep whole characters
  return fmt::format("'{}...'", value.substr(0, cut));
}

// The digits of a decimal as the schema counts them: no leading zeros, no trailing fraction zeros.
int significant_digits(const Decimal& value) {
  __int128 mantissa = value.normalized().mantissa();
  if (mantissa < 0) mantissa = -mantissa;
  int digits = 1;
  while (mantissa >= 10) {
    mantissa /= 10;
    ++digits;
  }
  return digits;
}

std::string booking_place(std::int64_t booking) {
  return fmt::format("booking {}", booking);
}

std::string line_place(std::int64_t booking, std::int64_t line) {
  return fmt::format("booking {} line {}", booking, line);
}

using Naming = ExportCheck::Naming;

// The value checks of the schema's types, each adding a problem at `place` when it fails.
class ValueCheck {
 public:
  explicit ValueCheck(ExportProblems& problems) : problems_(problems) {}

  void length(std::string_view place, std::string_view element, std::string_view value, std::size_t largest) {
    if (characters(value) <= largest) return;
    problems_.add(fmt::format("{}: {} {} is longer than the {} characters the audit file allows", place, element,
                              quoted(value), largest));
  }
  void optional_length(std::string_view place, std::string_view element, const std::optional<std::string>& value,
                       std::size_t largest) {
    if (value) length(place, element, *value, largest);
  }
  void country(std::string_view place, std::string_view element, std::string_view code) {
    if (is_schema_country_code(code)) return;
    problems_.add(fmt::format("{}: {} {} is not an ISO 3166 country code", place, element, quoted(code)));
  }
  void currency(std::string_view place, std::string_view code) {
    if (is_schema_currency_code(code)) return;
    problems_.add(fmt::format("{}: currency {} is not an ISO 4217 currency code", place, quoted(code)));
  }
  void amount(std::string_view place, std::string_view element, const Decimal& value) {
    if (value.normalized().scale() > kAmountDecimals) {
      problems_.add(
          fmt::format("{}: {} {} has more than {} decimals", place, element, value.to_string(), kAmountDecimals));
    } else if (significant_digits(value) > kAmountDigits) {
      problems_.add(fmt::format("{}: {} {} has more than {} digits", place, element, value.to_string(), kAmountDigits));
    }
  }
  // The schema's date type has no year 0; every other year the writer can write.
  void date(std::string_view place, std::string_view element, const Date& value) {
    if (static_cast<int>(value.year()) != 0) return;
    problems_.add(
        fmt::format("{}: {} {} lies outside the dates the audit file allows", place, element, format_date(value)));
  }
  void period(std::string_view place, std::int64_t number) {
    if (number >= 0 && number <= kLargestPeriod) return;
    problems_.add(fmt::format("{}: period number {} is not one of 0 to {}", place, number, kLargestPeriod));
  }
  void address(std::string_view place, std::string_view element, const Address& address) {
    const std::string where = fmt::format("{} {}", place, element);
    length(where, "street", address.street, 999);
    length(where, "city", address.city, 50);
    length(where, "postal code", address.postal_code, 10);
    if (!address.country.empty()) country(where, "country", address.country);  // an empty one is left out
  }

 private:
  ExportProblems& problems_;
};

void check_header(const XafExportData& data, ValueCheck& check) {
  check.date("header", "start date", data.start_date);
  check.date("header", "end date", data.end_date);
  check.currency("header", data.currency);
  check.length("company", "id", data.company_ident, kIdLength);
  check.length("company", "name", data.company_name, 999);
}

void check_relation(const XafExportRelation& relation, ValueCheck& check) {
  const std::string place = fmt::format("relation {}", quoted(relation.id));
  check.length(place, "id", relation.id, kIdLength);
  check.length(place, "name", relation.name, 50);
  check.optional_length(place, "contact", relation.contact, 50);
  check.optional_length(place, "telephone", relation.telephone, 30);
  check.optional_length(place, "fax", relation.fax, 30);
  check.optional_length(place, "commerce number", relation.commerce_nr, 999);
  check.country(place, "tax registration country", relation.tax_registration_country);
  check.optional_length(place, "tax id", relation.tax_ident, 30);
  check.address(place, "street address", relation.street_address);
  if (relation.postal_address) check.address(place, "postal address", *relation.postal_address);
  for (const BankAccount& account : relation.bank_accounts) {
    check.length(place, "bank account", account.account_nr, kIdLength);
    check.optional_length(place, "bank id", account.bank_id, kIdLength);
  }
}

void check_master_data(const XafExportData& data, ValueCheck& check) {
  for (const XafExportRelation& relation : data.relations) check_relation(relation, check);
  for (const XafExportAccount& account : data.ledger_accounts) {
    const std::string place = fmt::format("account {}", quoted(account.id));
    check.length(place, "id", account.id, kIdLength);
    check.length(place, "description", account.description, 999);
  }
  for (const XafExportVatCode& code : data.vat_codes) {
    const std::string place = fmt::format("VAT code {}", quoted(code.id));
    check.length(place, "id", code.id, kIdLength);
    check.length(place, "description", code.description, 999);
  }
  for (const XafExportPeriod& period : data.periods) {
    const std::string place = fmt::format("period {}", unsigned{period.period_number});
    check.length(place, "description", period.description, 50);
    check.date(place, "start date", period.start_date);
    check.date(place, "end date", period.end_date);
  }
}

void check_booking(const XafExportTransaction& booking, ValueCheck& check) {
  const std::string place = booking_place(booking.nr);
  check.period(place, booking.period_number);
  check.date(place, "date", booking.date);
  for (const XafExportLine& line : booking.lines) {
    // Its account and relation are checked where their rows are, or named as missing.
    const std::string at = line_place(booking.nr, line.line_nr);
    check.optional_length(at, "document reference", line.doc_ref, 999);
    check.date(at, "effective date", line.effective_date);
    check.amount(at, "amount", line.amount);
    if (line.foreign_amount) check.amount(at, "amount in its currency", *line.foreign_amount);
    check.optional_length(at, "invoice reference", line.invoice_ref, 999);
  }
}

void note(std::map<std::string, Naming>& missing, const std::string& id, std::int64_t booking, std::int64_t line) {
  Naming& naming = missing[id];
  if (naming.count++ == 0 || std::pair(booking, line) < std::pair(naming.booking, naming.line)) {
    naming.booking = booking;
    naming.line = line;
  }
}

std::string lines_naming(const Naming& naming) {
  return fmt::format("{} line{} name{} it, the first {}", naming.count, naming.count == 1 ? "" : "s",
                     naming.count == 1 ? "s" : "", line_place(naming.booking, naming.line));
}

}  // namespace

void ExportProblems::add(std::string text) {
  ++count_;
  if (listed_.size() < kListed) listed_.push_back(std::move(text));
}

void ExportProblems::append(const ExportProblems& other) {
  count_ += other.count_;
  for (const std::string& text : other.listed_) {
    if (listed_.size() == kListed) break;
    listed_.push_back(text);
  }
}

ExportCheck::ExportCheck(const XafExportData& data) : data_(data) {
  for (const XafExportAccount& account : data.ledger_accounts) accounts_.insert(account.id);
  for (const XafExportRelation& relation : data.relations) relations_.insert(relation.id);
  ValueCheck check(master_values_);
  check_header(data, check);
  check_master_data(data, check);
}

void ExportCheck::start_journal(std::string_view id, bool has_row) {
  has_row_ = has_row;
  if (!has_row) without_row_.push_back(JournalWithoutRow{std::string(id)});
  ValueCheck check(booking_values_);
  check.length(fmt::format("journal {}", quoted(id)), "id", id, kIdLength);
}

void ExportCheck::booking(const XafExportTransaction& booking) {
  for (const XafExportLine& line : booking.lines) {
    if (!accounts_.contains(line.account_id)) note(missing_accounts_, line.account_id, booking.nr, line.line_nr);
    // An empty relation id names no relation.
    if (line.relation_id && !line.relation_id->empty() && !relations_.contains(*line.relation_id)) {
      note(missing_relations_, *line.relation_id, booking.nr, line.line_nr);
    }
  }
  ValueCheck check(booking_values_);
  check_booking(booking, check);
  if (!has_row_) {
    JournalWithoutRow& journal = without_row_.back();
    ++journal.bookings;
    journal.last_booking = booking.nr;  // in file order the last is the first the journal got
  } else if (!totals_overflow_ && !totals_.add(booking)) {
    totals_overflow_ = true;
  }
}

void ExportCheck::finish(ExportProblems& problems) const {
  for (const JournalWithoutRow& journal : without_row_) {
    const std::size_t count = journal.bookings;
    if (count == 0) continue;  // its bookings went between the two reads
    problems.add(fmt::format("journal {} has no row: {} posted booking{} of the year name{} it, the first {}",
                             quoted(journal.id), count, count == 1 ? "" : "s", count == 1 ? "s" : "",
                             booking_place(journal.last_booking)));
  }
  for (const auto& [id, naming] : missing_accounts_) {
    problems.add(fmt::format("account {} has no ledger row: {}", quoted(id), lines_naming(naming)));
  }
  for (const XafExportVatCode& code : data_.vat_codes) {
    for (const auto& [which, account] :
         {std::pair{"to-pay", &code.to_pay_account_id}, std::pair{"to-claim", &code.to_claim_account_id}}) {
      if (!*account || accounts_.contains(**account)) continue;
      problems.add(
          fmt::format("VAT code {}: its {} account {} has no ledger row", quoted(code.id), which, quoted(**account)));
    }
  }
  for (const auto& [id, naming] : missing_relations_) {
    problems.add(fmt::format("relation {} does not exist: {}", quoted(id), lines_naming(naming)));
  }
  problems.append(master_values_);
  problems.append(booking_values_);
  // The totals of the file's lines as the writer adds them.
  if (totals_overflow_) return problems.add("the totals of the lines leave the range of an exact decimal");
  ValueCheck check(problems);
  check.amount("the file's totals", "total debit", totals_.debit);
  check.amount("the file's totals", "total credit", totals_.credit);
}

void check_export_data(const XafExportData& data, std::span<const XafExportJournal> journals_without_row,
                       ExportProblems& problems) {
  ExportCheck check(data);
  auto check_journals = [&](std::span<const XafExportJournal> journals, bool have_rows) {
    for (const XafExportJournal& journal : journals) {
      check.start_journal(journal.id, have_rows);
      for (const XafExportTransaction& booking : journal.transactions) check.booking(booking);
    }
  };
  check_journals(data.journals, true);
  check_journals(journals_without_row, false);
  check.finish(problems);
}

DomainError export_refusal(std::int32_t year, const ExportProblems& problems) {
  const std::size_t count = problems.count();
  std::string text =
      fmt::format("The audit file of {} is not written: {} problem{} in the books", year, count, count == 1 ? "" : "s");
  if (count > problems.listed().size()) text += fmt::format(" (the first {} follow)", problems.listed().size());
  text += ": ";
  for (std::size_t i = 0; i < problems.listed().size(); ++i) {
    if (i > 0) text += "; ";
    text += problems.listed()[i];
  }
  return DomainError::export_error(std::move(text));
}

}  // namespace mendavor::xaf
