// The statement import over a real socket: MT940 and CAMT.053 uploads staged (read back with the
// sqlite3 program), and the route's own 32 MiB body limit.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/e2e_session.h"
#include "e2e/server_process.h"
#include "support/temp_dir.h"

namespace mendavor::testing {
namespace {

constexpr std::string_view kSession = "e2e-bank-0123456789abcdef";

std::string parse_head(std::size_t length) {
  return "POST /api/v1/bank/parse HTTP/1.1\r\nHost: localhost\r\nx-session-id: " + std::string(kSession) +
         "\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

RawResponse send_statement(std::uint16_t port, const std::string& content, const std::string& filename = "s.sta") {
  std::string body = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename + "\"\r\n\r\n" +
                     content + "\r\n--B--\r\n";
  RawClient client(port);
  client.send(parse_head(body.size()) + body);
  return client.read_response().value_or(RawResponse{});
}

// What the sqlite3 program prints for `sql` on the database file.
std::string sqlite3(const std::string& db, const std::string& sql) {
  std::string out;
  if (FILE* pipe = ::popen(("sqlite3 '" + db + "' \"" + sql + "\"").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

// A server on a fresh database, with the bookkeeper's session.
class BankEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.wait_until_listening(port)) << server.stderr_text() << server.stdout_text();
    ASSERT_NO_FATAL_FAILURE(add_bookkeeper_session(db, kSession));
  }

  TempDir dir;
  std::uint16_t port = free_port();
  const std::string db = (dir / "books.db").string();
  ServerProcess server{dir.path(), {{"PORT", std::to_string(port)}, {"DATABASE_URL", "sqlite:" + db}}};
};

TEST_F(BankEndToEnd, AnMt940UploadIsStagedOnceAndOversizedBodiesAreRefused) {
  const std::string statement =
      ":20:X\r\n:25:NL91ABNA0417164300EUR\r\n:60F:C230101EUR1234,56\r\n"
      ":61:2301020102D100,50NTRFNONREF//B3A0001\r\n:86:Huur\r\n:62F:C230102EUR1134,06\r\n";
  // The fallback account the line is suggested: a suggestion names only an account of the books.
  sqlite3(db,
          "INSERT INTO ledger_accounts (company_id, id, description, account_type) "
          "VALUES ('default', '47990', 'Overige kosten', 'ProfitLoss')");
  for (int upload = 0; upload < 2; ++upload) {
    auto answer = send_statement(port, statement);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_NE(answer.body.find(R"("source_format":"Mt940")"), std::string::npos) << answer.body;
  }
  EXPECT_EQ(sqlite3(db,
                    "SELECT company_id, statement_date, amount, debit_credit, description, bank_account_iban, "
                    "suggested_account_id, status FROM bank_staging_lines"),
            "default|2023-01-02|100.50|Debit|Huur|NL91ABNA0417164300|47990|unbooked\n");

  auto broken = send_statement(port, ":61:2301\r\n");
  EXPECT_EQ(broken.status, 400);
  EXPECT_NE(broken.body.find(R"("error":"MT940 :61: line too short: 2301")"), std::string::npos) << broken.body;

  // A body past 32 MiB is refused from its head.
  RawClient past_limit(port);
  past_limit.send(parse_head(32 * 1024 * 1024 + 1));
  EXPECT_EQ(past_limit.read_response().value_or(RawResponse{}).status, 413);
  EXPECT_EQ(sqlite3(db, "SELECT COUNT(*) FROM bank_staging_lines"), "1\n");
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(BankEndToEnd, ACamt053UploadIsStagedAndABrokenOneStagesNothing) {
  const std::string statement =
      "<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>"
      "<Stmt><Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></Acct>"
      "<Ntry><Amt Ccy=\"EUR\">75.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-05</Dt></BookgDt>"
      "<NtryDtls><TxDtls><RltdPties><Dbtr><Nm>Klant BV</Nm></Dbtr><Cdtr><Nm>Wij BV</Nm></Cdtr></RltdPties>"
      "<RmtInf><Ustrd>Factuur 7</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry></Stmt></BkToCstmrStmt></Document>";
  auto answer = send_statement(port, statement, "x.xml");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_NE(answer.body.find(R"("source_format":"Camt053")"), std::string::npos) << answer.body;
  EXPECT_EQ(sqlite3(db,
                    "SELECT statement_date, amount, debit_credit, description, counterparty_name, bank_account_iban "
                    "FROM bank_staging_lines"),
            "2024-03-05|75.00|Credit|Factuur 7|Klant BV|NL91ABNA0417164300\n");

  auto cut = send_statement(port, statement.substr(0, statement.find("</Stmt>")), "y.xml");
  EXPECT_EQ(cut.status, 400);
  EXPECT_NE(cut.body.find("CAMT.053 parse error: start tag not closed: `</Stmt>` not found before end of input"),
            std::string::npos)
      << cut.body;
  EXPECT_EQ(sqlite3(db, "SELECT COUNT(*) FROM bank_staging_lines"), "1\n");
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace mendavor::testing
