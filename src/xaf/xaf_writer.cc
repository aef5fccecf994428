// The XAF 3.2 writer: an own small XML writer whose bytes the format fixes (layout, escaping,
// number and date forms), and the element tree of the audit file.
#include "xaf/xaf_writer.h"

#include <fmt/format.h>

#include <charconv>

#include "xaf/parsed_audit_file.h"
#include "xml/escape.h"

namespace mendavor::xaf {
namespace {

void append_date(std::string& out, const Date& date) {
  int y = static_cast<int>(date.year());
  auto m = static_cast<unsigned>(date.month());
  auto d = static_cast<unsigned>(date.day());
  if (y < 0 || y > 9999) {
    out += format_date(date);
    return;
  }
  char text[10] = {static_cast<char>('0' + y / 1000),
                   static_cast<char>('0' + y / 100 % 10),
                   static_cast<char>('0' + y / 10 % 10),
                   static_cast<char>('0' + y % 10),
                   '-',
                   static_cast<char>('0' + m / 10),
                   static_cast<char>('0' + m % 10),
                   '-',
                   static_cast<char>('0' + d / 10),
                   static_cast<char>('0' + d % 10)};
  out.append(text, sizeof text);
}

// The element writer: every start tag, and the end tag of every container, on a new line
// indented two spaces per depth.
class Document {
 public:
  explicit Document(std::string& out) : out_(out) {}

  void open(int depth, std::string_view name) {
    new_line(depth);
    tag(name, false);
  }
  void close(int depth, std::string_view name) {
    new_line(depth);
    tag(name, true);
  }
  // A value element on one line: start tag, escaped text, end tag (never the empty-element form).
  void text(int depth, std::string_view name, std::string_view value) {
    open(depth, name);
    xml::append_escaped_text(out_, value, xml::Forbidden::Replace);
    tag(name, true);
  }
  void optional_text(int depth, std::string_view name, const std::optional<std::string>& value) {
    if (value) text(depth, name, *value);
  }
  void integer(int depth, std::string_view name, std::int64_t value) {
    open(depth, name);
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
    tag(name, true);
  }
  void decimal(int depth, std::string_view name, const Decimal& value) {
    open(depth, name);
    char digits[Decimal::kMaxTextLength];
    out_.append(digits, value.to_chars(digits));
    tag(name, true);
  }
  void date(int depth, std::string_view name, const Date& value) {
    open(depth, name);
    append_date(out_, value);
    tag(name, true);
  }
  // The booking number right-aligned in nine characters, filled with spaces; longer ones in full.
  void padded(int depth, std::string_view name, std::int64_t value) {
    open(depth, name);
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    auto length = static_cast<std::size_t>(end - digits);
    if (length < 9) out_.append(9 - length, ' ');
    out_.append(digits, end);
    tag(name, true);
  }
  void address(int depth, std::string_view name, const Address& address) {
    open(depth, name);
    text(depth + 1, "streetname", address.street);
    text(depth + 1, "city", address.city);
    text(depth + 1, "postalCode", address.postal_code);
    // A country is a code of the schema's list or nothing: an empty one is left out.
    if (!address.country.empty()) text(depth + 1, "country", address.country);
    close(depth, name);
  }

 private:
  void new_line(int depth) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }
  void tag(std::string_view name, bool end) {
    out_ += end ? "</" : "<";
    out_ += name;
    out_ += '>';
  }

