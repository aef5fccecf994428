// The CRM integrations through the integrations routes, against stub CRMs on loopback: a Pipedrive
// organisation made a relation once over two syncs, the token encoded in the query and the offset
// paging, HubSpot's paging by `after`, the refusals of a missing domain and of a revoked token,
// and no log line that shows the Pipedrive token.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>

#include "provider_api_fixture.h"
#include "support/log_capture.h"
#include "support/stub_http_server.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;
using mendavor::testing::StubRequest;

// Each test stores an integration whose settings point at a stub server, drives it through the
// HTTP routes, then compares the answer, the stored rows and the requests the stub recorded. The
// stub has to exist before the integration is added, because its address goes into the stored
// settings.
class CrmSyncApiTest : public ProviderApiTest {
 protected:
  // Doubled braces are fmt's escape for a literal brace, so the one remaining {} takes the stub's
  // URL. The URL goes in without JSON escaping.
  static std::string mock(const StubHttpServer& stub) { return fmt::format(R"({{"mock_base_url":"{}"}})", stub.url()); }
};

TEST_F(CrmSyncApiTest, APipedriveOrganisationBecomesOneRelationOverTwoSyncs) {
  // The stub repeats this answer for every request, so the second run is offered organisation 42
  // again.
  StubHttpServer stub(StubReply{.body = R"({"success":true,"data":[{"id":42,"name":"Acme"}]})"});
  add_integration("p1", "pipedrive", R"({"api_token":"tok"})", mock(stub));
  for (int run = 0; run < 2; ++run) {
    auto synced = post("/api/v1/integrations/sync?id=p1");
    ASSERT_EQ(synced.status, 200) << synced.body;
    // A repeated organisation still counts as processed, not skipped. The counters are equal for
    // both runs, so only the row counts below can show a duplicate.
    EXPECT_EQ(synced.body, R"({"events_processed":1,"events_skipped":0,"new_cursor":null,"note":null})");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM relations"), 1);
  auto row = pool().fetch_one(
      "SELECT id, name, street_address_street, street_address_city, street_address_postal_code, "
      "street_address_country FROM relations WHERE company_id = 'default'");
  // Stops the test here when there is no row, before the dereferences below.
  ASSERT_TRUE(row);
  const std::string id = *row->text("id");
  EXPECT_TRUE(std::regex_match(id, std::regex("^rel_[0-9a-f]{32}$"))) << id;
  EXPECT_EQ(*row->text("name"), "Acme");
  // The organisation came without an address: street, city and postal code are stored as empty
  // text, while the country becomes NL.
  EXPECT_EQ(*row->text("street_address_street"), "");
  EXPECT_EQ(*row->text("street_address_city"), "");
  EXPECT_EQ(*row->text("street_address_postal_code"), "");
  EXPECT_EQ(*row->text("street_address_country"), "NL");
  // Ties external id 42 to the relation found above. The unfiltered count that follows then rules
  // out a second mapping under any other company or integration.
  EXPECT_EQ(count("SELECT COUNT(*) FROM relation_external_mappings WHERE company_id = 'default' AND relation_id = ?1 "
                  "AND source = 'pipedrive' AND external_id = '42' AND integration_id = 'p1'",
                  {id}),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM relation_external_mappings"), 1);
  // Runs do accumulate: each sync leaves its own row, unlike the relation.
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_runs WHERE integration_id = 'p1' AND status = 'ok'"), 2);

  // The relation is an ordinary relation of the company.
  auto shown = call("GET", fmt::format("/api/v1/relations/get?id={}", id), {admin_});
  ASSERT_EQ(shown.status, 200) << shown.body;
  EXPECT_NE(shown.body.find(R"("name":"Acme")"), std::string::npos) << shown.body;
}

TEST_F(CrmSyncApiTest, PipedriveSendsTheTokenEncodedAndAsksTheNextOffset) {
  StubHttpServer stub([](const StubRequest& request) {
    // The page is chosen by the offset in the query, not by counting calls, so a sync that asked
    // for offset 0 twice would get the first page twice. Any other offset gets the last page,
    // whose false flag ends the paging.
    const bool first = request.target.find("&start=0&") != std::string::npos;
    return StubReply{.body = first ? R"({"data":[{"id":1,"name":"A"}],)"
                                     R"("additional_data":{"pagination":{"more_items_in_collection":true}}})"
                                   : R"({"data":[{"id":2,"name":"B"}],)"
                                     R"("additional_data":{"pagination":{"more_items_in_collection":false}}})"};
  });
  // The token holds + and /, which must reach the query as %2B and %2F.
  add_integration("p1", "pipedrive", R"({"api_token":"t+/k"})", mock(stub));
  mendavor::testing::LogCapture log;
  auto synced = post("/api/v1/integrations/sync?id=p1");
  ASSERT_EQ(synced.status, 200) << synced.body;
  EXPECT_EQ(synced.body, R"({"events_processed":2,"events_skipped":0,"new_cursor":null,"note":null})");
  // Guards the two index accesses below.
  ASSERT_EQ(stub.requests().size(), 2u);
  EXPECT_EQ(stub.requests()[0].target, "/organizations?api_token=t%2B%2Fk&start=0&limit=500");
  // The next offset is the old one plus the limit, 0 + 500, although the first page held only one
  // organisation.
  EXPECT_EQ(stub.requests()[1].target, "/organizations?api_token=t%2B%2Fk&start=500&limit=500");
  for (const auto& line : log.lines()) {
    // Both spellings are searched for, since the settings hold the raw token and the request
    // target the encoded one.
    EXPECT_EQ(line.message.find("t%2B%2Fk"), std::string::npos) << line.message;
    EXPECT_EQ(line.message.find("t+/k"), std::string::npos) << line.message;
  }
}

// Two failures are provoked: p1 gets an answer with status 500, p2 gets no answer at all. The
// lines logged for both are searched for the token.
TEST_F(CrmSyncApiTest, APipedriveFailureIsLoggedWithoutTheToken) {
  StubHttpServer stub(StubReply{.status = 500, .body = "down"});
  add_integration("p1", "pipedrive", R"({"api_token":"very-secret"})", mock(stub));
  std::string closed_base;
  {
    // This server lives only inside the block. Its URL is kept in the outer string, so p2 is left
    // with an address whose server is gone.
    StubHttpServer gone;
    closed_base = gone.url();
  }
  // The settings are written out here because mock() needs a living stub.
  add_integration("p2", "pipedrive", R"({"api_token":"very-secret"})",
                  fmt::format(R"({{"mock_base_url":"{}"}})", closed_base));
  mendavor::testing::LogCapture log;
  expect_error(post("/api/v1/integrations/sync?id=p1"), "error.integrations.provider");
  expect_error(post("/api/v1/integrations/test?id=p2"), "error.integrations.network");
  // The line names the path without its query, which is where the token travels, and keeps the
  // status and the body.
  EXPECT_TRUE(log.contains(log::Level::error, "Pipedrive /organizations returned 500 Internal Server Error: down"));
  bool network_logged = false;
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.message.find("very-secret"), std::string::npos) << line.message;
    // The parameter name is barred as well, so a logged query string fails the test even if the
    // token in it were masked.
    EXPECT_EQ(line.message.find("api_token"), std::string::npos) << line.message;
    network_logged = network_logged || line.message.find("network error: ") != std::string::npos;
  }
  // Without this check the loop would also pass if the network failure had never been logged.
  EXPECT_TRUE(network_logged);
}

