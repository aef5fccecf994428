// The field tables of the CAMT.053 records, and the reading of a whole document through them.
#include "bank/camt053_records.h"

#include <array>
#include <span>

#include "xml/record_reader.h"

namespace mendavor::bank {

using xml::attribute;
using xml::field;
using xml::own_text;

// A date element holds a date or a date with time; one with neither is missing its date.
template <std::optional<CamtDate> CamtEntry::*Date>
xml::ReadResult has_date(xml::RecordReader&, CamtEntry& entry) {
  // The optional is dereferenced without a test, so the member must already be filled when this
  // runs. The entry's table therefore attaches the check with `then` to the very field it looks
  // at; an entry without that element must not get here.
  const CamtDate& date = *(entry.*Date);
  // Only presence counts, not content. A `BookgDt` whose `Dt` reads "2024-13-45" passes here and
  // is refused later by entry_date with "Invalid date '2024-13-45'". If both parts are present,
  // date_text takes `Dt`.
  if (date.Dt || date.DtTm) return {};
  // This ends the reading of the whole document, for a value date too: an empty `ValDt` fails the
  // file even beside a good `BookgDt`, whereas there a `ValDt` with unparsable text merely leaves
  // the entry's value_date unset.
  return std::unexpected(xml::RecordReader::missing("Dt"));
}

// Each table lists the record's child elements in declaration order; the member type gives the
// kind (text or record; required, optional or list).
MENDAVOR_XML_FIELDS(CamtCreditorRefInfo, field<&CamtCreditorRefInfo::Ref>("Ref"))
MENDAVOR_XML_FIELDS(CamtStructuredRemittance, field<&CamtStructuredRemittance::CdtrRefInf>("CdtrRefInf"))
MENDAVOR_XML_FIELDS(CamtRemittanceInfo, field<&CamtRemittanceInfo::Ustrd>("Ustrd"),
                    field<&CamtRemittanceInfo::Strd>("Strd"))
MENDAVOR_XML_FIELDS(CamtFinInst, field<&CamtFinInst::BIC>("BIC", "BICFI"))
MENDAVOR_XML_FIELDS(CamtAgent, field<&CamtAgent::FinInstnId>("FinInstnId"))
MENDAVOR_XML_FIELDS(CamtGenericAccountId, field<&CamtGenericAccountId::Id>("Id"))
MENDAVOR_XML_FIELDS(CamtAccountId, field<&CamtAccountId::IBAN>("IBAN"), field<&CamtAccountId::Othr>("Othr"))
MENDAVOR_XML_FIELDS(CamtPartyAccount, field<&CamtPartyAccount::Id>("Id"))
MENDAVOR_XML_FIELDS(CamtPartyName, field<&CamtPartyName::Nm>("Nm"))
MENDAVOR_XML_FIELDS(CamtParty, field<&CamtParty::Nm>("Nm"), field<&CamtParty::Pty>("Pty"))
MENDAVOR_XML_FIELDS(CamtRelatedParties, field<&CamtRelatedParties::Dbtr>("Dbtr"),
                    field<&CamtRelatedParties::DbtrAcct>("DbtrAcct"), field<&CamtRelatedParties::Cdtr>("Cdtr"),
                    field<&CamtRelatedParties::CdtrAcct>("CdtrAcct"), field<&CamtRelatedParties::DbtrAgt>("DbtrAgt"),
                    field<&CamtRelatedParties::CdtrAgt>("CdtrAgt"))
MENDAVOR_XML_FIELDS(CamtRelatedAgents, field<&CamtRelatedAgents::DbtrAgt>("DbtrAgt"),
                    field<&CamtRelatedAgents::CdtrAgt>("CdtrAgt"))
MENDAVOR_XML_FIELDS(CamtTransactionDetails, field<&CamtTransactionDetails::RltdPties>("RltdPties"),
                    field<&CamtTransactionDetails::RltdAgts>("RltdAgts"),
                    field<&CamtTransactionDetails::RmtInf>("RmtInf"))
MENDAVOR_XML_FIELDS(CamtEntryDetails, field<&CamtEntryDetails::TxDtls>("TxDtls"))
MENDAVOR_XML_FIELDS(CamtDomain, field<&CamtDomain::Cd>("Cd"))
MENDAVOR_XML_FIELDS(CamtBkTxCd, field<&CamtBkTxCd::Domn>("Domn"))
MENDAVOR_XML_FIELDS(CamtDate, field<&CamtDate::Dt>("Dt"), field<&CamtDate::DtTm>("DtTm"))
MENDAVOR_XML_FIELDS(CamtAmount, own_text<&CamtAmount::value>(), attribute<&CamtAmount::Ccy>("Ccy"))
MENDAVOR_XML_FIELDS(CamtEntry, field<&CamtEntry::AcctSvcrRef>("AcctSvcrRef"), field<&CamtEntry::Amt>("Amt"),
                    field<&CamtEntry::CdtDbtInd>("CdtDbtInd"),
                    field<&CamtEntry::BookgDt>("BookgDt").then(has_date<&CamtEntry::BookgDt>),
                    field<&CamtEntry::ValDt>("ValDt").then(has_date<&CamtEntry::ValDt>),
                    field<&CamtEntry::BkTxCd>("BkTxCd"), field<&CamtEntry::NtryDtls>("NtryDtls"),
                    field<&CamtEntry::AddtlNtryInf>("AddtlNtryInf"))
MENDAVOR_XML_FIELDS(CamtCodeOrProprietary, field<&CamtCodeOrProprietary::Cd>("Cd"))
MENDAVOR_XML_FIELDS(CamtBalanceType, field<&CamtBalanceType::CdOrPrtry>("CdOrPrtry"))
MENDAVOR_XML_FIELDS(CamtBalance, field<&CamtBalance::Tp>("Tp"), field<&CamtBalance::Amt>("Amt"),
                    field<&CamtBalance::CdtDbtInd>("CdtDbtInd"))
MENDAVOR_XML_FIELDS(CamtOwner, field<&CamtOwner::Nm>("Nm"))
MENDAVOR_XML_FIELDS(CamtAccount, field<&CamtAccount::Id>("Id"), field<&CamtAccount::Ownr>("Ownr"),
                    field<&CamtAccount::Ccy>("Ccy"))
MENDAVOR_XML_FIELDS(CamtStatement, field<&CamtStatement::Acct>("Acct"), field<&CamtStatement::Bal>("Bal"),
                    field<&CamtStatement::Ntry>("Ntry"))
MENDAVOR_XML_FIELDS(CamtBkToCstmrStmt, field<&CamtBkToCstmrStmt::Stmt>("Stmt"))
MENDAVOR_XML_FIELDS(CamtDocument, field<&CamtDocument::BkToCstmrStmt>("BkToCstmrStmt"))

std::expected<CamtDocument, std::string> read_camt_document(std::string_view text) {
  // The reader works on this input and the record reader on that reader, so the three are declared
  // in this order and destroyed in reverse. The records own their strings, so the returned tree
  // does not depend on `text`.
  xml::MemoryInput input(text);
  // The encoding is forced: a document declaring ISO-8859-1 is still read as UTF-8. parse_camt053
  // checks the bytes and strips the byte-order mark before calling; another caller has to pass
  // UTF-8 as well.
  auto reader = xml::Reader::open(input, nullptr, /*utf8=*/true);
  if (!reader) return std::unexpected(reader.error().message());
  xml::RecordReader records(*reader);
  // The reader must stand on the root before its fields can be read. As the name is not compared,
  // a different kind of document is noticed only by the lack of `BkToCstmrStmt`, which is
  // required.
  if (auto root = records.to_root(); !root) return std::unexpected(std::move(root.error()));
  CamtDocument document;
  // The tables are followed down from CamtDocument. A failure at any depth drops the partly filled
  // tree, but an absent list is no failure: without `Stmt` the result is a document with zero
  // statements.
  if (auto read = xml::read_record(records, document); !read) return std::unexpected(std::move(read.error()));
  return document;
}

}  // namespace mendavor::bank
