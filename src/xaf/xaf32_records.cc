// The field tables of the XAF 3.2 records, and the reading of a whole document through them.
#include "xaf/xaf32_records.h"

#include <span>

#include "xml/record_reader.h"

namespace mendavor::xaf {
namespace {

// The hooks that tell the listener, when the reading has one.
XafReadListener* listener_of(xml::RecordReader& in) {
  return static_cast<XafReadListener*>(in.listener());
}

xml::ReadResult header_read(xml::RecordReader& in, XafAuditFile& document) {
  if (auto* listener = listener_of(in)) listener->header(document.header);
  return {};
}

template <XafReadListener::CompanyPart Part>
xml::ReadResult company_part_read(xml::RecordReader& in, XafCompany& company) {
  if (auto* listener = listener_of(in)) listener->company_part(company, Part);
  return {};
}

xml::ReadResult journal_id_read(xml::RecordReader& in, XafJournal& journal) {
  if (auto* listener = listener_of(in)) listener->journal_id(journal);
  return {};
}

xml::ReadResult transaction_read(xml::RecordReader& in, XafJournal& journal) {
  if (auto* listener = listener_of(in)) listener->transaction(journal);
  return {};
}

xml::ReadResult journal_read(xml::RecordReader& in, XafTransactions&) {
  if (auto* listener = listener_of(in)) listener->journal_end();
  return {};
}

using Part = XafReadListener::CompanyPart;

}  // namespace

using xml::defaulted;
using xml::field;
using xml::list_of;

// Each table lists the record's child elements in declared order (the first missing one is the
// one reported); the member type gives the kind.
MENDAVOR_XML_FIELDS(XafAddress, field<&XafAddress::streetname>("streetname"), field<&XafAddress::city>("city"),
                    field<&XafAddress::postalCode>("postalCode"), field<&XafAddress::country>("country"))
MENDAVOR_XML_FIELDS(XafBankAccount, field<&XafBankAccount::bankAccNr>("bankAccNr"),
                    field<&XafBankAccount::bankIdCd>("bankIdCd"))
MENDAVOR_XML_FIELDS(XafCustomerSupplier, field<&XafCustomerSupplier::custSupID>("custSupID"),
                    defaulted<&XafCustomerSupplier::custSupName>("custSupName"),
                    field<&XafCustomerSupplier::contact>("contact"),
                    field<&XafCustomerSupplier::telephone>("telephone"), field<&XafCustomerSupplier::fax>("fax"),
                    field<&XafCustomerSupplier::eMail>("eMail"), field<&XafCustomerSupplier::website>("website"),
                    field<&XafCustomerSupplier::commerceNr>("commerceNr"),
                    field<&XafCustomerSupplier::taxRegistrationCountry>("taxRegistrationCountry"),
                    field<&XafCustomerSupplier::taxRegIdent>("taxRegIdent"),
                    list_of<&XafCustomerSupplier::streetAddress>("streetAddress", "XafAddress"),
                    list_of<&XafCustomerSupplier::postalAddress>("postalAddress", "XafAddress"),
                    list_of<&XafCustomerSupplier::bankAccount>("bankAccount", "XafBankAccount"))
MENDAVOR_XML_FIELDS(XafCustomersSuppliers,
                    list_of<&XafCustomersSuppliers::customerSupplier>("customerSupplier", "XafCustomerSupplier"))
MENDAVOR_XML_FIELDS(XafLedgerAccount, field<&XafLedgerAccount::accID>("accID"),
                    field<&XafLedgerAccount::accDesc>("accDesc"), field<&XafLedgerAccount::accTp>("accTp"))
MENDAVOR_XML_FIELDS(XafGeneralLedger, list_of<&XafGeneralLedger::ledgerAccount>("ledgerAccount", "XafLedgerAccount"))
MENDAVOR_XML_FIELDS(XafVatCode, field<&XafVatCode::vatID>("vatID"), field<&XafVatCode::vatDesc>("vatDesc"),
                    field<&XafVatCode::vatToPayAccID>("vatToPayAccID"),
                    field<&XafVatCode::vatToClaimAccID>("vatToClaimAccID"))
MENDAVOR_XML_FIELDS(XafVatCodes, list_of<&XafVatCodes::vatCode>("vatCode", "XafVatCode"))
MENDAVOR_XML_FIELDS(XafPeriod, field<&XafPeriod::periodNumber>("periodNumber"),
                    defaulted<&XafPeriod::periodDesc>("periodDesc"),
                    field<&XafPeriod::startDatePeriod>("startDatePeriod"),
                    field<&XafPeriod::endDatePeriod>("endDatePeriod"))
MENDAVOR_XML_FIELDS(XafPeriods, list_of<&XafPeriods::period>("period", "XafPeriod"))
MENDAVOR_XML_FIELDS(XafCurrency, field<&XafCurrency::curCode>("curCode"), field<&XafCurrency::curAmnt>("curAmnt"))
MENDAVOR_XML_FIELDS(XafTransactionLine, field<&XafTransactionLine::nr>("nr"),
                    field<&XafTransactionLine::accID>("accID"), field<&XafTransactionLine::docRef>("docRef"),
                    field<&XafTransactionLine::effDate>("effDate"), defaulted<&XafTransactionLine::desc>("desc"),
                    field<&XafTransactionLine::amnt>("amnt"), field<&XafTransactionLine::amntTp>("amntTp"),
                    field<&XafTransactionLine::custSupID>("custSupID"), field<&XafTransactionLine::invRef>("invRef"),
                    field<&XafTransactionLine::currency>("currency"))
MENDAVOR_XML_FIELDS(XafTransaction, field<&XafTransaction::nr>("nr"), defaulted<&XafTransaction::desc>("desc"),
                    field<&XafTransaction::periodNumber>("periodNumber"), field<&XafTransaction::trDt>("trDt"),
                    list_of<&XafTransaction::trLine>("trLine", "XafTransactionLine"))
MENDAVOR_XML_FIELDS(XafJournal, field<&XafJournal::jrnID>("jrnID").then(journal_id_read),
                    defaulted<&XafJournal::desc>("desc"), defaulted<&XafJournal::jrnTp>("jrnTp"),
                    list_of<&XafJournal::transaction>("transaction", "XafTransaction").then(transaction_read))
MENDAVOR_XML_FIELDS(XafTransactions, field<&XafTransactions::linesCount>("linesCount"),
                    field<&XafTransactions::totalDebit>("totalDebit"),
                    field<&XafTransactions::totalCredit>("totalCredit"),
                    list_of<&XafTransactions::journal>("journal", "XafJournal").then(journal_read))
MENDAVOR_XML_FIELDS(
    XafCompany, defaulted<&XafCompany::companyIdent>("companyIdent"),
    field<&XafCompany::companyName>("companyName").then(company_part_read<Part::Name>),
    field<&XafCompany::taxRegistrationCountry>("taxRegistrationCountry"),
    field<&XafCompany::taxRegIdent>("taxRegIdent"), list_of<&XafCompany::streetAddress>("streetAddress", "XafAddress"),
    defaulted<&XafCompany::customersSuppliers>("customersSuppliers").then(company_part_read<Part::CustomersSuppliers>),
    defaulted<&XafCompany::generalLedger>("generalLedger").then(company_part_read<Part::GeneralLedger>),
    defaulted<&XafCompany::vatCodes>("vatCodes").then(company_part_read<Part::VatCodes>),
    defaulted<&XafCompany::periods>("periods"), field<&XafCompany::transactions>("transactions"))
MENDAVOR_XML_FIELDS(XafHeaderRecord, field<&XafHeaderRecord::fiscalYear>("fiscalYear"),
                    field<&XafHeaderRecord::startDate>("startDate"), field<&XafHeaderRecord::endDate>("endDate"),
                    field<&XafHeaderRecord::curCode>("curCode"), field<&XafHeaderRecord::dateCreated>("dateCreated"),
                    defaulted<&XafHeaderRecord::softwareDesc>("softwareDesc"),
                    defaulted<&XafHeaderRecord::softwareVersion>("softwareVersion"))
MENDAVOR_XML_FIELDS(XafAuditFile, field<&XafAuditFile::header>("header").then(header_read),
                    field<&XafAuditFile::company>("company"))

std::expected<XafAuditFile, std::string> read_xaf32_document(xml::Input& input, XafReadListener* listener) {
  auto reader = xml::Reader::open(input, nullptr, /*utf8=*/true);
  if (!reader) return std::unexpected(reader.error().text());
  xml::RecordReader records(*reader);
  records.set_listener(listener);
  if (auto root = records.to_root(); !root) return std::unexpected(std::move(root.error()));
  XafAuditFile document;
  if (auto read = xml::read_record(records, document); !read) return std::unexpected(std::move(read.error()));
  return document;
}

}  // namespace mendavor::xaf
