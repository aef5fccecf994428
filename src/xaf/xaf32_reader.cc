// The XAF 3.2 reader: the UTF-8 and namespace checks, the record reading, and the conversion of
// the records into the parse result with the reader's messages.
#include "xaf/xaf32_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "core/validation.h"
#include "json/record.h"
#include "xaf/booking_numbers.h"
#include "xaf/xaf32_records.h"
#include "xml/encoding.h"
#include "xml/record_reader.h"
#include "xml/white_space.h"

namespace mendavor::xaf {
namespace {

// The upload with every occurrence of `removed` left out, streamed to the XML reader so that the
// text is never copied whole.
class RemovingInput final : public xml::Input {
 public:
  // REQUIRES: `text` and `removed` outlive the input.
  RemovingInput(std::string_view text, std::string_view removed)
      : rest_(text), removed_(removed), searcher_(removed.begin(), removed.end()), next_(find_next()) {}

  Result<std::size_t> read(char* buffer, std::size_t size) override {
    std::size_t written = 0;
    while (written < size && !rest_.empty()) {
      if (next_ == 0) {
        rest_.remove_prefix(removed_.size());
        next_ = find_next();
        continue;
      }
      std::size_t n = std::min({size - written, next_, rest_.size()});
      std::copy_n(rest_.data(), n, buffer + written);
      written += n;
      rest_.remove_prefix(n);
      if (next_ != std::string_view::npos) next_ -= n;
    }
    return written;
  }

 private:
  // The next occurrence in rest_. The declaration starts with a blank, which a plain find would
  // stop at on every line of the file before comparing.
  std::size_t find_next() const {
    auto found = std::search(rest_.begin(), rest_.end(), searcher_);
    return found == rest_.end() ? std::string_view::npos : static_cast<std::size_t>(found - rest_.begin());
  }

