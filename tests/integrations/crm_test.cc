// The CRM providers: records written as relations once (their mapping, what an update keeps and
// replaces, the transaction around each record), the connection settings, and HubSpot and
// Pipedrive against stub CRMs on loopback (paging, passed-over records, refusals, the token that
// never shows in an error text).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "core/clock.h"
#include "integrations/crm/crm_providers.h"
#include "integrations/crm/crm_relations.h"
#include "integrations/page_guard.h"
#include "json/json.h"
#include "provider_fixture.h"
#include "support/stub_http_server.h"

namespace mendavor::integrations::testing {
namespace {

using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;

class CrmTest : public ProviderTest {
 protected:
  // The relations are the CRM's own here.
  void SetUp() override {
    ProviderTest::SetUp();
    ASSERT_TRUE(pool().execute("DELETE FROM relations"));
  }
  SyncContext context(const json::Value& config, const json::Value& credentials) {
    return {pool(), "int1", "default", config, credentials, std::nullopt, false, &key_};
  }
  static json::Value mock_config(const StubService& stub) {
    return *json::parse(fmt::format(R"({{"mock_base_url":"{}"}})", stub.url()));
  }

  IntegrationResult<CrmUpsertResult> upsert(const CrmRelation& record, std::string_view company = "default",
                                            std::string_view source = "pipedrive") {
    return upsert_crm_relation(pool(), company, "int1", source, record);
  }

  // The relation's columns that a CRM writes, "|"-joined, NULL as "~".
  std::string relation(std::string_view id) {
    return text(
               "SELECT name || '|' || COALESCE(email, '~') || '|' || COALESCE(telephone, '~') || '|' || "
               "COALESCE(website, '~') || '|' || street_address_street || '|' || street_address_city || '|' || "
               "street_address_postal_code || '|' || street_address_country || '|' || COALESCE(tax_ident, '~') "
               "FROM relations WHERE id = ?1",
               {id})
        .value_or("(none)");
  }
  std::int64_t relations() { return count("SELECT COUNT(*) FROM relations"); }
  std::int64_t mappings() { return count("SELECT COUNT(*) FROM relation_external_mappings"); }
};

// ---------------------------------------------------------------- upsert_crm_relation

TEST_F(CrmTest, AFirstRecordBecomesARelationAndItsMappingAtOneTime) {
  auto created = upsert({.external_id = "42", .name = "Acme"});
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_EQ(created->outcome, CrmUpsertOutcome::Created);
  EXPECT_TRUE(std::regex_match(created->relation_id, std::regex("^rel_[0-9a-f]{32}$"))) << created->relation_id;
  EXPECT_EQ(relation(created->relation_id), "Acme|~|~|~||||NL|~");
  auto mapping = pool().fetch_one(
      "SELECT m.id, m.source, m.external_id, m.integration_id, m.last_synced_at, m.created_at, r.created_at AS rc, "
      "r.updated_at AS ru FROM relation_external_mappings m JOIN relations r ON r.company_id = m.company_id AND "
      "r.id = m.relation_id WHERE m.company_id = 'default'");
  ASSERT_TRUE(mapping);
  EXPECT_TRUE(std::regex_match(*mapping->text("id"),
                               std::regex("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")));
  EXPECT_EQ(*mapping->text("source"), "pipedrive");
  EXPECT_EQ(*mapping->text("external_id"), "42");
  EXPECT_EQ(*mapping->text("integration_id"), "int1");
  const std::string at = *mapping->text("last_synced_at");
  EXPECT_TRUE(std::regex_match(at, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$)")))
      << at;
  EXPECT_EQ(*mapping->text("created_at"), at);
  // The relation's stamps take the form every other writer of relations uses (SQLite's datetime).
  const std::string relation_at = clock::to_sql_datetime(*clock::parse_rfc3339(at));
  for (std::string_view column : {"rc", "ru"}) EXPECT_EQ(*mapping->text(column), relation_at) << column;
}

TEST_F(CrmTest, AnUpdateReplacesTheNameAlwaysAndOtherFieldsOnlyWithAValue) {
  auto created = upsert({.external_id = "7",
                         .name = "Old",
                         .email = "a@x.nl",
                         .phone = "010",
                         .website = "x.nl",
                         .street = "Dorp 1",
                         .city = "Delft",
                         .postal_code = "2611AA",
                         .country = "BE",
                         .vat_id = "BE1"});
  ASSERT_TRUE(created);
  auto updated = upsert({.external_id = "7", .name = "New", .website = "", .city = "Gouda"});
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->outcome, CrmUpsertOutcome::Updated);
  EXPECT_EQ(updated->relation_id, created->relation_id);
  EXPECT_EQ(relation(created->relation_id), "New|a@x.nl|010||Dorp 1|Gouda|2611AA|BE|BE1");
  EXPECT_EQ(relations(), 1);
  EXPECT_EQ(mappings(), 1);
  // An empty name is a name too.
  ASSERT_TRUE(upsert({.external_id = "7", .name = ""}));
  EXPECT_EQ(relation(created->relation_id), "|a@x.nl|010||Dorp 1|Gouda|2611AA|BE|BE1");
}

TEST_F(CrmTest, MappingsBelongToOneCompanyAndOneCrm) {
  ASSERT_TRUE(upsert({.external_id = "1", .name = "A"}));
  ASSERT_TRUE(upsert({.external_id = "1", .name = "A"}, "other"));
  ASSERT_TRUE(upsert({.external_id = "1", .name = "A"}, "default", "hubspot"));
  EXPECT_EQ(relations(), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM relation_external_mappings WHERE company_id = 'other'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM relations WHERE company_id = 'other'"), 1);

  auto unknown = upsert({.external_id = "1", .name = "A"}, "nope");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), IntegrationError::Kind::Storage);
  EXPECT_NE(unknown.error().text().find("company_id does not reference an existing company"), std::string::npos)
      << unknown.error().text();
  EXPECT_EQ(relations(), 3);
}

TEST_F(CrmTest, ADeletedRelationLosesItsMappingAndIsCreatedAgain) {
  auto first = upsert({.external_id = "9", .name = "Gone"});
  ASSERT_TRUE(first);
  ASSERT_TRUE(pool().execute("DELETE FROM relations WHERE id = ?1", {first->relation_id}));
  EXPECT_EQ(mappings(), 0);
  auto again = upsert({.external_id = "9", .name = "Back"});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->outcome, CrmUpsertOutcome::Created);
  EXPECT_NE(again->relation_id, first->relation_id);
  EXPECT_EQ(mappings(), 1);
}

