// The tree of plain records a CAMT.053 document is read into before it becomes the statement
// model. The records hold texts as written (trimmed); nothing here interprets a value.
// Field names are the XML element names.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::bank {

struct CamtCreditorRefInfo {
  std::optional<std::string> Ref;
};
struct CamtStructuredRemittance {
  std::optional<CamtCreditorRefInfo> CdtrRefInf;
};
struct CamtRemittanceInfo {
  std::optional<std::string> Ustrd;
  std::optional<CamtStructuredRemittance> Strd;
};
struct CamtFinInst {
  std::optional<std::string> BIC;  // also read from BICFI
};
struct CamtAgent {
  std::optional<CamtFinInst> FinInstnId;
};
struct CamtAccountId {
  std::optional<std::string> IBAN;
};
struct CamtPartyAccount {
  std::optional<CamtAccountId> Id;
};
struct CamtParty {
  std::string Nm;
};
struct CamtRelatedParties {
  std::optional<CamtParty> Dbtr;
  std::optional<CamtPartyAccount> DbtrAcct;
  std::optional<CamtParty> Cdtr;
  std::optional<CamtPartyAccount> CdtrAcct;
  std::optional<CamtAgent> DbtrAgt;
  std::optional<CamtAgent> CdtrAgt;
};
struct CamtTransactionDetails {
  std::optional<CamtRelatedParties> RltdPties;
  std::optional<CamtRemittanceInfo> RmtInf;
};
struct CamtEntryDetails {
  std::vector<CamtTransactionDetails> TxDtls;
};
struct CamtDomain {
  std::string Cd;
};
struct CamtBkTxCd {
  std::optional<CamtDomain> Domn;
};
struct CamtDate {
  std::string Dt;
};
struct CamtAmount {
  std::string value;  // the element's own text
  std::optional<std::string> Ccy;
};
struct CamtEntry {
  std::optional<std::string> AcctSvcrRef;
  CamtAmount Amt;
  std::string CdtDbtInd;
  CamtDate BookgDt;
  std::optional<CamtDate> ValDt;
  std::optional<CamtBkTxCd> BkTxCd;
  std::optional<CamtEntryDetails> NtryDtls;
  std::optional<std::string> AddtlNtryInf;
};
struct CamtCodeOrProprietary {
  std::optional<std::string> Cd;
};
struct CamtBalanceType {
  CamtCodeOrProprietary CdOrPrtry;
};
struct CamtBalance {
  CamtBalanceType Tp;
  CamtAmount Amt;
};
struct CamtOwner {
  std::string Nm;
};
struct CamtAccount {
  CamtAccountId Id;
  std::optional<CamtOwner> Ownr;
  std::optional<std::string> Ccy;
};
struct CamtStatement {
  CamtAccount Acct;
  std::vector<CamtBalance> Bal;
  std::vector<CamtEntry> Ntry;
};
struct CamtBkToCstmrStmt {
  std::vector<CamtStatement> Stmt;
};
struct CamtDocument {
  CamtBkToCstmrStmt BkToCstmrStmt;
};

// Reads a whole document (UTF-8 text, whatever its XML declaration says) into the tree; the error is the reading's text
// ("missing field `Acct`", a libxml2 message, ...). The root element's name is not looked at.
std::expected<CamtDocument, std::string> read_camt_document(std::string_view text);

}  // namespace mendavor::bank
