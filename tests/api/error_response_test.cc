// The error answer of every DomainError variant, error keys with parameters, and the log lines.
#include <gtest/gtest.h>

#include "api/error_response.h"
#include "core/decimal.h"
#include "support/log_capture.h"

namespace mendavor::api {
namespace {

Decimal amount(std::string_view text) {
  return *Decimal::parse(text);
}

TEST(ErrorResponseTest, EveryVariantHasItsStatusKeyAndText) {
  struct Case {
    DomainError error;
    int status;
    std::string body;  // the whole answer body, byte for byte
  };
  const Case cases[] = {
      {DomainError::not_found("Journal", "MEMO"), 404,
       R"({"error":"Journal 'MEMO' not found","error_key":"error.not_found","error_params":{"entity":"Journal","id":"MEMO"}})"},
      {DomainError::already_exists("Relation", "R1"), 409,
       R"({"error":"Relation 'R1' already exists","error_key":"error.already_exists","error_params":{"entity":"Relation","id":"R1"}})"},
      {DomainError::validation("Account ID cannot be empty"), 400,
       R"({"error":"Account ID cannot be empty","error_key":"error.validation","error_params":{}})"},
      {DomainError::period_closed(2024, 3), 403,
       R"({"error":"Period 3 of year 2024 is closed","error_key":"error.period_closed","error_params":{"year":2024,"period":3}})"},
      {DomainError::not_balanced(amount("100.00"), amount("99.50")), 400,
       R"({"error":"Transaction not balanced: debit 100.00 != credit 99.50","error_key":"error.not_balanced","error_params":{"debit":"100.00","credit":"99.50"}})"},
      {DomainError::auth_failed("error.auth.invalid_session"), 401,
       R"({"error":"error.auth.invalid_session","error_key":"error.auth.invalid_session","error_params":{}})"},
      {DomainError::access_denied("error.access_denied.company"), 403,
       R"({"error":"error.access_denied.company","error_key":"error.access_denied","error_params":{}})"},
      {DomainError::rate_limited("error.xaf.rate_limited"), 429,
       R"({"error":"error.xaf.rate_limited","error_key":"error.rate_limited","error_params":{}})"},
      {DomainError::storage("disk I/O error"), 500,
       R"({"error":"Internal storage error — see server logs","error_key":"error.storage","error_params":{}})"},
      {DomainError::import_error("bad file"), 400,
       R"({"error":"bad file","error_key":"error.import","error_params":{}})"},
      {DomainError::export_error("too large"), 400,
       R"({"error":"too large","error_key":"error.export","error_params":{}})"},
      {DomainError::internal("pool poisoned", {"cause"}), 500,
       R"({"error":"Internal error — see server logs","error_key":"error.internal","error_params":{}})"},
  };
  static_assert(std::size(cases) == static_cast<std::size_t>(DomainError::Kind::Internal) + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(debug_domain_error(c.error));
    http::Response response = into_error_response(c.error);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.headers.get("content-type"), "application/json");
    EXPECT_EQ(response.body, c.body);
  }
}

TEST(ErrorResponseTest, KeysAndParametersOfValidationMessages) {
  struct Case {
    std::string_view message;
    std::string_view params;  // the error_params object
    std::string_view key;
  };
  const Case cases[] = {
      {"error.currency.rate_not_found|currency=USD", R"({"currency":"USD"})", "error.currency.rate_not_found"},
      {"error.invalid_date|year=2024&month=2&day=30", R"({"year":"2024","month":"2","day":"30"})",
       "error.invalid_date"},
      {"error.x|a=1&b=2&c", R"({"a":"1","b":"2"})", "error.x"},  // a piece without '=' is skipped
      {"error.x|a=1=2", R"({"a":"1=2"})", "error.x"},
      {"error.x|a=1&a=2", R"({"a":"2"})", "error.x"},
      {"error.x|a=1|b=2", R"({"a":"1|b=2"})", "error.x"},
      {"error.x|", "{}", "error.x"},
      {"error.x|&&=v", R"({"":"v"})", "error.x"},
      {"error.", "{}", "error."},
      {"error", "{}", "error.validation"},
      {"Error.x|a=1", "{}", "error.validation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    http::Response response = into_error_response(DomainError::validation(std::string(c.message)));
    EXPECT_EQ(response.status, 400);
    std::string expected = R"({"error":)" + std::string("\"") + std::string(c.message) + R"(","error_key":")" +
                           std::string(c.key) + R"(","error_params":)" + std::string(c.params) + "}";
    EXPECT_EQ(response.body, expected);
  }
}

