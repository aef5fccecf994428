// The audit-file routes in-process: the XAF export's answer, its query, its rate limit and the
// company it reaches; and the reading of an audit-file upload.
#include <gtest/gtest.h>

#include "api/routes/xaf/xaf_upload.h"
#include "api_fixture.h"
#include "crypto/digest.h"
#include "ledger/books.h"
#include "support/books.h"

namespace mendavor::api::testing {
namespace {

class XafTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    root_ = session_header(add_session(add_user("root", {{"default", "Admin"}})));
    clerk_ = session_header(add_session(add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"})));
  }
  http::Response get(std::string_view query, const std::pair<std::string, std::string>& who) {
    return call("GET", fmt::format("/api/v1/xaf/export{}", query), {who});
  }
  std::pair<std::string, std::string> root_;
  std::pair<std::string, std::string> clerk_;
};

TEST_F(XafTest, ExportWithoutQueryIsTheDefaultCompanysCurrentFiscalYear) {
  clock::set_for_testing(*clock::parse_rfc3339("2025-06-01T12:00:00+00:00"));
  auto answer = get("", root_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.headers.get("content-type"), "application/xml; charset=utf-8");
  EXPECT_EQ(answer.headers.get("content-disposition"), "attachment; filename=\"default_2025.xaf\"");
  EXPECT_TRUE(answer.body.starts_with(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">"));
  EXPECT_TRUE(answer.body.ends_with("</auditfile>"));
  for (std::string_view part : {"<softwareDesc>Mendavor</softwareDesc>", "<softwareVersion>0.94.0</softwareVersion>",
                                "<fiscalYear>2025</fiscalYear>", "<linesCount>0</linesCount>",
                                "<totalDebit>0</totalDebit>", "<companyIdent>default</companyIdent>"}) {
    EXPECT_NE(answer.body.find(part), std::string::npos) << part;
  }
}

TEST_F(XafTest, ExportOfABookingKeepsItsAmountsAndEscapesItsText) {
  mendavor::testing::Books books(pool(), "acme");
  books.account("1000").account("8000", "ProfitLoss");
  ASSERT_TRUE(
      pool().execute("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) "
                     "VALUES ('acme', 'MEMO', 'Memoriaal', 'Memorial')"));
  books.book(2024, {{"1000", "100", "Debit"}, {"1000", "0.50", "Debit"}, {"8000", "100.50", "Credit"}});
  ASSERT_TRUE(pool().execute("UPDATE transactions SET description = ?1 WHERE company_id = 'acme'", {"A&B <\"x\">'"}));

  auto answer = get("?company_id=acme&year=2024", clerk_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.headers.get("content-disposition"), "attachment; filename=\"acme_2024.xaf\"");
  for (std::string_view part : {"<nr>        1</nr>", "<totalDebit>100.50</totalDebit>", "<amnt>100</amnt>",
                                "<amnt>0.50</amnt>", "<desc>A&amp;B &lt;&quot;x&quot;&gt;&apos;</desc>"}) {
    EXPECT_NE(answer.body.find(part), std::string::npos) << part;
  }
}

TEST_F(XafTest, ExportQueryFaults) {
  struct Case {
    std::string query;
    int status;
    std::string text;  // the plain body, or the JSON `error`
  };
  const Case cases[] = {
      {"?year=abc", 400, ""},
      {"?year=2024&year=2025", 400, ""},
      {"?year=300000", 400, "error.query_value|field=year&value=300000&allowed=1..9999"},
  };
  for (const Case& c : cases) {
    auto answer = get(c.query, root_);
    EXPECT_EQ(answer.status, c.status) << c.query << ": " << answer.body;
    if (!c.text.empty()) {
      auto body = body_json(answer);
      ASSERT_TRUE(body.is_object()) << answer.body;
      EXPECT_EQ(body.find("error")->as_string(), c.text);
      EXPECT_EQ(error_key(answer), "error.query_value");
    } else {
      EXPECT_EQ(answer.headers.get("content-type"), "text/plain; charset=utf-8") << c.query;
    }
  }
}

TEST_F(XafTest, ExportReachesOnlyTheCallersCompanies) {
  EXPECT_EQ(get("?company_id=beta", clerk_).status, 403);
  EXPECT_EQ(get("?company_id=acme", clerk_).status, 200);
  // A company without a row, for an installation administrator: not found.
  auto unknown = get("?company_id=nobody", root_);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(error_key(unknown), "error.not_found");
}

TEST_F(XafTest, ACompanyIdThatCannotStandInAHeaderIsCleanedInTheFileName) {
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES (?1, ?1)", {"a\"b\r\nc\\d\te"}));
  auto answer = get("?company_id=a%22b%0D%0Ac%5Cd%09e&year=2025", root_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.headers.get("content-disposition"), "attachment; filename=\"a_b__c_d_e_2025.xaf\"");
  EXPECT_NE(answer.body.find("<companyIdent>a&quot;b\r\nc\\d\te</companyIdent>"), std::string::npos);
}

TEST_F(XafTest, TheTwentyFirstExportWithinFiveMinutesIsRefused) {
  clock::set_for_testing(clock::now());
  for (int i = 0; i < 20; ++i) {
    // Failed exports count as well.
    ASSERT_EQ(get(i % 2 == 0 ? "" : "?year=300000", root_).status, i % 2 == 0 ? 200 : 400) << i;
  }
  auto refused = get("", root_);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(body_json(refused).find("error")->as_string(), "error.xaf.rate_limited");
  // Another client is counted apart.
  EXPECT_EQ(get("?company_id=acme", clerk_).status, 200);
  clock::set_for_testing(clock::now() + std::chrono::minutes(6));
  EXPECT_EQ(get("", root_).status, 200);
}

TEST(XafUpload, JoinsEveryPartAndWordsItsFaults) {
  using xaf_routes::read_upload;
  std::string two_parts =
      "--B\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\n<a>\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x.xaf\"\r\n\r\n<b/>\r\n--B--\r\n";
  auto upload = read_upload(two_parts, false, "B");
  ASSERT_TRUE(upload) << upload.error().text();
  EXPECT_EQ(upload->bytes, "<a><b/>");
  // The digest of the joined bytes, and the first file name a part gives.
  EXPECT_EQ(upload->sha256, crypto::sha256_hex("<a><b/>"));
  EXPECT_EQ(upload->file_name, "x.xaf");

  struct Case {
    std::string body;
    bool over_limit;
    std::string text;
  };
  const Case cases[] = {
      {"--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\n\r\n--B--\r\n", false, "No file uploaded"},
      {"--B--\r\n", false, "No file uploaded"},
      {"--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nabc", false, "Failed to read upload: "},
      {two_parts, true, "Failed to read upload: the body is larger than 268435456 bytes"},
  };
  for (const Case& c : cases) {
    auto result = read_upload(c.body, c.over_limit, "B");
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().kind(), DomainError::Kind::Import);
    EXPECT_TRUE(result.error().text().starts_with(c.text)) << result.error().text();
  }
}

}  // namespace
}  // namespace mendavor::api::testing
