// Stripe, Shopify and WooCommerce integrations through the integrations routes, against stub
// services on loopback: a live key refused on a sandbox integration before any request, and
// syncs whose cursors are stored on the integration and sent again by the next run.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "provider_api_fixture.h"
#include "support/stub_http_server.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;
using mendavor::testing::StubRequest;

class ProviderSyncApiTest : public ProviderApiTest {
 protected:
  // An integration `id` of `provider` with `credentials` sealed and the stub as its base.
  void add_integration(std::string_view id, std::string_view provider, std::string_view credentials, bool sandbox,
                       const StubHttpServer& stub, std::string_view extra = "") {
    ProviderApiTest::add_integration(
        id, provider, credentials,
        fmt::format(R"({{"mock_base_url":"{}","bank_webshop_account_id":"1105","default_revenue_account_id":"8000",)"
                    R"("vat_account_id":"1520"{}}})",
                    stub.url(), extra),
        {.sandbox = sandbox});
  }

  std::optional<std::string> cursor_of(std::string_view id) {
    auto row = pool().fetch_optional("SELECT last_cursor FROM integrations WHERE id = ?1", {id});
    if (!row || !*row) return std::nullopt;
    const auto* text = std::get_if<std::string>(&(*row)->at(0));
    return text ? std::optional<std::string>(*text) : std::nullopt;
  }
};

TEST_F(ProviderSyncApiTest, ALiveStripeKeyOnASandboxIntegrationIsRefusedBeforeAnyRequest) {
  StubHttpServer stub(StubReply{.body = "{}"});
  add_integration("s1", "stripe", R"({"secret_key":"sk_live_abc123"})", true, stub);
  auto tested = post("/api/v1/integrations/test?id=s1");
  EXPECT_EQ(tested.status, 400) << tested.body;
  EXPECT_EQ(error_key(tested), "error.integrations.config");
  EXPECT_TRUE(stub.requests().empty());

  add_integration("s2", "stripe", R"({"secret_key":"sk_test_abc123"})", true, stub);
  auto passed = post("/api/v1/integrations/test?id=s2");
  EXPECT_EQ(passed.status, 200) << passed.body;
  ASSERT_EQ(stub.requests().size(), 1u);
  EXPECT_EQ(stub.requests()[0].target, "/balance");
}

TEST_F(ProviderSyncApiTest, AStripeSyncStoresItsCursorAndDraftsTheSucceededCharge) {
  StubHttpServer stub([](const StubRequest& request) {
    if (request.target == "/charges?limit=100") {
      return StubReply{.body = R"({"data":[{"id":"ch_1","status":"succeeded","amount":1050,"currency":"eur",)"
                               R"("created":1714723200}],"has_more":false})"};
    }
    return StubReply{.body = R"({"data":[],"has_more":false})"};
  });
  add_integration("s1", "stripe", R"({"secret_key":"sk_test_abc123"})", true, stub,
                  R"(,"bank_stripe_account_id":"1120")");
  auto first = post("/api/v1/integrations/sync?id=s1");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.body, R"({"events_processed":1,"events_skipped":0,"new_cursor":"ch_1","note":null})");
  EXPECT_EQ(cursor_of("s1"), "ch_1");
  auto queue = call("GET", "/api/v1/integrations/drafts/count", {admin_});
  EXPECT_NE(queue.body.find(R"("pending_total":1,)"), std::string::npos) << queue.body;

  ASSERT_EQ(post("/api/v1/integrations/sync?id=s1").status, 200);
  EXPECT_EQ(stub.requests().at(2).target, "/charges?limit=100&starting_after=ch_1");
}

TEST_F(ProviderSyncApiTest, WebshopSyncsAskFromTheStoredCreationTime) {
  StubHttpServer shop([](const StubRequest& request) {
    if (request.target.starts_with("/orders.json")) {
      return StubReply{.body = R"({"orders":[{"id":1,"name":"#1001","financial_status":"paid","total_price":"121.00",)"
                               R"("total_tax":"21.00","created_at":"2024-05-03T10:00:00+02:00"}]})"};
    }
    return StubReply{.body = R"([{"id":7,"number":"7","status":"completed","total":"60.50","total_tax":"10.50",)"
                             R"("date_created_gmt":"2024-05-03T10:00:00","billing":{"first_name":"Jan",)"
                             R"("last_name":"Jansen"}}])"};
  });
  add_integration("sh", "shopify", R"({"access_token":"shpat_x"})", false, shop);
  add_integration("wc", "woocommerce", R"({"consumer_key":"ck_1","consumer_secret":"cs_2"})", false, shop);
  for (std::string_view id : {"sh", "wc"}) {
    for (int run = 0; run < 2; ++run) {
      auto synced = post(fmt::format("/api/v1/integrations/sync?id={}", id));
      ASSERT_EQ(synced.status, 200) << id << ": " << synced.body;
    }
  }
  EXPECT_EQ(cursor_of("sh"), "2024-05-03T10:00:00+02:00");
  EXPECT_EQ(cursor_of("wc"), "2024-05-03T10:00:00");
  std::vector<std::string> targets;
  for (const auto& request : shop.requests()) targets.push_back(request.target);
  EXPECT_EQ(targets, (std::vector<std::string>{
                         "/orders.json?limit=100&status=any",
                         "/orders.json?limit=100&status=any&created_at_min=2024-05-03T10%3A00%3A00%2B02%3A00",
                         "/orders?per_page=100&page=1&orderby=date&order=asc",
                         "/orders?per_page=100&page=1&orderby=date&order=asc&after=2024-05-03T10%3A00%3A00"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events WHERE match_status = 'pending_review' AND "
                  "suggested_lines_json LIKE '%Webshop order 7 \u2014 Jan Jansen%'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events"), 2);
}

}  // namespace
}  // namespace mendavor::api::testing
