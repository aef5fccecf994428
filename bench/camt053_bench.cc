// The CAMT.053 reader against a bare libxml2 pull pass over the same bytes.
//
// A generated statement of N entries (each with a transaction detail, parties and remittance
// text) read by parse_camt053, and by a bare xmlTextReader loop that only visits every node
// (nothing matched, nothing kept). One run each, in the same process.
//
//   build/bench/camt053_bench [entries=100000]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bank/camt053.h"
#include "bare_xml_pass.h"
#include "core/log.h"

using namespace mendavor;
namespace {

std::string camt_file(int n) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">"
      "<BkToCstmrStmt><GrpHdr><MsgId>BENCH</MsgId></GrpHdr><Stmt><Id>1</Id>"
      "<Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id><Ccy>EUR</Ccy><Ownr><Nm>Mijn BV</Nm></Ownr></Acct>"
      "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">1000.00</Amt></Bal>"
      "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">2000.00</Amt></Bal>\n";
  for (int i = 0; i < n; ++i) {
    text += fmt::format(
        "<Ntry><AcctSvcrRef>REF{}</AcctSvcrRef><Amt Ccy=\"EUR\">{}.{:02}</Amt><CdtDbtInd>{}</CdtDbtInd>"
        "<Sts>BOOK</Sts><BookgDt><Dt>2024-{:02}-{:02}</Dt></BookgDt><ValDt><Dt>2024-{:02}-{:02}</Dt></ValDt>"
        "<BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>RCDT</Cd><SubFmlyCd>ESCT</SubFmlyCd></Fmly></Domn></BkTxCd>"
        "<NtryDtls><TxDtls><RltdPties><Dbtr><Nm>Klant {}</Nm></Dbtr><DbtrAcct><Id><IBAN>NL{:02}BANK0{:09}</IBAN></Id>"
        "</DbtrAcct><Cdtr><Nm>Mijn BV</Nm></Cdtr></RltdPties><RmtInf><Ustrd>Betaling factuur {}</Ustrd></RmtInf>"
        "</TxDtls></NtryDtls></Ntry>\n",
        i, 10 + i % 9000, i % 100, i % 3 ? "CRDT" : "DBIT", 1 + i % 12, 1 + i % 28, 1 + i % 12, 1 + i % 28, i % 500,
        i % 90, i, i);
  }
  return text + "</Stmt></BkToCstmrStmt></Document>\n";
}

}  // namespace

int main(int argc, char** argv) {
  log::init("warn");
  int n = argc > 1 ? std::atoi(argv[1]) : 100'000;
  std::string text = camt_file(n);
  std::printf("%d entries: CAMT.053 %.1f MiB; one run each\n", n, text.size() / 1048576.0);

  return time_against_bare_pass("camt053", text, [&]() -> std::string {
    auto file = bank::parse_camt053(text);
    if (!file) return file.error().message();
    return file->statements.front().entries.size() == static_cast<std::size_t>(n) ? "" : "entry count";
  });
}