  std::string_view rest_;
  std::string_view removed_;
  std::boyer_moore_horspool_searcher<std::string_view::const_iterator> searcher_;
  std::size_t next_;  // where the next occurrence starts in rest_; npos when none is left
};

// A signed 64-bit integer written as decimal digits after an optional sign, blanks around it.
std::optional<std::int64_t> integer_of(std::string_view text) {
  __int128 value = 0;
  std::string reason;
  if (!json::parse_integer_text(trim_white_space(text), true, INT64_MIN, INT64_MAX, value, reason)) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// The text trimmed, moved out of the record (the records are dropped after the conversion).
std::string trimmed(std::string& text) {
  std::string_view kept = trim_white_space(text);
  if (kept.size() == text.size()) return std::move(text);
  return std::string(kept);
}

// Absent, or blank once trimmed: nothing.
std::optional<std::string> optional_trimmed(std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string value = trimmed(*text);
  if (value.empty()) return std::nullopt;
  return value;
}

// An XML Schema date may end in a time zone ("Z", "+01:00"): the day is what counts here.
std::string_view without_time_zone(std::string_view date) {
  if (date.ends_with('Z')) return date.substr(0, date.size() - 1);
  constexpr std::size_t kOffset = 6;  // "+hh:mm"
  if (date.size() > kOffset + 8 && (date[date.size() - kOffset] == '+' || date[date.size() - kOffset] == '-') &&
      date[date.size() - 3] == ':') {
    return date.substr(0, date.size() - kOffset);
  }
  return date;
}

Result<Date> converted_date(std::string_view as_read) {
  auto date = parse_date(without_time_zone(trim_white_space(as_read)), "%Y-%m-%d");
  if (!date) return fail(DomainError::import_error(fmt::format("Invalid date '{}': {}", as_read, date.error())));
  return *date;
}

Address converted_address(XafAddress& address) {
  auto part = [](std::optional<std::string>& text) { return text ? trimmed(*text) : std::string(); };
  return Address{part(address.streetname), part(address.city), part(address.postalCode), part(address.country)};
}

ParsedRelation converted_relation(XafCustomerSupplier& record) {
  ParsedRelation relation;
  relation.id = trimmed(record.custSupID);
  relation.name = trimmed(record.custSupName);
  relation.contact = optional_trimmed(record.contact);
  relation.telephone = optional_trimmed(record.telephone);
  relation.fax = optional_trimmed(record.fax);
  relation.email = optional_trimmed(record.eMail);
  relation.website = optional_trimmed(record.website);
  relation.commerce_nr = optional_trimmed(record.commerceNr);
  relation.tax_registration_country = optional_trimmed(record.taxRegistrationCountry);
  relation.tax_ident = optional_trimmed(record.taxRegIdent);
  if (!record.streetAddress.empty()) relation.street_address = converted_address(record.streetAddress.front());
  if (!record.postalAddress.empty()) relation.postal_address = converted_address(record.postalAddress.front());
  relation.bank_accounts.reserve(record.bankAccount.size());
  for (XafBankAccount& account : record.bankAccount) {
    relation.bank_accounts.push_back(BankAccount{trimmed(account.bankAccNr), optional_trimmed(account.bankIdCd)});
  }
  return relation;
}

Result<ParsedLedgerAccount> converted_account(XafLedgerAccount& record) {
  AccountType type;
  // A mixed account ("M") has no kind of its own here: as a balance account its balance is
  // carried into the next year rather than closed into the result.
  if (record.accTp == "B" || record.accTp == "M") {
    type = AccountType::Balance;
  } else if (record.accTp == "P") {
    type = AccountType::ProfitLoss;
  } else {
    return fail(
        DomainError::import_error(fmt::format("Unknown account type '{}' for account {}", record.accTp, record.accID)));
  }
  return ParsedLedgerAccount{trimmed(record.accID), trimmed(record.accDesc), type, std::nullopt, std::nullopt};
}

ParsedVatCode converted_vat_code(XafVatCode& record) {
  return ParsedVatCode{trimmed(record.vatID), trimmed(record.vatDesc), optional_trimmed(record.vatToPayAccID),
                       optional_trimmed(record.vatToClaimAccID)};
}

Result<ParsedPeriod> converted_period(XafPeriod& record) {
  ParsedPeriod period;
  period.period_number = record.periodNumber;
  period.start_date = TRY(converted_date(record.startDatePeriod));
  period.end_date = TRY(converted_date(record.endDatePeriod));
  period.description = std::move(record.periodDesc);
  return period;
}

// The schema's ten letters; goods (G), production (T), payroll (Y) and other (Z) journals have no
// kind of their own here and book as memorial journals, as does a journal without a type.
std::optional<JournalType> journal_type_of(std::string_view letter) {
  static constexpr std::pair<std::string_view, JournalType> kLetters[] = {
      {"O", JournalType::Opening},  {"P", JournalType::Purchase}, {"S", JournalType::Sales},
      {"B", JournalType::Bank},     {"C", JournalType::Cash},     {"M", JournalType::Memorial},
      {"G", JournalType::Memorial}, {"T", JournalType::Memorial}, {"Y", JournalType::Memorial},
      {"Z", JournalType::Memorial}, {"", JournalType::Memorial},
  };
  for (const auto& [text, type] : kLetters) {
    if (letter == text) return type;
  }
  return std::nullopt;
}

Result<ParsedTransactionLine> converted_line(XafTransactionLine& record) {
  ParsedTransactionLine line;
  auto amount = Decimal::parse(trim_white_space(record.amnt));
  if (!amount) {
    return fail(DomainError::import_error(fmt::format("Invalid amount '{}': {}", record.amnt, amount.error())));
  }
  line.amount = *amount;
  if (record.amntTp == "D") {
    line.debit_credit = DebitCredit::Debit;
  } else if (record.amntTp == "C") {
    line.debit_credit = DebitCredit::Credit;
  } else {
    return fail(
        DomainError::import_error(fmt::format("Unknown amount type '{}' on line {}", record.amntTp, record.nr)));
  }
  line.account_id = trimmed(record.accID);
  line.doc_ref = optional_trimmed(record.docRef);
  line.effective_date = TRY(converted_date(record.effDate));
  line.description = trimmed(record.desc);
  line.relation_id = optional_trimmed(record.custSupID);
  line.invoice_ref = optional_trimmed(record.invRef);
  line.line_nr = integer_of(record.nr).value_or(0);  // 0: not a number, numbered by position
  if (record.currency) {
    auto foreign = Decimal::parse(trim_white_space(record.currency->curAmnt));
    if (!foreign) {
      return fail(DomainError::import_error(
          fmt::format("Invalid amount in currency '{}': {}", record.currency->curAmnt, foreign.error())));
    }
    line.currency = trimmed(record.currency->curCode);
    line.currency_amount = *foreign;
  }
  return line;
}

// A booking's number and its lines' numbers are text in the schema ("2018-0001", "12a"): an
// integer serves as it is, anything else is numbered (booking_numbers.h).
Result<ParsedTransaction> converted_transaction(XafTransaction& record, const std::string& journal_id,
                                                JournalBookingNumbers& numbers) {
  ParsedTransaction booking;
  booking.nr = numbers.next(integer_of(record.nr));
  booking.date = TRY(converted_date(record.trDt));
  booking.lines.reserve(record.trLine.size());
  for (XafTransactionLine& line : record.trLine) booking.lines.push_back(TRY(converted_line(line)));
  number_lines(booking.lines);
  std::vector<XafTransactionLine>().swap(record.trLine);  // done with: the records shrink as the result grows
  booking.journal_id = journal_id;
  booking.description = trimmed(record.desc);
  booking.period_number = record.periodNumber;
  return booking;
}

// The schema types fiscalYear as text of up to nine characters ("2017/2018"): a year that is not an
// integer is the year of the header's startDate.
Result<std::int32_t> converted_fiscal_year(const XafHeaderRecord& header) {
  __int128 year = 0;
  std::string reason;
  if (json::parse_integer_text(trim_white_space(header.fiscalYear), true, INT32_MIN, INT32_MAX, year, reason)) {
    return static_cast<std::int32_t>(year);
  }
  if (auto start = converted_date(header.startDate)) return static_cast<std::int32_t>(start->year());
  return fail(
      DomainError::import_error("XAF parse error: " + xml::RecordReader::invalid_type(header.fiscalYear, "i32")));
}

Result<XafHeader> converted_header(XafHeaderRecord& header) {
  std::int32_t year = TRY(converted_fiscal_year(header));
  return XafHeader{year,
                   std::move(header.startDate),
                   std::move(header.endDate),
                   std::move(header.curCode),
                   std::move(header.dateCreated),
                   std::move(header.softwareDesc),
                   std::move(header.softwareVersion)};
}

Result<Decimal> converted_total(std::string_view as_read, std::string_view name) {
  auto total = Decimal::parse(as_read);
  if (!total) return fail(DomainError::import_error(fmt::format("Invalid {}: {}", name, total.error())));
  return *total;
}

// A booking that failed its conversion while bookings were handed on, and its journal's place.
struct EarlyFailure {
  std::size_t journal = 0;
  DomainError error;
};

// Relations, accounts, VAT codes, periods, then journal by journal with their bookings, then the
// totals: the first element that fails, in that order, decides the message. `early`: a booking
// of that journal failed already, before the ones still in the records.
Result<ParsedAuditFile> converted_audit_file(XafAuditFile& document,
                                             const std::optional<EarlyFailure>& early = std::nullopt) {
  XafCompany& company = document.company;
  ParsedAuditFile file;
  file.header = TRY(converted_header(document.header));
  for (XafCustomerSupplier& record : company.customersSuppliers.customerSupplier) {
    file.relations.push_back(converted_relation(record));
  }
  for (XafLedgerAccount& record : company.generalLedger.ledgerAccount) {
    file.ledger_accounts.push_back(TRY(converted_account(record)));
  }
  for (XafVatCode& record : company.vatCodes.vatCode) file.vat_codes.push_back(converted_vat_code(record));
  for (XafPeriod& record : company.periods.period) file.periods.push_back(TRY(converted_period(record)));
  XafTransactions no_transactions{0, "0", "0", {}};
  XafTransactions& transactions = company.transactions ? *company.transactions : no_transactions;
  for (XafJournal& journal : transactions.journal) {
    auto type = journal_type_of(journal.jrnTp);
    if (!type) {
      return fail(DomainError::import_error(
          fmt::format("Unknown journal type '{}' for journal {}", journal.jrnTp, journal.jrnID)));
    }
    std::string id(trim_white_space(journal.jrnID));
    file.journals.push_back(ParsedJournal{std::move(id), trimmed(journal.desc), *type});
    if (early && early->journal + 1 == file.journals.size()) return fail(early->error);
    JournalBookingNumbers numbers;
    for (XafTransaction& record : journal.transaction) {
      file.transactions.push_back(TRY(converted_transaction(record, journal.jrnID, numbers)));
    }
    std::vector<XafTransaction>().swap(journal.transaction);
  }
  file.total_debit = TRY(converted_total(transactions.totalDebit, "totalDebit"));
  file.total_credit = TRY(converted_total(transactions.totalCredit, "totalCredit"));
  file.lines_count = transactions.linesCount;
  file.company_ident = std::move(company.companyIdent);
  file.company_name = std::move(company.companyName);
  file.tax_registration_country = std::move(company.taxRegistrationCountry);
  file.tax_reg_ident = std::move(company.taxRegIdent);
  return file;
}

// Hands the bookings on as the reading completes them (read_xaf32 with a stream).
class BookingHandOver final : public XafReadListener {
 public:
  explicit BookingHandOver(BookingStream& stream) : stream_(stream) {}

  void header(const XafHeaderRecord& header) override {
    auto year = converted_fiscal_year(header);
    if (!year) return;  // the reading fails anyway: nothing to hand on
    lead_in_.fiscal_year = *year;
    have_ |= kHeader;
  }

  // Converted from copies: the records stay for the conversion at the end, which gives the same.
  // The identifier comes before the name and the tax number before the relations, so the last
  // part read carries both.
  void company_part(XafCompany& company, CompanyPart part) override {
    lead_in_.company_ident = company.companyIdent;
    lead_in_.tax_reg_ident = company.taxRegIdent;
    switch (part) {
      case CompanyPart::Name:
        lead_in_.company_name = company.companyName;
        have_ |= kName;
        break;
      case CompanyPart::CustomersSuppliers:
        for (XafCustomerSupplier record : company.customersSuppliers.customerSupplier) {
          lead_in_.relations.push_back(converted_relation(record));
        }
        have_ |= kRelations;
        break;
      case CompanyPart::GeneralLedger:
        for (XafLedgerAccount record : company.generalLedger.ledgerAccount) {
          auto account = converted_account(record);
          if (!account) return;  // the import fails anyway: nothing to hand on
          lead_in_.ledger_accounts.push_back(std::move(*account));
        }
        have_ |= kAccounts;
        break;
      case CompanyPart::VatCodes:
        for (XafVatCode record : company.vatCodes.vatCode) lead_in_.vat_codes.push_back(converted_vat_code(record));
        have_ |= kVatCodes;
        break;
    }
  }

  void journal_id(XafJournal&) override { journal_with_id_ = journals_done_; }
  void journal_end() override {
    ++journals_done_;
    numbers_ = {};
  }

  void transaction(XafJournal& journal) override {
    if (early_) {
      journal.transaction.pop_back();  // the reading fails: the records need not grow
      return;
    }
    if (!handing_on_) return;
    if (!started_) {
      if (have_ != kAll) {
        handing_on_ = false;
        return;
      }
      stream_.lead_in(std::move(lead_in_));
      started_ = true;
    }
    if (journal_with_id_ != journals_done_) {
      handing_on_ = false;
      flush();
      return;
    }
    auto booking = converted_transaction(journal.transaction.back(), journal.jrnID, numbers_);
    journal.transaction.pop_back();
    if (!booking) {
      early_ = EarlyFailure{journals_done_, std::move(booking).error()};
      handing_on_ = false;
      return;
    }
    batch_.push_back(std::move(*booking));
    if (batch_.size() == kBatchBookings) flush();
  }

  // The bookings that wait in the last batch, after a document that read.
  void flush() {
    if (batch_.empty()) return;
    stream_.bookings(std::move(batch_));
    batch_ = {};
    batch_.reserve(kBatchBookings);
  }

  const std::optional<EarlyFailure>& early() const { return early_; }

 private:
  // The import writes each batch table by table (ledger/booking_bulk_writer.h): the larger the
  // batch, the fewer turns between the bookings' and the lines' indexes.
  static constexpr std::size_t kBatchBookings = 1024;
  enum : unsigned { kHeader = 1, kName = 2, kRelations = 4, kAccounts = 8, kVatCodes = 16, kAll = 31 };

  BookingStream& stream_;
  ParsedLeadIn lead_in_;
  unsigned have_ = 0;
  bool handing_on_ = true;
  bool started_ = false;
  std::size_t journals_done_ = 0;
  std::size_t journal_with_id_ = SIZE_MAX;  // the journal whose jrnID was read last
  JournalBookingNumbers numbers_;           // of the journal being read
  std::vector<ParsedTransaction> batch_;
  std::optional<EarlyFailure> early_;
};

// The upload as UTF-8 (its declared encoding, or Windows-1252 for bytes that claim UTF-8 but are not).
Result<xml::Utf8Document> decoded(std::string_view bytes) {
  auto document = xml::as_utf8(bytes);
  if (!document) return fail(DomainError::import_error("Failed to read XAF file: " + document.error()));
  return std::move(*document);
}

// Whether the quoted namespace URI at `at` (its opening quote at at - 1) is the value of a
// namespace declaration: `xmlns` or `xmlns:prefix`, then `=`, blanks allowed around it.
bool declares_namespace(std::string_view text, std::size_t at) {
  std::size_t i = at - 1;  // the opening quote
  if (i + 1 + XAF_32_NAMESPACE.size() >= text.size() || text[i + 1 + XAF_32_NAMESPACE.size()] != text[i]) return false;
  while (i > 0 && xml::is_xml_space(text[i - 1])) --i;
  if (i == 0 || text[i - 1] != '=') return false;
  --i;
  while (i > 0 && xml::is_xml_space(text[i - 1])) --i;
  std::size_t name_end = i;
  while (i > 0 && !xml::is_xml_space(text[i - 1]) && text[i - 1] != '<') --i;
  std::string_view name = text.substr(i, name_end - i);
  return name == "xmlns" || (name.starts_with("xmlns:") && name.size() > 6);
}

// Whether the text declares the XAF 3.2 namespace anywhere, as the default namespace or under a
// prefix, in either quotes.
bool has_namespace_declaration(std::string_view text) {
  for (std::size_t at = text.find(XAF_32_NAMESPACE); at != std::string_view::npos;
       at = text.find(XAF_32_NAMESPACE, at + 1)) {
    if (at > 0 && (text[at - 1] == '"' || text[at - 1] == '\'') && declares_namespace(text, at)) return true;
  }
  return false;
}

// The namespace check before the XML reading; the namespace declaration that the XML reader's
// input leaves out, on success.
Result<std::string> checked_declaration(std::string_view text) {
  // The default-namespace declaration in double quotes is left out of the reading: the records
  // are known by their local names.
  const std::string declaration = fmt::format("xmlns=\"{}\"", XAF_32_NAMESPACE);
  if (!has_namespace_declaration(text)) {
    return fail(DomainError::import_error(
        fmt::format("Not a valid XAF 3.2 file: missing namespace declaration '{}'", XAF_32_NAMESPACE)));
  }
  return " " + declaration;
}

}  // namespace

Result<ParsedAuditFile> read_xaf32(std::string_view bytes, BookingStream& stream) {
  const xml::Utf8Document utf8 = TRY(decoded(bytes));
  const std::string_view text = utf8.text(bytes);
  const std::string removed = TRY(checked_declaration(text));
  RemovingInput input(text, removed);
  BookingHandOver hand_over(stream);
  auto document = read_xaf32_document(input, &hand_over);
  if (!document) return fail(DomainError::import_error("XAF parse error: " + document.error()));
  if (!hand_over.early()) hand_over.flush();
  ParsedAuditFile file = TRY(converted_audit_file(*document, hand_over.early()));
  file.encoding_fallback = utf8.fallback;
  return file;
}

Result<ParsedAuditFile> read_xaf32(std::string_view bytes) {
  const xml::Utf8Document utf8 = TRY(decoded(bytes));
  const std::string_view text = utf8.text(bytes);
  const std::string removed = TRY(checked_declaration(text));
  RemovingInput input(text, removed);
  auto document = read_xaf32_document(input);
  if (!document) return fail(DomainError::import_error("XAF parse error: " + document.error()));
  ParsedAuditFile file = TRY(converted_audit_file(*document));
  file.encoding_fallback = utf8.fallback;
  return file;
}

}  // namespace mendavor::xaf