  std::string& out_;
};

std::string_view journal_letter(JournalType type) {
  switch (type) {
    case JournalType::Opening: return "O";
    case JournalType::Purchase: return "P";
    case JournalType::Sales: return "S";
    case JournalType::Bank: return "B";
    case JournalType::Cash: return "C";
    case JournalType::Memorial: return "M";
  }
  return "M";
}

void write_relation(Document& doc, const XafExportRelation& r) {
  doc.open(3, "customerSupplier");
  doc.text(4, "custSupID", r.id);
  doc.text(4, "custSupName", r.name);
  doc.text(4, "contact", r.contact.value_or(""));
  doc.text(4, "telephone", r.telephone.value_or(""));
  doc.optional_text(4, "fax", r.fax);
  doc.optional_text(4, "eMail", r.email);
  doc.optional_text(4, "website", r.website);
  doc.optional_text(4, "commerceNr", r.commerce_nr);
  doc.text(4, "taxRegistrationCountry", r.tax_registration_country);
  doc.text(4, "taxRegIdent", r.tax_ident.value_or(""));
  doc.address(4, "streetAddress", r.street_address);
  if (r.postal_address) doc.address(4, "postalAddress", *r.postal_address);
  for (const BankAccount& account : r.bank_accounts) {
    doc.open(4, "bankAccount");
    doc.text(5, "bankAccNr", account.account_nr);
    doc.text(5, "bankIdCd", account.bank_id.value_or(""));
    doc.close(4, "bankAccount");
  }
  doc.close(3, "customerSupplier");
}

void write_line(Document& doc, const XafExportLine& line) {
  doc.open(5, "trLine");
  doc.integer(6, "nr", line.line_nr);
  doc.text(6, "accID", line.account_id);
  doc.text(6, "docRef", line.doc_ref.value_or(""));
  doc.date(6, "effDate", line.effective_date);
  doc.text(6, "desc", line.description);
  doc.decimal(6, "amnt", line.amount);
  doc.text(6, "amntTp", line.debit_credit == DebitCredit::Debit ? "D" : "C");
  doc.optional_text(6, "custSupID", line.relation_id);
  doc.optional_text(6, "invRef", line.invoice_ref);
  if (line.foreign_currency && line.foreign_amount) {
    doc.open(6, "currency");
    doc.text(7, "curCode", *line.foreign_currency);
    doc.decimal(7, "curAmnt", *line.foreign_amount);
    doc.close(6, "currency");
  }
  doc.close(5, "trLine");
}

void write_journal_start(Document& doc, const XafExportJournal& journal) {
  doc.open(3, "journal");
  doc.text(4, "jrnID", journal.id);
  doc.text(4, "desc", journal.description);
  doc.text(4, "jrnTp", journal_letter(journal.journal_type));
}

void write_transaction(Document& doc, const XafExportTransaction& booking) {
  doc.open(4, "transaction");
  doc.padded(5, "nr", booking.nr);
  doc.text(5, "desc", booking.description);
  doc.integer(5, "periodNumber", booking.period_number);
  doc.date(5, "trDt", booking.date);
  for (const XafExportLine& line : booking.lines) write_line(doc, line);
  doc.close(4, "transaction");
}

void write_journal_end(Document& doc) {
  doc.close(3, "journal");
}

// Everything before the first journal: the header, the company with its master data, and the
// totals of the lines that follow.
void write_head(std::string& out, const XafExportData& data, const XafTotals& totals) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<auditfile xmlns=\"";
  out += XAF_32_NAMESPACE;
  out += "\">";
  Document doc(out);

  doc.open(1, "header");
  doc.integer(2, "fiscalYear", data.fiscal_year);
  doc.date(2, "startDate", data.start_date);
  doc.date(2, "endDate", data.end_date);
  doc.text(2, "curCode", data.currency);
  doc.date(2, "dateCreated", data.date_created);
  doc.text(2, "softwareDesc", data.software_desc);
  doc.text(2, "softwareVersion", data.software_version);
  doc.close(1, "header");

  doc.open(1, "company");
  doc.text(2, "companyIdent", data.company_ident);
  doc.text(2, "companyName", data.company_name);
  doc.text(2, "taxRegistrationCountry", data.tax_registration_country);
  doc.text(2, "taxRegIdent", data.tax_reg_ident);
  doc.address(2, "streetAddress", Address{data.street, data.city, data.postal_code, data.country});

  doc.open(2, "customersSuppliers");
  for (const XafExportRelation& relation : data.relations) write_relation(doc, relation);
  doc.close(2, "customersSuppliers");