TEST_F(CrmSyncApiTest, AMissingDomainAndARevokedTokenAreRefused) {
  StubHttpServer stub(StubReply{.status = 401, .body = R"({"status":"error","message":"Authentication required"})"});
  // Empty settings hold neither a domain nor a mock address, so both routes refuse them as a
  // configuration error.
  add_integration("p1", "pipedrive", R"({"api_token":"tok"})", "{}");
  expect_error(post("/api/v1/integrations/test?id=p1"), "error.integrations.config");
  expect_error(post("/api/v1/integrations/sync?id=p1"), "error.integrations.config");
  // A domain that is present but holds dots and a slash gets the same refusal as a missing one.
  add_integration("p2", "pipedrive", R"({"api_token":"tok"})", R"({"company_domain":"acme.evil.example/"})");
  expect_error(post("/api/v1/integrations/sync?id=p2"), "error.integrations.config");

  add_integration("h1", "hubspot", R"({"access_token":"pat-revoked"})", mock(stub));
  expect_error(post("/api/v1/integrations/test?id=h1"), "error.integrations.invalid_credentials");
  // Neither p1 nor p2 points at the stub, so the one request is h1's connection test. The count
  // must be taken before the sync below, which also uses h1.
  ASSERT_EQ(stub.requests().size(), 1u);
  EXPECT_EQ(stub.requests()[0].target, "/account-info/v3/details");
  // During a sync the same 401 is a provider error like any other status.
  expect_error(post("/api/v1/integrations/sync?id=h1"), "error.integrations.provider");
}

TEST_F(CrmSyncApiTest, AHubSpotPageWithANamelessCompanyGivesTwoRelationsAndTheEncodedAfter) {
  StubHttpServer stub([](const StubRequest& request) {
    // The second request is known by its cursor. An empty page without a paging member ends the
    // sync.
    if (request.target.find("&after=") != std::string::npos) return StubReply{.body = R"({"results":[]})"};
    // Company 2 has a domain but no name and is left out. Three results thus give two processed
    // and none skipped: it appears in neither counter.
    return StubReply{.body = R"({"results":[{"id":"1","properties":{"name":"Acme"}},)"
                             R"({"id":"2","properties":{"domain":"x.nl"}},)"
                             R"({"id":"3","properties":{"name":"Bright","city":"Delft"}}],)"
                             R"("paging":{"next":{"after":"a b&c"}}})"};
  });
  add_integration("h1", "hubspot", R"({"access_token":"pat-1"})", mock(stub));
  auto synced = post("/api/v1/integrations/sync?id=h1");
  ASSERT_EQ(synced.status, 200) << synced.body;
  EXPECT_EQ(synced.body, R"({"events_processed":2,"events_skipped":0,"new_cursor":null,"note":null})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM relations"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM relation_external_mappings WHERE source = 'hubspot'"), 2);
  ASSERT_EQ(stub.requests().size(), 2u);
  // HubSpot's token travels in a header, where Pipedrive's is part of the query.
  EXPECT_EQ(stub.requests()[0].header("authorization"), "Bearer pat-1");
  // In the cursor "a b&c" the space becomes %20 and the & becomes %26. A raw & would end the value
  // at "a b" and begin another parameter.
  EXPECT_TRUE(stub.requests()[1].target.ends_with("&after=a%20b%26c")) << stub.requests()[1].target;
}

}  // namespace
}  // namespace mendavor::api::testing
