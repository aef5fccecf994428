// An integration's stored credentials belong to the address they were entered for: an update that
// moves any address field clears them (unless it brings new ones), so the connection test that
// follows sends nothing sealed to the address typed afterwards.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "crypto/base64.h"
#include "provider_api_fixture.h"
#include "support/stub_http_server.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;

// Stores integrations with known credentials, changes them through the update route, runs the
// connection test and looks at what reached a local HTTP stub standing in for the provider. One
// test moves the address without new credentials and expects the stub to hear nothing; the other
// sends new ones along and expects exactly those to arrive. These account fields have no
// surrounding braces because they are spliced into larger JSON objects, and they stay the same in
// the first test so that only the address differs.
constexpr std::string_view kShopAccounts =
    R"("bank_webshop_account_id":"1105","default_revenue_account_id":"8000","vat_account_id":"1520")";

class IntegrationAddressTest : public ProviderApiTest {
 protected:
  http::Response update(std::string_view id, std::string_view body) {
    return call_json("POST", fmt::format("/api/v1/integrations/update?id={}", id), {admin_}, std::string(body));
  }

  // Every header value and target the stub has been sent, in one text.
  std::string everything_received() const {
    // Joins the bodies in as well, so one search covers every place a credential could appear in
    // readable form.
    std::string seen;
    for (const auto& request : stub_.requests()) {
      seen += request.target + "\n";
      for (const auto& [name, value] : request.headers) seen += name + ": " + value + "\n";
      seen += request.body + "\n";
    }
    return seen;
  }

  // Answers requests with an empty JSON object. It belongs to the fixture, so each test starts
  // with no requests recorded.
  StubHttpServer stub_{StubReply{.body = "{}"}};
};

TEST_F(IntegrationAddressTest, MovingAnyAddressFieldClearsTheCredentialsBeforeTheTestCanSendThem) {
  struct Case {
    std::string_view provider;
    std::string_view credentials;
    std::string stored_config;
    std::string moved_config;
    std::string_view secret;  // a credential that must never reach the stub
  };
  const std::string stub = stub_.url();
  // woocommerce moves by changing `shop_url`. The other three keep their domain or administration
  // and gain a `mock_base_url`, so adding that field has to count as a move too.
  const Case cases[] = {
      {"woocommerce", R"({"consumer_key":"ck_owner","consumer_secret":"cs_owner"})",
       fmt::format(R"({{"shop_url":"https://winkel.example",{}}})", kShopAccounts),
       fmt::format(R"({{"shop_url":"{}",{}}})", stub, kShopAccounts), "ck_owner"},
      {"shopify", R"({"access_token":"shpat_owner"})",
       fmt::format(R"({{"shop_domain":"winkel.myshopify.com",{}}})", kShopAccounts),
       fmt::format(R"({{"shop_domain":"winkel.myshopify.com","mock_base_url":"{}",{}}})", stub, kShopAccounts),
       "shpat_owner"},
      {"pipedrive", R"({"api_token":"pd_owner"})", R"({"company_domain":"kantoor"})",
       fmt::format(R"({{"company_domain":"kantoor","mock_base_url":"{}"}})", stub), "pd_owner"},
      {"loket", R"({"api_key":"loket_owner"})", R"({"salary_administration_id":"77"})",
       fmt::format(R"({{"salary_administration_id":"77","mock_base_url":"{}"}})", stub), "loket_owner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider);
    // The provider name doubles as the integration's id, which lets the update, the connection
    // test and the audit query below use it directly.
    add_integration(c.provider, c.provider, c.credentials, c.stored_config);
    // The body has no `credentials` field, which is the case where the old ones must be dropped.
    auto moved = update(c.provider, fmt::format(R"({{"config":{}}})", c.moved_config));
    ASSERT_EQ(moved.status, 200) << moved.body;
    EXPECT_EQ(moved.body.find(c.secret), std::string::npos);

    // This error shows that the test stopped for want of credentials, not because the stub could
    // not be reached.
    expect_error(post(fmt::format("/api/v1/integrations/test?id={}", c.provider)),
                 "error.integrations.invalid_credentials");
    EXPECT_EQ(everything_received().find(c.secret), std::string::npos) << everything_received();
    EXPECT_EQ(*pool().fetch_int("SELECT COUNT(*) FROM audit_log WHERE action = 'integration.update' AND "
                                "entity_id = ?1 AND details = 'address changed, credentials cleared'",
                                {c.provider}),
              1);
  }
  // Stronger than searching for the secrets: no request came at all, which also rules out one sent
  // encoded, as woocommerce's pair is in a Basic header.
  EXPECT_TRUE(stub_.requests().empty());
}

TEST_F(IntegrationAddressTest, NewCredentialsSentWithTheNewAddressAreKeptAndOtherEditsKeepTheOldOnes) {
  const std::string at_stub = fmt::format(R"({{"shop_url":"{}",{}}})", stub_.url(), kShopAccounts);
  add_integration("w", "woocommerce", R"({"consumer_key":"ck_owner","consumer_secret":"cs_owner"})",
                  fmt::format(R"({{"shop_url":"https://winkel.example",{}}})", kShopAccounts));

  // Address and credentials change in a single update; the new pair must survive the clearing that
  // the move sets off.
  auto moved = update("w", fmt::format(R"({{"config":{},"credentials":{{"consumer_key":"ck_new","consumer_secret":)"
                                       R"("cs_new"}}}})",
                                       at_stub));
  ASSERT_EQ(moved.status, 200) << moved.body;
  // Only the account changes now: the address stays, and so do the credentials.
  auto renamed = update("w", fmt::format(R"({{"name":"Winkel","config":{{"shop_url":"{}",)"
                                         R"("bank_webshop_account_id":"1100","default_revenue_account_id":"8000",)"
                                         R"("vat_account_id":"1520"}}}})",
                                         stub_.url()));
  ASSERT_EQ(renamed.status, 200) << renamed.body;

  auto tested = post("/api/v1/integrations/test?id=w");
  EXPECT_EQ(tested.status, 200) << tested.body;
  // Exactly one request also shows that neither update contacted the shop, and the assertion stops
  // the test before index 0 is read from an empty list.
  ASSERT_EQ(stub_.requests().size(), 1u);
  // The header is compared whole, in its base64 form, so the old pair or a mix of old and new
  // would fail here.
  EXPECT_EQ(stub_.requests()[0].header("authorization"), "Basic " + crypto::base64_encode("ck_new:cs_new"));
  EXPECT_EQ(everything_received().find("owner"), std::string::npos);
}

}  // namespace
}  // namespace mendavor::api::testing
