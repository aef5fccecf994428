// The XAF 3.2 writer: one company's year, handed over as an XafExportData, into an audit file in
// the published XAF 3.2 format with fixed bytes: the XML declaration, a line feed and two spaces
// per depth before every start tag and every container's end tag, no empty-element form, five
// entities, booking numbers right-aligned in nine characters, amounts and totals with the scale
// they carry, and nothing after the root's end tag. The writer reads no storage and checks nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/result.h"

namespace mendavor::xaf {

// A relation as stored; its company id is not written.
using XafExportRelation = Relation;

struct XafExportAccount {
  std::string id;
  std::string description;
  AccountType account_type = AccountType::Balance;
};

struct XafExportVatCode {
  std::string id;
  std::string description;
  std::optional<std::string> to_pay_account_id;
  std::optional<std::string> to_claim_account_id;
};

struct XafExportPeriod {
  std::uint8_t period_number = 0;
  std::string description;
  Date start_date{};
  Date end_date{};
};

struct XafExportLine {
  std::int64_t line_nr = 0;
  std::string account_id;
  std::string description;
  std::optional<std::string> doc_ref;
  std::optional<std::string> relation_id;
  std::optional<std::string> invoice_ref;
  Decimal amount;  // in the base currency, as the trial balance counts it
  Date effective_date{};
  DebitCredit debit_credit = DebitCredit::Debit;
  // A line booked in another currency: its code and the amount in that currency.
  std::optional<std::string> foreign_currency;
  std::optional<Decimal> foreign_amount;
};

struct XafExportTransaction {
  std::int64_t nr = 0;  // the booking's number
  std::string description;
  Date date{};
  std::int64_t period_number = 0;  // as stored: the export's check refuses what the schema does not hold
  std::vector<XafExportLine> lines;
};

struct XafExportJournal {
  std::string id;
  std::string description;
  JournalType journal_type = JournalType::Memorial;
  std::vector<XafExportTransaction> transactions;
};

struct XafExportData {
  std::int32_t fiscal_year = 0;
  Date start_date{};
  Date end_date{};
  std::string currency;
  Date date_created{};
  std::string software_desc;
  std::string software_version;
  std::string company_ident;
  std::string company_name;
  std::string tax_registration_country;
  std::string tax_reg_ident;
  std::string street;
  std::string city;
  std::string postal_code;
  std::string country;
  std::vector<XafExportRelation> relations;
  std::vector<XafExportAccount> ledger_accounts;
  std::vector<XafExportVatCode> vat_codes;
  std::vector<XafExportPeriod> periods;
  std::vector<XafExportJournal> journals;
};

// Appends the document to `out`. Texts are written as they are with the five entities; a
// character that XML 1.0 forbids (a control other than tab, LF and CR, U+FFFE, U+FFFF, or a byte
// that is not UTF-8) is written as U+FFFD, so that every reader can open the file. Writing into
// memory does not fail; the one failure is Export when a total of the lines does not fit a
// Decimal (nothing is appended then). Thread-safe: works only on its arguments.
Result<void> write_xaf_audit_file(std::string& out, const XafExportData& data);

// The count and sums of a file's lines, which its head carries before the first journal.
struct XafTotals {
  std::int64_t lines = 0;
  Decimal debit;
  Decimal credit;

  // Counts the booking's lines in; false (the totals then part counted) when a sum leaves the
  // range of a Decimal.
  bool add(const XafExportTransaction& booking);
};

// The same bytes as write_xaf_audit_file, written piece by piece for a file too large to hold:
// the head (with the totals counted beforehand), then per journal its start, its bookings one at
// a time and its end, then finish(). The bytes gather in a buffer that `flush` gets whenever it
// holds about 256 KiB, and at finish(); a flush's failure is returned and ends the writing.
class XafStreamWriter {
 public:
  using Flush = std::function<Result<void>(std::string_view)>;

  explicit XafStreamWriter(Flush flush);

  // `data` without its journals: they follow through open_journal() and booking().
  Result<void> head(const XafExportData& data, const XafTotals& totals);
  // The journal's id, description and type; its transactions are not read.
  Result<void> open_journal(const XafExportJournal& journal);
  Result<void> booking(const XafExportTransaction& booking);
  Result<void> close_journal();
  Result<void> finish();

 private:
  Result<void> flush_if_full();

  Flush flush_;
  std::string buffer_;
};

}  // namespace mendavor::xaf
