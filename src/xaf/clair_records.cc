// The field tables of the CLAIR records, and the reading of a whole document through them.
#include "xaf/clair_records.h"

#include <span>

#include "xml/record_reader.h"

namespace mendavor::xaf {

using xml::defaulted;
using xml::field;
using xml::list_of;

// Each table lists the record's child elements in declared order (the first missing one is the
// one reported); the member type gives the kind, `defaulted` a text that is empty when absent.
MENDAVOR_XML_FIELDS(ClairAddress, defaulted<&ClairAddress::address>("address"), defaulted<&ClairAddress::city>("city"),
                    defaulted<&ClairAddress::postalCode>("postalCode"), defaulted<&ClairAddress::country>("country"))
MENDAVOR_XML_FIELDS(ClairCustomerSupplier, field<&ClairCustomerSupplier::custSupID>("custSupID"),
                    defaulted<&ClairCustomerSupplier::taxRegistrationNr>("taxRegistrationNr"),
                    defaulted<&ClairCustomerSupplier::companyName>("companyName"),
                    defaulted<&ClairCustomerSupplier::contact>("contact"),
                    field<&ClairCustomerSupplier::streetAddress>("streetAddress"),
                    field<&ClairCustomerSupplier::postalAddress>("postalAddress"),
                    defaulted<&ClairCustomerSupplier::telephone>("telephone"),
                    defaulted<&ClairCustomerSupplier::fax>("fax"), defaulted<&ClairCustomerSupplier::eMail>("eMail"),
                    defaulted<&ClairCustomerSupplier::website>("website"))
MENDAVOR_XML_FIELDS(ClairCustomersSuppliers,
                    list_of<&ClairCustomersSuppliers::customerSupplier>("customerSupplier", "ClairCustomerSupplier"))
MENDAVOR_XML_FIELDS(ClairTransactionLine, field<&ClairTransactionLine::recordID>("recordID"),
                    field<&ClairTransactionLine::accountID>("accountID"),
                    defaulted<&ClairTransactionLine::documentID>("documentID"),
                    defaulted<&ClairTransactionLine::effectiveDate>("effectiveDate"),
                    defaulted<&ClairTransactionLine::description>("description"),
                    defaulted<&ClairTransactionLine::custSupID>("custSupID"),
                    defaulted<&ClairTransactionLine::debitAmount>("debitAmount"),
                    defaulted<&ClairTransactionLine::creditAmount>("creditAmount"))
MENDAVOR_XML_FIELDS(ClairTransaction, field<&ClairTransaction::transactionID>("transactionID"),
                    defaulted<&ClairTransaction::description>("description"),
                    defaulted<&ClairTransaction::period>("period"),
                    defaulted<&ClairTransaction::transactionDate>("transactionDate"),
                    list_of<&ClairTransaction::line>("line", "ClairTransactionLine"))
MENDAVOR_XML_FIELDS(ClairJournal, field<&ClairJournal::journalID>("journalID"),
                    defaulted<&ClairJournal::description>("description"), defaulted<&ClairJournal::type>("type"),
                    list_of<&ClairJournal::transaction>("transaction", "ClairTransaction"))
MENDAVOR_XML_FIELDS(ClairTransactions, defaulted<&ClairTransactions::numberEntries>("numberEntries"),
                    defaulted<&ClairTransactions::totalDebit>("totalDebit"),
                    defaulted<&ClairTransactions::totalCredit>("totalCredit"),
                    list_of<&ClairTransactions::journal>("journal", "ClairJournal"))
MENDAVOR_XML_FIELDS(ClairLedgerAccount, field<&ClairLedgerAccount::accountID>("accountID"),
                    field<&ClairLedgerAccount::accountDesc>("accountDesc"),
                    field<&ClairLedgerAccount::accountType>("accountType"),
                    defaulted<&ClairLedgerAccount::leadCode>("leadCode"),
                    defaulted<&ClairLedgerAccount::leadDescription>("leadDescription"))
MENDAVOR_XML_FIELDS(ClairGeneralLedger,
                    list_of<&ClairGeneralLedger::ledgerAccount>("ledgerAccount", "ClairLedgerAccount"))
MENDAVOR_XML_FIELDS(
    ClairHeader, defaulted<&ClairHeader::auditfileVersion>("auditfileVersion"),
    defaulted<&ClairHeader::companyID>("companyID"), defaulted<&ClairHeader::taxRegistrationNr>("taxRegistrationNr"),
    defaulted<&ClairHeader::companyName>("companyName"), defaulted<&ClairHeader::companyAddress>("companyAddress"),
    defaulted<&ClairHeader::companyCity>("companyCity"),
    defaulted<&ClairHeader::companyPostalCode>("companyPostalCode"), defaulted<&ClairHeader::fiscalYear>("fiscalYear"),
    defaulted<&ClairHeader::startDate>("startDate"), defaulted<&ClairHeader::endDate>("endDate"),
    defaulted<&ClairHeader::currencyCode>("currencyCode"), defaulted<&ClairHeader::dateCreated>("dateCreated"),
    defaulted<&ClairHeader::productID>("productID"), defaulted<&ClairHeader::productVersion>("productVersion"))
MENDAVOR_XML_FIELDS(ClairAuditFile, field<&ClairAuditFile::header>("header"),
                    field<&ClairAuditFile::generalLedger>("generalLedger"),
                    field<&ClairAuditFile::customersSuppliers>("customersSuppliers"),
                    field<&ClairAuditFile::transactions>("transactions"))

std::expected<ClairAuditFile, std::string> read_clair_document(xml::Input& input) {
  auto reader = xml::Reader::open(input, nullptr, /*utf8=*/true);
  if (!reader) return std::unexpected(reader.error().text());
  xml::RecordReader records(*reader);
  if (auto root = records.to_root(); !root) return std::unexpected(std::move(root.error()));
  ClairAuditFile document;
  if (auto read = xml::read_record(records, document); !read) return std::unexpected(std::move(read.error()));
  return document;
}

}  // namespace mendavor::xaf
