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
// The text may come in several Ustrd lines and the structured part in several Strd blocks.
struct CamtRemittanceInfo {
  std::vector<std::string> Ustrd;
  std::vector<CamtStructuredRemittance> Strd;
};
struct CamtFinInst {
  std::optional<std::string> BIC;  // also read from BICFI
};
struct CamtAgent {
  std::optional<CamtFinInst> FinInstnId;
};
struct CamtGenericAccountId {
  std::optional<std::string> Id;
};
// An account is named by its IBAN or, for an account without one, by another identification.
struct CamtAccountId {
  std::optional<std::string> IBAN;
  std::optional<CamtGenericAccountId> Othr;
};
struct CamtPartyAccount {
  std::optional<CamtAccountId> Id;
};
struct CamtPartyName {
  std::optional<std::string> Nm;
};
// A party's name is optional; since version 001.08 it sits one level down, in Pty.
struct CamtParty {
  std::optional<std::string> Nm;
  std::optional<CamtPartyName> Pty;
};
struct CamtRelatedParties {
  std::optional<CamtParty> Dbtr;
  std::optional<CamtPartyAccount> DbtrAcct;
  std::optional<CamtParty> Cdtr;
  std::optional<CamtPartyAccount> CdtrAcct;
  std::optional<CamtAgent> DbtrAgt;
  std::optional<CamtAgent> CdtrAgt;
};
// The parties' banks, where the standard puts them (beside the related parties).
struct CamtRelatedAgents {
  std::optional<CamtAgent> DbtrAgt;
  std::optional<CamtAgent> CdtrAgt;
};
struct CamtTransactionDetails {
  std::optional<CamtRelatedParties> RltdPties;
  std::optional<CamtRelatedAgents> RltdAgts;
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
// A date or a date with time; reading a CamtDate with neither fails with "missing field `Dt`".
struct CamtDate {
  std::optional<std::string> Dt;
  std::optional<std::string> DtTm;
};
struct CamtAmount {
  std::string value;  // the element's own text
  std::optional<std::string> Ccy;
};
struct CamtEntry {
  std::optional<std::string> AcctSvcrRef;
  CamtAmount Amt;
  std::string CdtDbtInd;
  std::optional<CamtDate> BookgDt;  // optional in the standard; the value date serves without it
  std::optional<CamtDate> ValDt;
  std::optional<CamtBkTxCd> BkTxCd;
  std::vector<CamtEntryDetails> NtryDtls;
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
  std::optional<std::string> CdtDbtInd;  // DBIT: the balance is negative
};
struct CamtOwner {
  std::optional<std::string> Nm;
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
