// A Mollie integration through the integrations routes, against a stub Mollie on loopback: the
// connection test's refusals, the sync's cursor from run to run, a failing listing that leaves the
// cursor as it was, and the payout matching route with a bank line that arrives late.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "provider_api_fixture.h"
#include "support/log_capture.h"
#include "support/stub_http_server.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;
using mendavor::testing::StubRequest;

class MollieApiTest : public ProviderApiTest {
 protected:
  // A Mollie integration `id` of `company` with the key sealed and the stub as its base.
  void add_mollie(std::string_view id, std::string_view api_key, bool sandbox, const StubHttpServer& stub,
                  std::string_view company = "default", std::string_view extra = "") {
    add_integration(
        id, "mollie", fmt::format(R"({{"api_key":"{}"}})", api_key),
        fmt::format(R"({{"mock_base_url":"{}","bank_account_id":"1100","bank_mollie_account_id":"1110"{}}})",
                    stub.url(), extra),
        {.company = company, .sandbox = sandbox});
  }
};

TEST_F(MollieApiTest, TheConnectionTestRefusesARevokedKeyAndAKeyOfTheOtherMode) {
  StubHttpServer stub(StubReply{.status = 401, .body = R"({"status":401,"title":"Unauthorized Request"})"});
  add_mollie("m1", "test_revoked000000000000000000000", true, stub);
  expect_error(post("/api/v1/integrations/test?id=m1"), "error.integrations.invalid_credentials");
  ASSERT_EQ(stub.requests().size(), 1u);
  EXPECT_EQ(stub.requests()[0].target, "/methods");

  add_mollie("m2", "live_abcdefghijklmnopqrstuvwxyz012", true, stub);
  expect_error(post("/api/v1/integrations/test?id=m2"), "error.integrations.config");
  EXPECT_EQ(stub.requests().size(), 1u);  // nothing sent
}

TEST_F(MollieApiTest, TheNextRunAsksFromTheStoredCursor) {
  std::string status = "open";
  StubHttpServer stub([&status](const StubRequest& request) {
    if (request.target.starts_with("/payments")) {
      return StubReply{.body = fmt::format(R"({{"_embedded":{{"payments":[{{"id":"tr_7","status":"{}",)"
                                           R"("amount":{{"value":"12.50","currency":"EUR"}}}}]}}}})",
                                           status)};
    }
    return StubReply{.body = R"({"_embedded":{"settlements":[]}})"};
  });
  add_mollie("m1", "test_abcdefghijklmnopqrstuvwxyz012", true, stub);
  auto first = post("/api/v1/integrations/sync?id=m1");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.body, R"({"events_processed":1,"events_skipped":0,"new_cursor":"tr_7","note":null})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events WHERE event_type = 'payment.open' AND match_status IS NULL"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM integrations WHERE id = 'm1' AND last_cursor = 'tr_7'"), 1);

  status = "paid";
  auto second = post("/api/v1/integrations/sync?id=m1");
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(stub.requests().at(2).target, "/payments?limit=250&from=tr_7");
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events WHERE event_type = 'payment.paid' "
                  "AND match_status = 'pending_review'"),
            1);
  // The draft waits in the review queue.
  auto queue = call("GET", "/api/v1/integrations/drafts/count", {admin_});
  ASSERT_EQ(queue.status, 200) << queue.body;
  EXPECT_NE(queue.body.find(R"("pending_total":1,)"), std::string::npos) << queue.body;
}