  doc.open(2, "generalLedger");
  for (const XafExportAccount& account : data.ledger_accounts) {
    doc.open(3, "ledgerAccount");
    doc.text(4, "accID", account.id);
    doc.text(4, "accDesc", account.description);
    doc.text(4, "accTp", account.account_type == AccountType::Balance ? "B" : "P");
    doc.close(3, "ledgerAccount");
  }
  doc.close(2, "generalLedger");

  doc.open(2, "vatCodes");
  for (const XafExportVatCode& code : data.vat_codes) {
    doc.open(3, "vatCode");
    doc.text(4, "vatID", code.id);
    doc.text(4, "vatDesc", code.description);
    doc.optional_text(4, "vatToPayAccID", code.to_pay_account_id);
    doc.optional_text(4, "vatToClaimAccID", code.to_claim_account_id);
    doc.close(3, "vatCode");
  }
  doc.close(2, "vatCodes");

  doc.open(2, "periods");
  for (const XafExportPeriod& period : data.periods) {
    doc.open(3, "period");
    doc.integer(4, "periodNumber", period.period_number);
    doc.text(4, "periodDesc", period.description);
    doc.date(4, "startDatePeriod", period.start_date);
    doc.date(4, "endDatePeriod", period.end_date);
    doc.close(3, "period");
  }
  doc.close(2, "periods");

  doc.open(2, "transactions");
  doc.integer(3, "linesCount", totals.lines);
  doc.decimal(3, "totalDebit", totals.debit);
  doc.decimal(3, "totalCredit", totals.credit);
}

void write_end(std::string& out) {
  Document doc(out);
  doc.close(2, "transactions");
  doc.close(1, "company");
  out += "\n</auditfile>";
}

// Gathered bytes are handed on once they reach this size, so a large file never sits in memory.
constexpr std::size_t kFlushBytes = 256 * 1024;

}  // namespace

bool XafTotals::add(const XafExportTransaction& booking) {
  for (const XafExportLine& line : booking.lines) {
    ++lines;
    Decimal& side = line.debit_credit == DebitCredit::Debit ? debit : credit;
    auto sum = side.checked_add(line.amount);
    if (!sum) return false;
    side = *sum;
  }
  return true;
}

Result<void> write_xaf_audit_file(std::string& out, const XafExportData& data) {
  XafTotals totals;
  for (const XafExportJournal& journal : data.journals) {
    for (const XafExportTransaction& booking : journal.transactions) {
      if (!totals.add(booking)) return fail(DomainError::export_error("the totals of the lines do not fit a decimal"));
    }
  }
  // Room for the usual document at once: a line block is about 300 bytes.
  out.reserve(out.size() + 4096 + static_cast<std::size_t>(totals.lines) * 320 + data.relations.size() * 640 +
              data.ledger_accounts.size() * 128);
  write_head(out, data, totals);
  Document doc(out);
  for (const XafExportJournal& journal : data.journals) {
    write_journal_start(doc, journal);
    for (const XafExportTransaction& booking : journal.transactions) write_transaction(doc, booking);
    write_journal_end(doc);
  }
  write_end(out);
  return {};
}

XafStreamWriter::XafStreamWriter(Flush flush) : flush_(std::move(flush)) {}

Result<void> XafStreamWriter::head(const XafExportData& data, const XafTotals& totals) {
  write_head(buffer_, data, totals);
  return flush_if_full();
}

Result<void> XafStreamWriter::open_journal(const XafExportJournal& journal) {
  Document doc(buffer_);
  write_journal_start(doc, journal);
  return flush_if_full();
}

Result<void> XafStreamWriter::booking(const XafExportTransaction& booking) {
  Document doc(buffer_);
  write_transaction(doc, booking);
  return flush_if_full();
}

Result<void> XafStreamWriter::close_journal() {
  Document doc(buffer_);
  write_journal_end(doc);
  return flush_if_full();
}

Result<void> XafStreamWriter::finish() {
  write_end(buffer_);
  TRY(flush_(buffer_));
  buffer_.clear();
  return {};
}

Result<void> XafStreamWriter::flush_if_full() {
  if (buffer_.size() < kFlushBytes) return {};
  TRY(flush_(buffer_));
  buffer_.clear();
  return {};
}

}  // namespace mendavor::xaf
