// The field tables of the CAMT.053 records, and the reading of a whole document through them.
#include "bank/camt053_records.h"

#include <array>
#include <span>

#include "xml/record_reader.h"

namespace mendavor::bank {

using xml::attribute;
using xml::field;
using xml::Field;
using xml::own_text;

// Each table lists the record's child elements in declaration order; the member type gives the
// kind (text or record; required, optional or list).
#define MENDAVOR_CAMT_FIELDS(Record, ...)                                  \
  std::span<const Field<Record>> record_fields(const Record*) {           \
    static constexpr Field<Record> kFields[] = {__VA_ARGS__};              \
    return kFields;                                                        \
  }

MENDAVOR_CAMT_FIELDS(CamtCreditorRefInfo, field<&CamtCreditorRefInfo::Ref>("Ref"))
MENDAVOR_CAMT_FIELDS(CamtStructuredRemittance, field<&CamtStructuredRemittance::CdtrRefInf>("CdtrRefInf"))
MENDAVOR_CAMT_FIELDS(CamtRemittanceInfo, field<&CamtRemittanceInfo::Ustrd>("Ustrd"),
                     field<&CamtRemittanceInfo::Strd>("Strd"))
MENDAVOR_CAMT_FIELDS(CamtFinInst, field<&CamtFinInst::BIC>("BIC", "BICFI"))
MENDAVOR_CAMT_FIELDS(CamtAgent, field<&CamtAgent::FinInstnId>("FinInstnId"))
MENDAVOR_CAMT_FIELDS(CamtAccountId, field<&CamtAccountId::IBAN>("IBAN"))
MENDAVOR_CAMT_FIELDS(CamtPartyAccount, field<&CamtPartyAccount::Id>("Id"))
MENDAVOR_CAMT_FIELDS(CamtParty, field<&CamtParty::Nm>("Nm"))
MENDAVOR_CAMT_FIELDS(CamtRelatedParties, field<&CamtRelatedParties::Dbtr>("Dbtr"),
                     field<&CamtRelatedParties::DbtrAcct>("DbtrAcct"), field<&CamtRelatedParties::Cdtr>("Cdtr"),
                     field<&CamtRelatedParties::CdtrAcct>("CdtrAcct"), field<&CamtRelatedParties::DbtrAgt>("DbtrAgt"),
                     field<&CamtRelatedParties::CdtrAgt>("CdtrAgt"))
MENDAVOR_CAMT_FIELDS(CamtTransactionDetails, field<&CamtTransactionDetails::RltdPties>("RltdPties"),
                     field<&CamtTransactionDetails::RmtInf>("RmtInf"))
MENDAVOR_CAMT_FIELDS(CamtEntryDetails, field<&CamtEntryDetails::TxDtls>("TxDtls"))
MENDAVOR_CAMT_FIELDS(CamtDomain, field<&CamtDomain::Cd>("Cd"))
MENDAVOR_CAMT_FIELDS(CamtBkTxCd, field<&CamtBkTxCd::Domn>("Domn"))
MENDAVOR_CAMT_FIELDS(CamtDate, field<&CamtDate::Dt>("Dt"))
MENDAVOR_CAMT_FIELDS(CamtAmount, own_text<&CamtAmount::value>(), attribute<&CamtAmount::Ccy>("Ccy"))
MENDAVOR_CAMT_FIELDS(CamtEntry, field<&CamtEntry::AcctSvcrRef>("AcctSvcrRef"), field<&CamtEntry::Amt>("Amt"),
                     field<&CamtEntry::CdtDbtInd>("CdtDbtInd"), field<&CamtEntry::BookgDt>("BookgDt"),
                     field<&CamtEntry::ValDt>("ValDt"), field<&CamtEntry::BkTxCd>("BkTxCd"),
                     field<&CamtEntry::NtryDtls>("NtryDtls"), field<&CamtEntry::AddtlNtryInf>("AddtlNtryInf"))
MENDAVOR_CAMT_FIELDS(CamtCodeOrProprietary, field<&CamtCodeOrProprietary::Cd>("Cd"))
MENDAVOR_CAMT_FIELDS(CamtBalanceType, field<&CamtBalanceType::CdOrPrtry>("CdOrPrtry"))
MENDAVOR_CAMT_FIELDS(CamtBalance, field<&CamtBalance::Tp>("Tp"), field<&CamtBalance::Amt>("Amt"))
MENDAVOR_CAMT_FIELDS(CamtOwner, field<&CamtOwner::Nm>("Nm"))
MENDAVOR_CAMT_FIELDS(CamtAccount, field<&CamtAccount::Id>("Id"), field<&CamtAccount::Ownr>("Ownr"),
                     field<&CamtAccount::Ccy>("Ccy"))
MENDAVOR_CAMT_FIELDS(CamtStatement, field<&CamtStatement::Acct>("Acct"), field<&CamtStatement::Bal>("Bal"),
                     field<&CamtStatement::Ntry>("Ntry"))
MENDAVOR_CAMT_FIELDS(CamtBkToCstmrStmt, field<&CamtBkToCstmrStmt::Stmt>("Stmt"))
MENDAVOR_CAMT_FIELDS(CamtDocument, field<&CamtDocument::BkToCstmrStmt>("BkToCstmrStmt"))

#undef MENDAVOR_CAMT_FIELDS

std::expected<CamtDocument, std::string> read_camt_document(std::string_view text) {
  xml::MemoryInput input(text);
  auto reader = xml::Reader::open(input, nullptr, /*utf8=*/true);
  if (!reader) return std::unexpected(reader.error().message());
  xml::RecordReader records(*reader);
  if (auto root = records.to_root(); !root) return std::unexpected(std::move(root.error()));
  CamtDocument document;
  if (auto read = xml::read_record(records, document); !read) return std::unexpected(std::move(read.error()));
  return document;
}

}  // namespace mendavor::bank
