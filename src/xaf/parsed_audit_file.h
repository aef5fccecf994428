// The result of reading an audit file (XAF 3.2 now, CLAIR later): the file's content converted to
// the program's own value types (texts, Decimal, Date and the shared enums), belonging to no
// company yet. The import adds the company id when it books it; the peek only counts it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace mendavor::xaf {

// The namespace URI of the published XAF 3.2 schema: the reader requires its default-namespace
// declaration and the writer declares it.
inline constexpr std::string_view XAF_32_NAMESPACE = "http://www.auditfiles.nl/XAF/3.2";

// The file's header; the fields bear the XAF 3.2 element names. The texts stay as read: the
// dates are not checked here.
struct XafHeader {
  std::int32_t fiscalYear = 0;
  std::string startDate;
  std::string endDate;
  std::string curCode;
  std::string dateCreated;
  std::string softwareDesc;
  std::string softwareVersion;

  friend bool operator==(const XafHeader&, const XafHeader&) = default;
};

// A relation without its company id. An optional text is never empty: blank reads as absent.
struct ParsedRelation {
  std::string id;
  std::string name;
  std::optional<std::string> contact;
  std::optional<std::string> telephone;
  std::optional<std::string> fax;
  std::optional<std::string> email;
  std::optional<std::string> website;
  std::optional<std::string> commerce_nr;
  std::optional<std::string> tax_registration_country;
  std::optional<std::string> tax_ident;
  Address street_address;
  std::optional<Address> postal_address;
  std::vector<BankAccount> bank_accounts;

  friend bool operator==(const ParsedRelation&, const ParsedRelation&) = default;
};

struct ParsedLedgerAccount {
  std::string id;
  std::string description;
  AccountType account_type = AccountType::Balance;
  std::optional<std::string> category;  // not in XAF 3.2: always absent from that reader
  std::optional<std::string> rgs_code;  // likewise

  friend bool operator==(const ParsedLedgerAccount&, const ParsedLedgerAccount&) = default;
};

// A VAT code without a rate: audit files carry none.
struct ParsedVatCode {
  std::string id;
  std::string description;
  std::optional<std::string> to_pay_account_id;
  std::optional<std::string> to_claim_account_id;

  friend bool operator==(const ParsedVatCode&, const ParsedVatCode&) = default;
};

struct ParsedPeriod {
  std::uint8_t period_number = 0;
  std::string description;
  Date start_date{};
  Date end_date{};

  friend bool operator==(const ParsedPeriod&, const ParsedPeriod&) = default;
};

struct ParsedJournal {
  std::string id;
  std::string description;
  JournalType journal_type = JournalType::Memorial;

  friend bool operator==(const ParsedJournal&, const ParsedJournal&) = default;
};

// A booking line: `amount` in the file's currency, and where the file gives it (XAF 3.2's
// `currency` element) the currency the line was booked in with its amount in that currency.
struct ParsedTransactionLine {
  std::string account_id;
  std::string description;
  std::optional<std::string> doc_ref;
  std::optional<std::string> relation_id;
  std::optional<std::string> invoice_ref;
  std::int64_t line_nr = 0;
  Decimal amount;
  Date effective_date{};
  DebitCredit debit_credit = DebitCredit::Debit;
  std::optional<std::string> currency;     // curCode
  std::optional<Decimal> currency_amount;  // curAmnt, on the line's side; set with `currency`

  friend bool operator==(const ParsedTransactionLine&, const ParsedTransactionLine&) = default;
};

// A booking; period 0 is an opening booking to the import.
struct ParsedTransaction {
  std::string journal_id;  // the journal's id as the file writes it
  std::string description;
  std::vector<ParsedTransactionLine> lines;
  std::int64_t nr = 0;
  Date date{};
  std::uint8_t period_number = 0;
  // The file names no period: `period_number` is the reader's guess from the date (its calendar
  // month), which the import replaces by the company's period of the date.
  bool period_from_date = false;

  friend bool operator==(const ParsedTransaction&, const ParsedTransaction&) = default;
};

// Lists keep file order; `transactions` holds the bookings of every journal, journal by journal.
// The three stated figures are carried as the file states them, never checked against the lines.
struct ParsedAuditFile {
  XafHeader header;
  std::string company_ident;
  std::string company_name;
  std::string tax_registration_country;
  std::string tax_reg_ident;
  std::vector<ParsedRelation> relations;
  std::vector<ParsedLedgerAccount> ledger_accounts;
  std::vector<ParsedVatCode> vat_codes;
  std::vector<ParsedPeriod> periods;
  std::vector<ParsedJournal> journals;
  std::vector<ParsedTransaction> transactions;
  Decimal total_debit;
  Decimal total_credit;
  std::int64_t lines_count = 0;
  // The file names UTF-8 or no encoding but is not UTF-8: it was read as Windows-1252 (XAF) or
  // ISO-8859-1 (CLAIR).
  bool encoding_fallback = false;

  friend bool operator==(const ParsedAuditFile&, const ParsedAuditFile&) = default;
};

// What storing bookings needs of a file before its bookings: read ahead of them, so that they can
// be stored while the rest of the file is read.
struct ParsedLeadIn {
  std::int32_t fiscal_year = 0;
  std::string company_ident;
  std::string company_name;
  std::string tax_reg_ident;
  std::vector<ParsedRelation> relations;
  std::vector<ParsedLedgerAccount> ledger_accounts;
  std::vector<ParsedVatCode> vat_codes;
};

// Where a reader hands bookings on while it reads (see read_xaf32): the lead-in once, then the
// bookings in file order, in batches.
class BookingStream {
 public:
  virtual ~BookingStream() = default;
  virtual void lead_in(ParsedLeadIn lead_in) = 0;
  virtual void bookings(std::vector<ParsedTransaction> batch) = 0;
};

}  // namespace mendavor::xaf
