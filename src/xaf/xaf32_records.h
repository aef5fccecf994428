// The plain records an XAF 3.2 document is taken apart into before the conversion: one record per
// kind of element, each field named exactly as its element (case matters). The records check
// presence, repetition and the syntax of the integer fields; every other value stays the text
// the XML reader delivers (trimmed of space, tab, CR and LF).
//
// What the published schema lets out reads as absent or empty: the texts softwareDesc,
// softwareVersion, companyIdent, custSupName, periodDesc, jrnTp and the `desc` fields, and the
// blocks customersSuppliers, generalLedger, vatCodes, periods and transactions. What it types as
// text is text here (fiscalYear, the numbers of bookings and lines), and what it lets repeat is a
// list (the addresses).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xaf/parsed_audit_file.h"
#include "xml/reader.h"

namespace mendavor::xaf {

// A street or postal address: every part optional.
struct XafAddress {
  std::optional<std::string> streetname;
  std::optional<std::string> city;
  std::optional<std::string> postalCode;
  std::optional<std::string> country;
};

struct XafBankAccount {
  std::string bankAccNr;
  std::optional<std::string> bankIdCd;
};

struct XafCustomerSupplier {
  std::string custSupID;
  std::string custSupName;
  std::optional<std::string> contact;
  std::optional<std::string> telephone;
  std::optional<std::string> fax;
  std::optional<std::string> eMail;
  std::optional<std::string> website;
  std::optional<std::string> commerceNr;
  std::optional<std::string> taxRegistrationCountry;
  std::optional<std::string> taxRegIdent;
  std::vector<XafAddress> streetAddress;  // the schema lets each repeat: the first one counts
  std::vector<XafAddress> postalAddress;
  std::vector<XafBankAccount> bankAccount;
};

struct XafCustomersSuppliers {
  std::vector<XafCustomerSupplier> customerSupplier;
};

struct XafLedgerAccount {
  std::string accID;
  std::string accDesc;
  std::string accTp;
};

struct XafGeneralLedger {
  std::vector<XafLedgerAccount> ledgerAccount;
};

struct XafVatCode {
  std::string vatID;
  std::string vatDesc;
  std::optional<std::string> vatToPayAccID;
  std::optional<std::string> vatToClaimAccID;
};

struct XafVatCodes {
  std::vector<XafVatCode> vatCode;
};

struct XafPeriod {
  std::uint8_t periodNumber = 0;
  std::string periodDesc;
  std::string startDatePeriod;
  std::string endDatePeriod;
};

struct XafPeriods {
  std::vector<XafPeriod> period;
};

// A line's amount in the currency it was booked in (the line's `amnt` is in the file's currency).
struct XafCurrency {
  std::string curCode;
  std::string curAmnt;
};

struct XafTransactionLine {
  std::string nr;
  std::string accID;
  std::optional<std::string> docRef;
  std::string effDate;
  std::string desc;
  std::string amnt;
  std::string amntTp;
  std::optional<std::string> custSupID;
  std::optional<std::string> invRef;
  std::optional<XafCurrency> currency;
};

struct XafTransaction {
  std::string nr;
  std::string desc;
  std::uint8_t periodNumber = 0;
  std::string trDt;
  std::vector<XafTransactionLine> trLine;
};

struct XafJournal {
  std::string jrnID;
  std::string desc;
  std::string jrnTp;
  std::vector<XafTransaction> transaction;
};

struct XafTransactions {
  std::int64_t linesCount = 0;
  std::string totalDebit;
  std::string totalCredit;
  std::vector<XafJournal> journal;
};

struct XafCompany {
  std::string companyIdent;
  std::string companyName;
  std::string taxRegistrationCountry;
  std::string taxRegIdent;
  std::vector<XafAddress> streetAddress;  // not carried into the parse result
  XafCustomersSuppliers customersSuppliers;
  XafGeneralLedger generalLedger;
  XafVatCodes vatCodes;
  XafPeriods periods;
  std::optional<XafTransactions> transactions;  // absent: no bookings, totals of zero
};

// The header as written; the conversion makes the XafHeader of it.
struct XafHeaderRecord {
  std::string fiscalYear;
  std::string startDate;
  std::string endDate;
  std::string curCode;
  std::string dateCreated;
  std::string softwareDesc;
  std::string softwareVersion;
};

// The document element, whatever its name.
struct XafAuditFile {
  XafHeaderRecord header;
  XafCompany company;
};

// Told of parts of the document as the reading completes them, while it goes on: the records are
// the ones being filled (the listener may take a journal's last transaction out of it). Whether
// the document as a whole reads is known only at its end.
class XafReadListener {
 public:
  enum class CompanyPart { Name, CustomersSuppliers, GeneralLedger, VatCodes };
  virtual ~XafReadListener() = default;
  virtual void header(const XafHeaderRecord& header) = 0;
  virtual void company_part(XafCompany& company, CompanyPart part) = 0;
  // The journal's jrnID element is read.
  virtual void journal_id(XafJournal& journal) = 0;
  // The journal's last transaction (journal.transaction.back()) is read.
  virtual void transaction(XafJournal& journal) = 0;
  // A journal element is read to its end.
  virtual void journal_end() = 0;
};

// Reads a whole document from `input` (UTF-8, checked by the caller) into the records, telling
// `listener` (if any) as it goes. Failure: the reading's text ("missing field `header`",
// "duplicate field `journal`", "invalid type: string \"256\", expected u8", a libxml2 message,
// ...). No DTD, no entity loading, no network; libxml2's depth limit bounds nesting.
std::expected<XafAuditFile, std::string> read_xaf32_document(xml::Input& input, XafReadListener* listener = nullptr);

}  // namespace mendavor::xaf