TEST_F(CrmTest, AMappingWithoutItsRelationIsSkippedAndOnlyItsTimeMoves) {
  ASSERT_TRUE(upsert({.external_id = "5", .name = "Kept"}));
  {
    // Only a database written with foreign keys off can hold such a mapping.
    auto lease = pool().acquire();
    ASSERT_TRUE(lease);
    ASSERT_TRUE(
        lease->execute_batch("PRAGMA foreign_keys = OFF; DELETE FROM relations; "
                             "UPDATE relation_external_mappings SET last_synced_at = 'then'; "
                             "PRAGMA foreign_keys = ON;"));
  }
  auto skipped = upsert({.external_id = "5", .name = "Kept"});
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->outcome, CrmUpsertOutcome::Skipped);
  EXPECT_EQ(relations(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM relation_external_mappings WHERE last_synced_at <> 'then'"), 1);
}

TEST_F(CrmTest, AFailedMappingInsertLeavesNoRelationBehind) {
  ASSERT_TRUE(
      pool().execute_batch("CREATE TRIGGER refuse_mapping BEFORE INSERT ON relation_external_mappings "
                           "BEGIN SELECT RAISE(ABORT, 'mapping refused'); END;"));
  auto refused = upsert({.external_id = "3", .name = "Half"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), IntegrationError::Kind::Storage);
  EXPECT_NE(refused.error().text().find("mapping refused"), std::string::npos) << refused.error().text();
  EXPECT_EQ(relations(), 0);
  // So the next sync, once the mapping can be written, makes exactly one relation.
  ASSERT_TRUE(pool().execute_batch("DROP TRIGGER refuse_mapping;"));
  ASSERT_TRUE(upsert({.external_id = "3", .name = "Half"}));
  ASSERT_TRUE(upsert({.external_id = "3", .name = "Half"}));
  EXPECT_EQ(relations(), 1);
}

// ---------------------------------------------------------------- settings and readers

TEST_F(CrmTest, PipedriveSettingsCheckTheTokenThenTheBaseOrTheDomain) {
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {R"({"company_domain":"acme"})", R"({"api_token":""})", "invalid_credentials: api_token missing"},
      {R"({})", R"({"api_token":5})", "invalid_credentials: api_token missing"},
      {R"({})", R"({"api_token":"t"})", "config: company_domain missing"},
      {R"({"company_domain":""})", R"({"api_token":"t"})", "config: company_domain missing"},
      {R"({"company_domain":7})", R"({"api_token":"t"})", "config: company_domain missing"},
      {R"(["acme", "more"])", R"({"api_token":"t"})", "config: company_domain missing"},
      {R"({"company_domain":"evil.com/x?"})", R"({"api_token":"t"})", "config: company_domain invalid"},
      {R"({"company_domain":"a b"})", R"({"api_token":"t"})", "config: company_domain invalid"},
      {R"({"company_domain":"caf\u00e9"})", R"({"api_token":"t"})", "config: company_domain invalid"},
      {R"({"company_domain":"my-Shop-2"})", R"({"api_token":"t"})", "https://my-Shop-2.pipedrive.com/api/v1"},
      {R"(["acme"])", R"({"api_token":"t"})", "https://acme.pipedrive.com/api/v1"},
      {R"({"mock_base_url":"","company_domain":"x y"})", R"({"api_token":"t"})", ""},
      {R"({"mock_base_url":"http://127.0.0.1:9"})", R"({"api_token":"t"})", "http://127.0.0.1:9"},
      {R"({"mock_base_url":5,"company_domain":"acme"})", R"({"api_token":"t"})", "https://acme.pipedrive.com/api/v1"},
  };
  for (const auto& [config, credentials, want] : cases) {
    auto settings = pipedrive_settings(*json::parse(config), *json::parse(credentials));
    const std::string got =
        settings ? settings->base : fmt::format("{}: {}", settings.error().kind_name(), settings.error().text());
    EXPECT_EQ(got, want) << config << " " << credentials;
    if (settings) {
      EXPECT_EQ(settings->api_token, "t");
    }
  }
}

TEST_F(CrmTest, TheHubSpotBaseIsTheMockTextOnlyWhenAllowed) {
  EXPECT_EQ(hubspot_base_url(*json::parse(R"({"mock_base_url":""})")), "");
  EXPECT_EQ(hubspot_base_url(*json::parse(R"({"mock_base_url":"http://127.0.0.1:1"})")), "http://127.0.0.1:1");
  EXPECT_EQ(hubspot_base_url(*json::parse(R"({"mock_base_url":3})")), "https://api.hubapi.com");
  EXPECT_EQ(hubspot_base_url(*json::parse("[]")), "https://api.hubapi.com");
  ::unsetenv("MENDAVOR_ALLOW_MOCK_BASE_URL");
  EXPECT_EQ(hubspot_base_url(*json::parse(R"({"mock_base_url":"http://127.0.0.1:1"})")), "https://api.hubapi.com");
}

TEST(CrmReaders, FirstArrayValueTakesTheFirstNonEmptyValue) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {R"({"email":[{"value":""},{"value":"b@x.nl"},{"value":"c@x.nl"}]})", "b@x.nl"},
      {R"({"email":["a@x.nl",{"value":7},{"label":"work"},{"value":"d@x.nl"}]})", "d@x.nl"},
      {R"({"email":[]})", std::nullopt},
      {R"({"email":"a@x.nl"})", std::nullopt},
      {R"({"email":null})", std::nullopt},
      {R"({"phone":[{"value":"010"}]})", std::nullopt},
      {R"([{"value":"x"}])", std::nullopt},
  };
  for (const auto& [object, want] : cases) EXPECT_EQ(first_array_value(*json::parse(object), "email"), want) << object;
}

TEST(PageLoopGuard, EndsAWalkThatWouldNotEnd) {
  PageLoopGuard guard("Stub /list", "cursor", std::nullopt, 2);
  EXPECT_TRUE(guard.next_page());
  EXPECT_TRUE(guard.follow("a"));
  EXPECT_TRUE(guard.next_page());
  EXPECT_TRUE(guard.follow("b"));
  EXPECT_EQ(guard.next_page().error(), IntegrationError::provider("Stub /list: more than 2 pages"));
  EXPECT_EQ(guard.follow("a").error(), IntegrationError::provider("Stub /list: a page cursor came twice"));
}

// ---------------------------------------------------------------- HubSpot

constexpr std::string_view kCompanies =
    "/crm/v3/objects/companies?limit=100&properties=name,domain,phone,city,country,zip,address,vat_id";

TEST(HubSpotProviderFields, AreTheAccessTokenOnly) {
  const HubSpotProvider hubspot;
  EXPECT_EQ(hubspot.credential_fields(), (std::vector<ConfigField>{{"access_token",
                                                                    "integrations.field.access_token",
                                                                    "integrations.help.hubspot_access_token",
                                                                    FieldKind::Password,
                                                                    {},
                                                                    true,
                                                                    "pat-..."}}));
  EXPECT_TRUE(hubspot.config_fields().empty());
}

TEST_F(CrmTest, HubSpotTestsTheTokenOnAccountInfo) {
  StubService stub("{}");
  const json::Value config = mock_config(stub);
  const json::Value token = *json::parse(R"({"access_token":"pat-na1-xyz"})");
  ASSERT_TRUE(HubSpotProvider().test_connection(context(config, token)));
  ASSERT_EQ(stub.requests().size(), 1u);
  EXPECT_EQ(stub.requests()[0].target, "/account-info/v3/details");
  EXPECT_EQ(stub.requests()[0].header("authorization"), "Bearer pat-na1-xyz");

  const std::string body200(200, 'x');
  const std::tuple<int, std::string, std::string_view, std::string> refusals[] = {
      {401, "no", "invalid_credentials", "HubSpot wees het access-token af (401)"},
      {403, body200, "provider", "HubSpot /account-info returned 403 Forbidden: " + body200},
      {500, body200 + "y", "provider",
       "HubSpot /account-info returned 500 Internal Server Error: " + body200 + "\u2026"},
      {599, "", "provider", "HubSpot /account-info returned 599 <unknown status code>: "},
  };
  for (const auto& [status, body, kind, text] : refusals) {
    stub.answer("/account-info/v3/details", StubReply{.status = status, .body = body});
    auto tested = HubSpotProvider().test_connection(context(config, token));
    ASSERT_FALSE(tested) << status;
    EXPECT_EQ(tested.error().kind_name(), kind);
    EXPECT_EQ(tested.error().text(), text);
  }
  for (std::string_view credentials : {R"({})", R"({"access_token":""})", R"({"access_token":["t"]})"}) {
    auto missing = HubSpotProvider().sync(context(config, *json::parse(credentials)));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), IntegrationError::invalid_credentials("access_token missing"));
  }
  EXPECT_EQ(stub.requests().size(), 5u);  // the token checks sent nothing
}

TEST_F(CrmTest, HubSpotWalksThePagesByAfterAndPassesOverRecordsWithoutAName) {
  StubService stub(R"({"results":[]})");
  stub.answer(std::string(kCompanies),
              R"({"results":[)"
              R"({"id":"1","properties":{"name":"Acme","phone":"010","domain":"acme.nl","address":"Dorp 1",)"
              R"("city":"Delft","zip":"2611AA","country":"NL","vat_id":"NL001"}},)"
              R"({"id":"2","properties":{"domain":"nameless.nl"}},)"
              R"({"id":3,"properties":{"name":"Number id"}},)"
              R"({"id":"4","properties":{"name":"","phone":""}}],)"
              R"("paging":{"next":{"after":"a b&c"}}})");
  stub.answer(std::string(kCompanies) + "&after=a%20b%26c",
              R"({"results":[{"id":"5","properties":{"name":"Last"}}],"paging":{"next":{"after":7}}})");
  const json::Value config = mock_config(stub);
  const json::Value token = *json::parse(R"({"access_token":"t"})");
  auto synced = HubSpotProvider().sync(context(config, token));
  ASSERT_TRUE(synced) << synced.error().message();
  EXPECT_EQ(*synced, (SyncOutcome{std::nullopt, std::nullopt, 3, 0}));
  EXPECT_EQ(stub.targets(),
            (std::vector<std::string>{std::string(kCompanies), std::string(kCompanies) + "&after=a%20b%26c"}));
  EXPECT_EQ(text("SELECT GROUP_CONCAT(external_id, ',') FROM (SELECT external_id FROM relation_external_mappings "
                 "WHERE source = 'hubspot' ORDER BY external_id)"),
            "1,4,5");
  const std::string acme = *text("SELECT relation_id FROM relation_external_mappings WHERE external_id = '1'");
  EXPECT_EQ(relation(acme), "Acme|~|010|acme.nl|Dorp 1|Delft|2611AA|NL|NL001");

  // An empty phone on the next sync keeps the stored one; the whole list is read again.
  stub.answer(std::string(kCompanies),
              R"({"results":[{"id":"1","properties":{"name":"Acme BV","phone":"","city":"Gouda"}}]})");
  auto again = HubSpotProvider().sync(context(config, token));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, (SyncOutcome{std::nullopt, std::nullopt, 1, 0}));
  EXPECT_EQ(relation(acme), "Acme BV|~|010|acme.nl|Dorp 1|Gouda|2611AA|NL|NL001");
  EXPECT_EQ(relations(), 3);
}

TEST_F(CrmTest, HubSpotEndsOnAnEmptyPageAndRefusesAnAfterItWasSentBefore) {
  StubService stub(R"({"results":[]})");
  stub.answer(std::string(kCompanies), R"({"results":[],"paging":{"next":{"after":"x"}}})");
  const json::Value config = mock_config(stub);
  const json::Value token = *json::parse(R"({"access_token":"t"})");
  auto empty = HubSpotProvider().sync(context(config, token));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, SyncOutcome{});
  EXPECT_EQ(stub.targets().size(), 1u);

  stub.answer(std::string(kCompanies), R"({"results":[{"id":"1","properties":{"name":"A"}}],)"
                                       R"("paging":{"next":{"after":"x"}}})");
  stub.answer(std::string(kCompanies) + "&after=x", R"({"results":[{"id":"2","properties":{"name":"B"}}],)"
                                                    R"("paging":{"next":{"after":"x"}}})");
  auto looping = HubSpotProvider().sync(context(config, token));
  ASSERT_FALSE(looping);
  EXPECT_EQ(looping.error(), IntegrationError::provider("HubSpot /companies: a page cursor came twice"));
  EXPECT_EQ(relations(), 2);  // what came before the fault stays
}

TEST_F(CrmTest, HubSpotSyncFailuresNameThePath) {
  StubService stub("{}");
  const json::Value config = mock_config(stub);
  const json::Value token = *json::parse(R"({"access_token":"t"})");
  const std::tuple<StubReply, IntegrationError> cases[] = {
      {StubReply{.status = 401, .body = "expired"},
       IntegrationError::provider("HubSpot /companies returned 401 Unauthorized: expired")},
      {StubReply{.body = "<html>"}, IntegrationError::provider("")},
  };
  for (const auto& [reply, want] : cases) {
    stub.answer("/crm/v3/objects/companies", reply);
    auto synced = HubSpotProvider().sync(context(config, token));
    ASSERT_FALSE(synced);
    if (want.text().empty()) {
      EXPECT_EQ(synced.error().kind(), IntegrationError::Kind::Provider);
      EXPECT_TRUE(synced.error().text().starts_with("parse JSON: ")) << synced.error().text();
    } else {
      EXPECT_EQ(synced.error(), want);
    }
  }
}

// ---------------------------------------------------------------- Pipedrive

TEST(PipedriveProviderFields, AreTheTokenAndTheCompanyDomain) {
  const PipedriveProvider pipedrive;
  EXPECT_EQ(pipedrive.credential_fields(), (std::vector<ConfigField>{{"api_token",
                                                                      "integrations.field.api_token",
                                                                      "integrations.help.pipedrive_api_token",
                                                                      FieldKind::Password,
                                                                      {},
                                                                      true,
                                                                      "Pipedrive API-token"}}));
  EXPECT_EQ(pipedrive.config_fields(), (std::vector<ConfigField>{{"company_domain",
                                                                  "integrations.field.company_domain",
                                                                  "integrations.help.pipedrive_company_domain",
                                                                  FieldKind::Text,
                                                                  {},
                                                                  true,
                                                                  "uwbedrijf"}}));
}

TEST_F(CrmTest, PipedriveSendsTheTokenEncodedAndCountsTheOffset) {
  StubService stub(R"({"data":[]})");
  stub.answer("/organizations?api_token=t%2B%2Fk&start=0&limit=500",
              R"({"data":[{"id":42,"name":"Acme"},{"id":-7,"name":"Negative"}],)"
              R"("additional_data":{"pagination":{"start":0,"more_items_in_collection":true,"next_start":3}}})");
  stub.answer(
      "/organizations?api_token=t%2B%2Fk&start=500&limit=500",
      R"({"data":[{"id":43,"name":"Bright"}],"additional_data":{"pagination":{"more_items_in_collection":"true"}}})");
  const json::Value config = mock_config(stub);
  const json::Value token = *json::parse(R"({"api_token":"t+/k"})");
  auto synced = PipedriveProvider().sync(context(config, token));
  ASSERT_TRUE(synced) << synced.error().message();
  EXPECT_EQ(*synced, (SyncOutcome{std::nullopt, std::nullopt, 3, 0}));
  EXPECT_EQ(stub.targets(), (std::vector<std::string>{"/organizations?api_token=t%2B%2Fk&start=0&limit=500",
                                                      "/organizations?api_token=t%2B%2Fk&start=500&limit=500"}));
  EXPECT_EQ(text("SELECT GROUP_CONCAT(external_id, ',') FROM (SELECT external_id FROM relation_external_mappings "
                 "ORDER BY external_id)"),
            "-7,42,43");

  ASSERT_TRUE(PipedriveProvider().test_connection(context(config, token)));
  EXPECT_EQ(stub.targets().back(), "/users/me?api_token=t%2B%2Fk");
}

TEST_F(CrmTest, PipedrivePassesOverRecordsWithoutAnIntegerIdOrATextName) {
  StubService stub(R"({"data":[]})");
  stub.answer("/organizations",
              R"({"data":[{"id":42.5,"name":"Fraction"},{"id":"42","name":"Text id"},{"name":"No id"},)"
              R"({"id":1e2,"name":"Exponent"},{"id":99999999999999999999,"name":"Too big"},)"
              R"({"id":8,"name":null},{"id":9},"plain",)"
              R"({"id":10,"name":"Kept","email":[{"value":""},{"value":"b@x.nl"}],"phone":[],)"
              R"("website":"","address":"Dorp 1"}]})");
  const json::Value config = mock_config(stub);
  const json::Value token = *json::parse(R"({"api_token":"t"})");
  auto synced = PipedriveProvider().sync(context(config, token));
  ASSERT_TRUE(synced) << synced.error().message();
  EXPECT_EQ(*synced, (SyncOutcome{std::nullopt, std::nullopt, 1, 0}));
  const std::string kept = *text("SELECT relation_id FROM relation_external_mappings WHERE external_id = '10'");
  EXPECT_EQ(relation(kept), "Kept|b@x.nl|~||Dorp 1|||NL|~");

  // On an update an empty list keeps the stored e-mail, an empty website clears the stored one.
  ASSERT_TRUE(pool().execute("UPDATE relations SET website = 'kept.nl', telephone = '010'"));
  stub.answer("/organizations", R"({"data":[{"id":10,"name":"Kept","email":[],"website":""}]})");
  ASSERT_TRUE(PipedriveProvider().sync(context(config, token)));
  EXPECT_EQ(relation(kept), "Kept|b@x.nl|010||Dorp 1|||NL|~");
  EXPECT_EQ(relations(), 1);
}

TEST_F(CrmTest, PipedriveRefusalsAndFailuresNeverShowTheToken) {
  StubService stub(R"({"data":[]})");
  const json::Value config = mock_config(stub);
  const json::Value token = *json::parse(R"({"api_token":"s3cret+token"})");
  stub.answer("/users/me", StubReply{.status = 401, .body = "{}"});
  auto refused = PipedriveProvider().test_connection(context(config, token));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), IntegrationError::invalid_credentials("Pipedrive wees het API-token af (401)"));
  stub.answer("/users/me", StubReply{.status = 404, .body = "gone"});
  EXPECT_EQ(PipedriveProvider().test_connection(context(config, token)).error(),
            IntegrationError::provider("Pipedrive /users/me returned 404 Not Found: gone"));
  stub.answer("/organizations", StubReply{.status = 401, .body = "no"});
  EXPECT_EQ(PipedriveProvider().sync(context(config, token)).error(),
            IntegrationError::provider("Pipedrive /organizations returned 401 Unauthorized: no"));

  // No peer at all: the client's own text, without the address or its query.
  std::string closed_base;
  {
    StubHttpServer gone;
    closed_base = gone.url();
  }
  const json::Value closed = *json::parse(fmt::format(R"({{"mock_base_url":"{}"}})", closed_base));
  auto unreachable = PipedriveProvider().sync(context(closed, token));
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().kind(), IntegrationError::Kind::Network);
  EXPECT_EQ(unreachable.error().text().find("s3cret"), std::string::npos) << unreachable.error().text();
  EXPECT_EQ(unreachable.error().text().find("api_token"), std::string::npos) << unreachable.error().text();

  // A domain that is no host label is refused before any request.
  const std::size_t sent = stub.requests().size();
  ::unsetenv("MENDAVOR_ALLOW_MOCK_BASE_URL");
  auto invalid = PipedriveProvider().sync(context(*json::parse(R"({"company_domain":"127.0.0.1:1/x#"})"), token));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), IntegrationError::config("company_domain invalid"));
  EXPECT_EQ(stub.requests().size(), sent);
}

}  // namespace
}  // namespace mendavor::integrations::testing
