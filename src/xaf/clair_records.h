// The plain records a CLAIR audit file is taken apart into before the conversion: one record per
// kind of element, each field named exactly as its element (case matters). Every value stays a
// text as the XML reader delivers it (trimmed of space, tab, CR and LF); nothing is parsed here.
// Fields that are neither required, a list nor an address read as the empty text when absent.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "xml/reader.h"

namespace mendavor::xaf {

struct ClairAddress {
  std::string address;
  std::string city;
  std::string postalCode;
  std::string country;
};

struct ClairCustomerSupplier {
  std::string custSupID;
  std::string taxRegistrationNr;
  std::string companyName;
  std::string contact;
  std::optional<ClairAddress> streetAddress;
  std::optional<ClairAddress> postalAddress;
  std::string telephone;
  std::string fax;
  std::string eMail;
  std::string website;
};

struct ClairCustomersSuppliers {
  std::vector<ClairCustomerSupplier> customerSupplier;
};

struct ClairTransactionLine {
  std::string recordID;
  std::string accountID;
  std::string documentID;
  std::string effectiveDate;
  std::string description;
  std::string custSupID;
  std::string debitAmount;
  std::string creditAmount;
};

struct ClairTransaction {
  std::string transactionID;
  std::string description;
  std::string period;
  std::string transactionDate;
  std::vector<ClairTransactionLine> line;
};

struct ClairJournal {
  std::string journalID;
  std::string description;
  std::string type;
  std::vector<ClairTransaction> transaction;
};

struct ClairTransactions {
  std::string numberEntries;
  std::string totalDebit;
  std::string totalCredit;
  std::vector<ClairJournal> journal;
};

struct ClairLedgerAccount {
  std::string accountID;
  std::string accountDesc;
  std::string accountType;
  std::string leadCode;
  std::string leadDescription;
};

struct ClairGeneralLedger {
  std::vector<ClairLedgerAccount> ledgerAccount;
};

struct ClairHeader {
  std::string auditfileVersion;
  std::string companyID;
  std::string taxRegistrationNr;
  std::string companyName;
  std::string companyAddress;
  std::string companyCity;
  std::string companyPostalCode;
  std::string fiscalYear;
  std::string startDate;
  std::string endDate;
  std::string currencyCode;
  std::string dateCreated;
  std::string productID;
  std::string productVersion;
};

// The document element, whatever its name.
struct ClairAuditFile {
  ClairHeader header;
  ClairGeneralLedger generalLedger;
  std::optional<ClairCustomersSuppliers> customersSuppliers;
  ClairTransactions transactions;
};

// Reads a whole document from `input` (UTF-8 text, whatever its declaration says) into the
// records. Failure: the reading's text ("missing field `header`", "duplicate field `line`",
// "invalid type: string \"x\", expected struct ClairJournal", a libxml2 message, ...). No DTD, no
// entity loading, no network.
std::expected<ClairAuditFile, std::string> read_clair_document(xml::Input& input);

}  // namespace mendavor::xaf
