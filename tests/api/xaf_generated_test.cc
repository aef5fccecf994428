// Generated XAF 3.2 files (support/xaf_generator.h) through the peek, the import into a fresh
// company and the export: every file the schema accepts is read, books what it states, and comes
// back out as a file the schema accepts.
#include <gtest/gtest.h>

#include "api/rate_limiter.h"
#include "api_fixture.h"
#include "core/decimal.h"
#include "support/xaf_generator.h"
#include "support/xaf_schema.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::generate_xaf;
using mendavor::testing::GeneratedXaf;

std::string form(std::string_view file) {
  return "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.xaf\"\r\n\r\n" + std::string(file) +
         "\r\n--B--\r\n";
}

class XafGeneratedTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // Hundreds of files pass through routes that allow 20 calls in 5 minutes.
    state_.operation_limiter = std::make_shared<RateLimiter>(1'000'000, 5);
    build_router();
    root_ = session_header(add_session(add_user("root", {{"default", "Admin"}})));
  }
  http::Response post(std::string_view route, std::string_view query, std::string_view file) {
    return call("POST", fmt::format("/api/v1/xaf/{}{}", route, query),
                {root_, {"content-type", "multipart/form-data; boundary=B"}}, form(file));
  }
  // The sums of the company's debit and credit lines in the base currency, as two-decimal texts.
  std::pair<std::string, std::string> booked(std::string_view company) {
    auto rows = pool().fetch_all(
        "SELECT COALESCE(base_amount, amount), debit_credit FROM transaction_lines WHERE company_id = ?1", {company});
    EXPECT_TRUE(rows) << rows.error().message();
    Decimal debit, credit;
    if (rows) {
      for (const auto& row : *rows) {
        Decimal& side = std::get<std::string>(row.at(1)) == "Debit" ? debit : credit;
        side += Decimal::parse(std::get<std::string>(row.at(0))).value();
      }
    }
    return {debit.rescaled(2).to_string(), credit.rescaled(2).to_string()};
  }
  static std::string money(std::int64_t cents) { return Decimal::from_parts(cents, 2).to_string(); }
  std::pair<std::string, std::string> root_;
};

TEST_F(XafGeneratedTest, EveryGeneratedFileValidatesPeeksImportsAndExportsValid) {
  constexpr std::uint64_t kSeeds = 300;
  for (std::uint64_t seed = 0; seed < kSeeds; ++seed) {
    const GeneratedXaf file = generate_xaf(seed);
    SCOPED_TRACE(fmt::format("seed {}", seed));
    ASSERT_EQ(xaf::testing::schema_errors(file.utf8_text), "");

    auto peek = post("peek", "", file.text);
    ASSERT_EQ(peek.status, 200) << peek.body;
    json::Value answer = body_json(peek);
    EXPECT_EQ(answer.find("fiscal_year")->as_i64().value_or(-1), file.fiscal_year);
    EXPECT_EQ(answer.find("company_name")->as_string(), file.company_name);
    EXPECT_EQ(answer.find("transactions")->as_i64().value_or(-1), file.transactions);
    EXPECT_EQ(answer.find("encoding_fallback")->as_bool(), file.latin1);

    const std::string company = fmt::format("gen{}", seed);
    auto imported = post("import", "?company_id=" + company, file.text);
    ASSERT_EQ(imported.status, 200) << imported.body;
    EXPECT_EQ(body_json(imported).find("transactions")->as_i64().value_or(-1), file.transactions);
    EXPECT_EQ(booked(company), std::make_pair(money(file.total_debit_cents), money(file.total_credit_cents)));

    auto exported = call("GET", fmt::format("/api/v1/xaf/export?company_id={}&year=2024", company), {root_});
    ASSERT_EQ(exported.status, 200) << exported.body;
    EXPECT_EQ(xaf::testing::schema_errors(exported.body), "");
  }
}

}  // namespace
}  // namespace mendavor::api::testing
