// The XAF 3.2 reader: the UTF-8 and namespace checks, the record reading, and the conversion of
// the records into the parse result with the reader's messages.
#include "xaf/xaf32_reader.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/validation.h"
#include "json/record.h"
#include "xaf/xaf32_records.h"

namespace mendavor::xaf {
namespace {

// The upload with every occurrence of `removed` left out, streamed to the XML reader so that the
// text is never copied whole.
class RemovingInput final : public xml::Input {
 public:
  // REQUIRES: `text` and `removed` outlive the input.
  RemovingInput(std::string_view text, std::string_view removed)
      : rest_(text), removed_(removed), next_(text.find(removed)) {}

  Result<std::size_t> read(char* buffer, std::size_t size) override {
    std::size_t written = 0;
    while (written < size && !rest_.empty()) {
      if (next_ == 0) {
        rest_.remove_prefix(removed_.size());
        next_ = rest_.find(removed_);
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
  std::string_view rest_;
  std::string_view removed_;
  std::size_t next_;  // where the next occurrence starts in rest_; npos when none is left
};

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

Result<Date> converted_date(std::string_view as_read) {
  auto date = parse_date(trim_white_space(as_read), "%Y-%m-%d");
  if (!date) return fail(DomainError::import_error(fmt::format("Invalid date '{}': {}", as_read, date.error())));
  return *date;
}

Address converted_address(std::optional<XafAddress>& address) {
  if (!address) return Address{};
  auto part = [](std::optional<std::string>& text) { return text ? trimmed(*text) : std::string(); };
  return Address{part(address->streetname), part(address->city), part(address->postalCode), part(address->country)};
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
  relation.street_address = converted_address(record.streetAddress);
  if (record.postalAddress) relation.postal_address = converted_address(record.postalAddress);
  relation.bank_accounts.reserve(record.bankAccount.size());
  for (XafBankAccount& account : record.bankAccount) {
    relation.bank_accounts.push_back(BankAccount{trimmed(account.bankAccNr), optional_trimmed(account.bankIdCd)});
  }
  return relation;
}

Result<ParsedLedgerAccount> converted_account(XafLedgerAccount& record) {
  AccountType type;
  if (record.accTp == "B") {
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

std::optional<JournalType> journal_type_of(std::string_view letter) {
  static constexpr std::pair<std::string_view, JournalType> kLetters[] = {
      {"O", JournalType::Opening}, {"P", JournalType::Purchase}, {"S", JournalType::Sales},
      {"B", JournalType::Bank},    {"C", JournalType::Cash},     {"M", JournalType::Memorial},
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
  line.line_nr = record.nr;
  return line;
}

Result<ParsedTransaction> converted_transaction(XafTransaction& record, const std::string& journal_id) {
  ParsedTransaction booking;
  __int128 nr = 0;
  std::string reason;
  if (!json::parse_integer_text(trim_white_space(record.nr), true, INT64_MIN, INT64_MAX, nr, reason)) {
    return fail(DomainError::import_error(fmt::format("Invalid transaction nr '{}': {}", record.nr, reason)));
  }
  booking.nr = static_cast<std::int64_t>(nr);
  booking.date = TRY(converted_date(record.trDt));
  booking.lines.reserve(record.trLine.size());
  for (XafTransactionLine& line : record.trLine) booking.lines.push_back(TRY(converted_line(line)));
  std::vector<XafTransactionLine>().swap(record.trLine);  // done with: the records shrink as the result grows
  booking.journal_id = journal_id;
  booking.description = trimmed(record.desc);
  booking.period_number = record.periodNumber;
  return booking;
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
Result<ParsedAuditFile> converted(XafAuditFile& document, const std::optional<EarlyFailure>& early = std::nullopt) {
  XafCompany& company = document.company;
  ParsedAuditFile file;
  for (XafCustomerSupplier& record : company.customersSuppliers.customerSupplier) {
    file.relations.push_back(converted_relation(record));
  }
  for (XafLedgerAccount& record : company.generalLedger.ledgerAccount) {
    file.ledger_accounts.push_back(TRY(converted_account(record)));
  }
  for (XafVatCode& record : company.vatCodes.vatCode) file.vat_codes.push_back(converted_vat_code(record));
  for (XafPeriod& record : company.periods.period) file.periods.push_back(TRY(converted_period(record)));
  for (XafJournal& journal : company.transactions.journal) {
    auto type = journal_type_of(journal.jrnTp);
    if (!type) {
      return fail(DomainError::import_error(
          fmt::format("Unknown journal type '{}' for journal {}", journal.jrnTp, journal.jrnID)));
    }
    std::string id(trim_white_space(journal.jrnID));
    file.journals.push_back(ParsedJournal{std::move(id), trimmed(journal.desc), *type});
    if (early && early->journal + 1 == file.journals.size()) return fail(early->error);
    for (XafTransaction& record : journal.transaction) {
      file.transactions.push_back(TRY(converted_transaction(record, journal.jrnID)));
    }
    std::vector<XafTransaction>().swap(journal.transaction);
  }
  file.total_debit = TRY(converted_total(company.transactions.totalDebit, "totalDebit"));
  file.total_credit = TRY(converted_total(company.transactions.totalCredit, "totalCredit"));
  file.lines_count = company.transactions.linesCount;
  file.header = std::move(document.header);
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

  void header(const XafHeader& header) override {
    lead_in_.fiscal_year = header.fiscalYear;
    have_ |= kHeader;
  }

  // Converted from copies: the records stay for the conversion at the end, which gives the same.
  void company_part(XafCompany& company, CompanyPart part) override {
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
  void journal_end() override { ++journals_done_; }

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
    auto booking = converted_transaction(journal.transaction.back(), journal.jrnID);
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
  static constexpr std::size_t kBatchBookings = 256;
  enum : unsigned { kHeader = 1, kName = 2, kRelations = 4, kAccounts = 8, kVatCodes = 16, kAll = 31 };

  BookingStream& stream_;
  ParsedLeadIn lead_in_;
  unsigned have_ = 0;
  bool handing_on_ = true;
  bool started_ = false;
  std::size_t journals_done_ = 0;
  std::size_t journal_with_id_ = SIZE_MAX;  // the journal whose jrnID was read last
  std::vector<ParsedTransaction> batch_;
  std::optional<EarlyFailure> early_;
};

// The text checks before the XML reading; the text without the namespace declaration, as the
// XML reader's input, on success.
Result<std::string> checked_declaration(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) {
    return fail(DomainError::import_error("Failed to read XAF file: stream did not contain valid UTF-8"));
  }
  // Only the default-namespace declaration in double quotes counts, wherever it stands.
  const std::string declaration = fmt::format("xmlns=\"{}\"", XAF_32_NAMESPACE);
  if (bytes.find(declaration) == std::string_view::npos) {
    return fail(DomainError::import_error(
        fmt::format("Not a valid XAF 3.2 file: missing namespace declaration '{}'", XAF_32_NAMESPACE)));
  }
  return " " + declaration;
}

}  // namespace

Result<ParsedAuditFile> read_xaf32(std::string_view bytes, BookingStream& stream) {
  const std::string removed = TRY(checked_declaration(bytes));
  RemovingInput input(bytes, removed);
  BookingHandOver hand_over(stream);
  auto document = read_xaf32_document(input, &hand_over);
  if (!document) return fail(DomainError::import_error("XAF parse error: " + document.error()));
  if (!hand_over.early()) hand_over.flush();
  return converted(*document, hand_over.early());
}

Result<ParsedAuditFile> read_xaf32(std::string_view bytes) {
  const std::string removed = TRY(checked_declaration(bytes));
  RemovingInput input(bytes, removed);
  auto document = read_xaf32_document(input);
  if (!document) return fail(DomainError::import_error("XAF parse error: " + document.error()));
  return converted(*document);
}

}  // namespace mendavor::xaf