TEST_F(MollieApiTest, AFailingListingIsLoggedCutAndLeavesTheCursor) {
  const std::string body = std::string(150, 'a') + std::string(350, 'b');
  StubHttpServer stub(StubReply{.status = 500, .body = body});
  add_mollie("m1", "test_abcdefghijklmnopqrstuvwxyz012", true, stub);
  ASSERT_TRUE(pool().execute("UPDATE integrations SET last_cursor = 'tr_5' WHERE id = 'm1'"));
  mendavor::testing::LogCapture log;
  expect_error(post("/api/v1/integrations/sync?id=m1"), "error.integrations.provider");
  const std::string cut = std::string(150, 'a') + std::string(50, 'b') + "\u2026";
  EXPECT_TRUE(log.contains(log::Level::error, "Mollie /payments returned 500 Internal Server Error: " + cut));
  EXPECT_FALSE(log.contains(log::Level::error, cut.substr(0, 200) + "b"));
  EXPECT_EQ(stub.requests().at(0).target, "/payments?limit=250&from=tr_5");
  EXPECT_EQ(count("SELECT COUNT(*) FROM integrations WHERE id = 'm1' AND last_cursor = 'tr_5' "
                  "AND last_sync_error = 'error.integrations.provider'"),
            1);
}

TEST_F(MollieApiTest, AWaitingSettlementIsMatchedOnceItsBankLineArrives) {
  StubHttpServer stub([](const StubRequest& request) {
    if (request.target.starts_with("/settlements")) {
      return StubReply{
          .body = R"({"_embedded":{"settlements":[{"id":"S1","reference":"R1","status":"paidout",)"
                  R"("amount":{"value":"250.00","currency":"EUR"},"settledAt":"2024-05-03T10:00:00+00:00"}]}})"};
    }
    return StubReply{.body = R"({"_embedded":{"payments":[]}})"};
  });
  add_mollie("m1", "test_abcdefghijklmnopqrstuvwxyz012", true, stub);
  ASSERT_EQ(post("/api/v1/integrations/sync?id=m1").status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events WHERE match_status = 'settlement_pending_bank'"), 1);
  auto nothing_yet = post("/api/v1/integrations/match-payouts?id=m1");
  EXPECT_EQ(nothing_yet.body, R"({"matched":0})");

  ASSERT_TRUE(pool().execute(
      "INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, description, dedup_hash) "
      "VALUES ('default', '2024-05-03', '250.00', 'Credit', 'STORTING MOLLIE R1', 'h1')"));
  auto matched = post("/api/v1/integrations/match-payouts?id=m1");
  ASSERT_EQ(matched.status, 200) << matched.body;
  EXPECT_EQ(matched.body, R"({"matched":1})");
  EXPECT_EQ(post("/api/v1/integrations/match-payouts?id=m1").body, R"({"matched":0})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events WHERE match_status = 'pending_review' "
                  "AND match_confidence = 'high' AND suggested_lines_json LIKE '%Saldo Mollie naar bank (S1)%'"),
            1);
  // The route calls no outside service.
  EXPECT_EQ(stub.requests().size(), 2u);
}

TEST_F(MollieApiTest, PayoutMatchingNeedsTheIntegrationOfTheCompanyNotItsConfiguration) {
  StubHttpServer stub;
  add_mollie("m1", "test_x", true, stub, "acme");
  EXPECT_EQ(post("/api/v1/integrations/match-payouts?id=m1").status, 404);
  EXPECT_EQ(post("/api/v1/integrations/match-payouts?id=m1&company_id=acme").body, R"({"matched":0})");
  // A configuration that is no record, or holds an account as a number, is matched without accounts.
  for (std::string_view config : {"null", R"({"bank_account_id":1100})"}) {
    ASSERT_TRUE(pool().execute("UPDATE integrations SET config_json = ?1 WHERE id = 'm1'", {config}));
    EXPECT_EQ(post("/api/v1/integrations/match-payouts?id=m1&company_id=acme").body, R"({"matched":0})") << config;
  }
  auto missing = post("/api/v1/integrations/match-payouts");
  EXPECT_EQ(missing.status, 400);
  // A session without integration.manage in the company is refused before anything is read.
  const auto clerk = session_header(add_session(add_user("lezer", {{"acme", "Readonly"}}, {"acme"})));
  auto refused = call_json("POST", "/api/v1/integrations/match-payouts?id=m1&company_id=acme", {clerk}, "");
  EXPECT_GE(refused.status, 400) << refused.body;
  EXPECT_NE(refused.status, 200);
}

}  // namespace
}  // namespace mendavor::api::testing
