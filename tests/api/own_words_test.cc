// Answers carry only the system's own words: hostile statement, invoice and audit files, outbound
// fetches that fail and a backup are answered without a phrase of the XML parser or the HTTP client
// library (those go to the log) and without a path of the machine.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"
#include "support/scoped_environment.h"

namespace mendavor::api::testing {
namespace {

// Phrases only the libraries write, and a serde-like echo of the upload's start.
constexpr std::string_view kLibraryPhrases[] = {
    "XML_PARSE_HUGE",
    "out of allowed range",
    "StartTag",
    "Could not resolve",
    "curl",
    "invalid type:",
    "libxml",
    "xmlChar",
    "Failed to connect",
    "Connection refused",
    "Excessive depth",
};

std::string nested(std::size_t depth) {
  std::string open, close;
  for (std::size_t i = 0; i < depth; ++i) {
    open += "<a>";
    close += "</a>";
  }
  return open + close;
}

// Markup each parser words in its own terms: nesting beyond its depth, a NUL by reference and as a
// byte, a tag without a valid name, an undefined entity, mismatched tags.
std::vector<std::string> hostile_insides() {
  return {nested(300), "&#0;", std::string("x\0y", 3), "<1a/>", "&undefined;", "<b></c>"};
}

std::string multipart(std::string_view filename, std::string_view content) {
  return fmt::format("--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{}\"\r\n\r\n{}\r\n--B--\r\n",
                     filename, content);
}

const std::string kStatement =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Document><BkToCstmrStmt><Stmt><Acct><Id><IBAN>NL91ABNA0417164300"
    "</IBAN></Id><Ccy>EUR</Ccy></Acct>{}</Stmt></BkToCstmrStmt></Document>";
const std::string kInvoice =
    "<Invoice><ID>F7</ID><IssueDate>2024-05-01</IssueDate><AccountingSupplierParty><Party><PartyName><Name>Smit"
    "</Name></PartyName></Party></AccountingSupplierParty>{}</Invoice>";
const std::string kAuditFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">{}</auditfile>";

class OwnWordsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    root_ = session_header(add_session(add_user("root", {{"default", "Admin"}, {"acme", "Admin"}}, {"acme"})));
  }

  http::Response upload(std::string_view target, std::string_view filename, std::string_view content) {
    return call("POST", target, {root_, {"content-type", "multipart/form-data; boundary=B"}},
                multipart(filename, content));
  }

  // No library phrase and no path of this machine in the answer.
  void expect_own_words(const http::Response& answer, std::string_view what) {
    for (std::string_view phrase : kLibraryPhrases) {
      EXPECT_EQ(answer.body.find(phrase), std::string::npos) << what << ": " << answer.body;
    }
    const std::string paths[] = {dir_.path().string(), "/tmp/", "/home/", "/var/"};
    for (const std::string& path : paths) {
      EXPECT_EQ(answer.body.find(path), std::string::npos) << what << ": " << answer.body;
    }
  }

  std::pair<std::string, std::string> root_;
};

TEST_F(OwnWordsTest, HostileFilesAreAnsweredInTheSystemsOwnWords) {
  for (const std::string& inside : hostile_insides()) {
    const auto statement =
        upload("/api/v1/bank/parse?company_id=acme", "a.xml", fmt::format(fmt::runtime(kStatement), inside));
    EXPECT_EQ(statement.status, 400) << statement.body;
    expect_own_words(statement, "CAMT.053");
    const auto invoice =
        upload("/api/v1/peppol/upload?company_id=acme", "f.xml", fmt::format(fmt::runtime(kInvoice), inside));
    EXPECT_EQ(invoice.status, 400) << invoice.body;
    expect_own_words(invoice, "UBL");
    const auto audit_file = upload("/api/v1/xaf/peek", "a.xaf", fmt::format(fmt::runtime(kAuditFile), inside));
    EXPECT_EQ(audit_file.status, 400) << audit_file.body;
    expect_own_words(audit_file, "XAF");
  }
  // A statement behind a UTF-8 byte-order mark is read, not echoed back as text.
  const auto marked =
      upload("/api/v1/bank/parse?company_id=acme", "a.xml", "\xEF\xBB\xBF" + fmt::format(fmt::runtime(kStatement), ""));
  EXPECT_EQ(marked.status, 200) << marked.body;
  expect_own_words(marked, "CAMT.053 with a byte-order mark");
}

TEST_F(OwnWordsTest, FailedFetchesAndABackupAreAnsweredInTheSystemsOwnWords) {
  // Nothing listens on port 1 of loopback; the other address is no URL the client can use.
  for (std::string_view url : {"http://127.0.0.1:1", "http://[::1:1"}) {
    mendavor::testing::ScopedEnvironment rates("MENDAVOR_RATES_URL", std::string(url));
    const auto fetched = call("POST", "/api/v1/currency/fetch", {root_});
    EXPECT_EQ(fetched.status, 400) << fetched.body;
    expect_own_words(fetched, url);
    set("update_check_url", std::string(url) + "/latest.json");
    const auto check = call("GET", "/api/v1/settings/version-check", {root_});
    EXPECT_EQ(check.status, 200) << check.body;
    EXPECT_NE(check.body.find("\"check_failed\":true"), std::string::npos) << check.body;
    expect_own_words(check, url);
  }
  const auto backup = call("POST", "/api/v1/settings/backup-now", {root_});
  EXPECT_EQ(backup.status, 200) << backup.body;
  expect_own_words(backup, "backup-now");
}

}  // namespace
}  // namespace mendavor::api::testing