TEST(ErrorResponseTest, AuthFailedKeepsAKeyFormMessageWhole) {
  auto keyed = into_error_response(DomainError::auth_failed("error.auth.locked|minutes=15"));
  EXPECT_EQ(keyed.body,
            R"({"error":"error.auth.locked|minutes=15","error_key":"error.auth.locked|minutes=15","error_params":{}})");
  auto plain = into_error_response(DomainError::auth_failed("wrong password"));
  EXPECT_EQ(plain.body, R"({"error":"wrong password","error_key":"error.auth_failed","error_params":{}})");
}

TEST(ErrorResponseTest, StorageFailuresAClientCanActOnGetTheirOwnAnswer) {
  struct Case {
    std::string text;  // as the storage room words it
    int status;
    std::string key;
    std::string retry_after;
  } cases[] = {
      {"error returned from database: (code: 13) database or disk is full", 507, "error.storage.disk_full", ""},
      {"error returned from database: (code: 5) database is locked", 503, "error.storage.busy", "1"},
      {"error returned from database: (code: 517) database is locked", 503, "error.storage.busy", "1"},
      {"pool timed out while waiting for an open connection", 503, "error.storage.busy", "1"},
      {"error returned from database: (code: 7) out of memory", 503, "error.storage.out_of_memory", "5"},
      {"the database file is no longer at its path", 503, "error.storage.unavailable", ""},
      {"error returned from database: (code: 10) disk I/O error", 500, "error.storage", ""},
  };
  mendavor::testing::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto response = into_error_response(DomainError::storage(c.text));
    EXPECT_EQ(response.status, c.status);
    EXPECT_NE(response.body.find(R"("error_key":")" + c.key + R"(")"), std::string::npos) << response.body;
    EXPECT_EQ(response.headers.get("retry-after").value_or(""), c.retry_after);
    EXPECT_TRUE(log.contains(log::Level::error, "Storage error: " + c.text)) << "the log as for every storage error";
  }
}

TEST(ErrorResponseTest, StorageAndInternalDetailsGoOnlyToTheLog) {
  mendavor::testing::LogCapture log;
  auto storage = into_error_response(DomainError::storage("no such table: secrets"));
  auto internal = into_error_response(DomainError::internal("outer failure", {"inner cause"}));
  EXPECT_EQ(storage.body.find("secrets"), std::string::npos);
  EXPECT_EQ(internal.body.find("outer"), std::string::npos);
  EXPECT_TRUE(log.contains(log::Level::error, "Storage error: no such table: secrets"));
  EXPECT_TRUE(log.contains(log::Level::error, "Internal error: outer failure"));
  EXPECT_FALSE(log.contains(log::Level::error, "inner cause"));  // the outermost message only

  mendavor::testing::LogCapture quiet;
  into_error_response(DomainError::validation("x"));
  into_error_response(DomainError::not_found("a", "b"));
  EXPECT_TRUE(quiet.lines().empty());
}

TEST(ErrorResponseTest, DiagnosticTexts) {
  EXPECT_EQ(debug_domain_error(DomainError::not_found("Journal", "MEMO")),
            R"(NotFound { entity: "Journal", id: "MEMO" })");
  EXPECT_EQ(debug_domain_error(DomainError::period_closed(2024, 3)), "PeriodClosed { year: 2024, period: 3 }");
  EXPECT_EQ(debug_domain_error(DomainError::not_balanced(amount("1.50"), amount("2"))),
            "NotBalanced { debit: 1.50, credit: 2 }");
  EXPECT_EQ(debug_domain_error(DomainError::validation("say \"hi\"\n\\")), R"(Validation("say \"hi\"\n\\"))");
  EXPECT_EQ(debug_domain_error(DomainError::internal("m", {"c1", "c2"})),
            R"(Internal(Error { message: "m", causes: ["c1", "c2"] }))");
}

TEST(ErrorResponseTest, ARefusalOfAReaderIsAnsweredAsPlainText) {
  http::Response response = failure_response(Refusal{422, "Failed to deserialize the JSON body into the target type"});
  EXPECT_EQ(response.status, 422);
  EXPECT_EQ(response.headers.get("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(response.body, "Failed to deserialize the JSON body into the target type");
}

}  // namespace
}  // namespace mendavor::api
