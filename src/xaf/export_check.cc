// The checks of an audit file before it is written: the references first (grouped per id, so
// that a thousand lines on one missing account are one thing to mend), then the values in the
// order of the file.
#include "xaf/export_check.h"

#include <fmt/format.h>

#include <map>
#include <unordered_set>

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

// How often an id without a row is named, and its first line (the lowest booking and line).
struct Naming {
  std::size_t count = 0;
  std::int64_t booking = 0;
  std::int64_t line = 0;
};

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

void check_bookings(std::span<const XafExportJournal> journals, ValueCheck& check) {
  for (const XafExportJournal& journal : journals) {
    check.length(fmt::format("journal {}", quoted(journal.id)), "id", journal.id, kIdLength);
    for (const XafExportTransaction& booking : journal.transactions) {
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
  }
}

// The totals of the file's lines as the writer adds them.
void check_totals(std::span<const XafExportJournal> journals, ValueCheck& check, ExportProblems& problems) {
  Decimal debit;
  Decimal credit;
  for (const XafExportJournal& journal : journals) {
    for (const XafExportTransaction& booking : journal.transactions) {
      for (const XafExportLine& line : booking.lines) {
        Decimal& side = line.debit_credit == DebitCredit::Debit ? debit : credit;
        auto sum = side.checked_add(line.amount);
        if (!sum) return problems.add("the totals of the lines leave the range of an exact decimal");
        side = *sum;
      }
    }
  }
  check.amount("the file's totals", "total debit", debit);
  check.amount("the file's totals", "total credit", credit);
}

// The ids that lines name without a row, per kind.
struct MissingReferences {
  std::map<std::string, Naming> accounts;
  std::map<std::string, Naming> relations;
};

void note(std::map<std::string, Naming>& missing, const std::string& id, std::int64_t booking, std::int64_t line) {
  Naming& naming = missing[id];
  if (naming.count++ == 0 || std::pair(booking, line) < std::pair(naming.booking, naming.line)) {
    naming.booking = booking;
    naming.line = line;
  }
}

using IdSet = std::unordered_set<std::string_view>;

void collect_missing(std::span<const XafExportJournal> journals, const IdSet& accounts, const IdSet& relations,
                     MissingReferences& missing) {
  for (const XafExportJournal& journal : journals) {
    for (const XafExportTransaction& booking : journal.transactions) {
      for (const XafExportLine& line : booking.lines) {
        if (!accounts.contains(line.account_id)) note(missing.accounts, line.account_id, booking.nr, line.line_nr);
        // An empty relation id names no relation.
        if (line.relation_id && !line.relation_id->empty() && !relations.contains(*line.relation_id)) {
          note(missing.relations, *line.relation_id, booking.nr, line.line_nr);
        }
      }
    }
  }
}

std::string lines_naming(const Naming& naming) {
  return fmt::format("{} line{} name{} it, the first {}", naming.count, naming.count == 1 ? "" : "s",
                     naming.count == 1 ? "s" : "", line_place(naming.booking, naming.line));
}

void check_references(const XafExportData& data, std::span<const XafExportJournal> journals_without_row,
                      ExportProblems& problems) {
  for (const XafExportJournal& journal : journals_without_row) {
    const std::size_t count = journal.transactions.size();
    if (count == 0) continue;  // its bookings went between the two reads
    // Highest number first: the last booking is the first the journal got.
    problems.add(fmt::format("journal {} has no row: {} posted booking{} of the year name{} it, the first {}",
                             quoted(journal.id), count, count == 1 ? "" : "s", count == 1 ? "s" : "",
                             booking_place(journal.transactions.back().nr)));
  }
  IdSet accounts;
  for (const XafExportAccount& account : data.ledger_accounts) accounts.insert(account.id);
  IdSet relations;
  for (const XafExportRelation& relation : data.relations) relations.insert(relation.id);
  MissingReferences missing;
  collect_missing(data.journals, accounts, relations, missing);
  collect_missing(journals_without_row, accounts, relations, missing);
  for (const auto& [id, naming] : missing.accounts) {
    problems.add(fmt::format("account {} has no ledger row: {}", quoted(id), lines_naming(naming)));
  }
  for (const XafExportVatCode& code : data.vat_codes) {
    for (const auto& [which, account] :
         {std::pair{"to-pay", &code.to_pay_account_id}, std::pair{"to-claim", &code.to_claim_account_id}}) {
      if (!*account || accounts.contains(**account)) continue;
      problems.add(
          fmt::format("VAT code {}: its {} account {} has no ledger row", quoted(code.id), which, quoted(**account)));
    }
  }
  for (const auto& [id, naming] : missing.relations) {
    problems.add(fmt::format("relation {} does not exist: {}", quoted(id), lines_naming(naming)));
  }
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

void check_export_data(const XafExportData& data, std::span<const XafExportJournal> journals_without_row,
                       ExportProblems& problems) {
  check_references(data, journals_without_row, problems);
  ValueCheck check(problems);
  check_header(data, check);
  check_master_data(data, check);
  check_bookings(data.journals, check);
  check_bookings(journals_without_row, check);
  check_totals(data.journals, check, problems);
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
