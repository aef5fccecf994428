// Reading integration rows, their JSON form, their credentials, and run rows.
#include "integrations/integration_store.h"
#include "integrations/integration_update.h"

#include "integrations_fixture.h"
#include "json/json.h"
#include "json/record.h"
#include "ledger/books.h"
#include "storage/pool.h"

namespace mendavor::integrations::testing {
namespace {

class IntegrationStoreTest : public IntegrationsTest {};

TEST_F(IntegrationStoreTest, ARowReadsAndWritesWithEveryKeyInRecordOrder) {
  add_integration("int1", "mollie", "default", "{}", std::nullopt);
  ASSERT_TRUE(pool().execute("UPDATE integrations SET enabled = 2, sandbox = 0"));
  auto found = get_integration(pool(), "int1", "default");
  ASSERT_TRUE(found && *found);
  EXPECT_TRUE((*found)->enabled);
  EXPECT_EQ(json::to_string(serialize_integration(**found)),
            R"({"id":"int1","company_id":"default","provider":"mollie","name":"int1","enabled":true,"sandbox":false,)"
            R"("config":{},"sync_journal_id":null,"sync_interval_minutes":15,"last_sync_at":null,)"
            R"("last_sync_status":null,"last_sync_error":null,"last_cursor":null,)"
            R"("created_at":"2024-01-01T00:00:00+00:00","updated_at":"2024-01-01T00:00:00+00:00"})");

  EXPECT_EQ(*get_integration(pool(), "int1", "other"), std::nullopt) << "another company's row is invisible";
  auto by_id = get_integration_by_id(pool(), "int1");
  ASSERT_TRUE(by_id && *by_id);
  EXPECT_EQ((*by_id)->company_id, "default");
  EXPECT_EQ(*get_integration_by_id(pool(), "nothing"), std::nullopt);

  ASSERT_TRUE(pool().execute("UPDATE integrations SET config_json = '{\"a\":' "));
  auto broken = get_integration(pool(), "int1", "default");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind(), IntegrationError::Kind::Config);
  EXPECT_TRUE(broken.error().text().starts_with("config_json parse: ")) << broken.error().text();
  ASSERT_TRUE(pool().execute("UPDATE integrations SET config_json = '{}', sync_interval_minutes = 'often'"));
  EXPECT_EQ(get_integration(pool(), "int1", "default").error().kind(), IntegrationError::Kind::Storage);
}

TEST_F(IntegrationStoreTest, CredentialsOpenOnlyWithTheKeyAndAsJson) {
  add_integration("int1");
  auto opened = load_integration_credentials(*context_, "int1", "default");
  ASSERT_TRUE(opened);
  EXPECT_EQ(json::to_string(*opened), R"({"token":"secret-token"})");
  wipe_json(*opened);
  EXPECT_TRUE(opened->is_null());

  EXPECT_EQ(load_integration_credentials(*context_, "int1", "other").error(), IntegrationError::not_found("int1"));

  auto seal = [&](std::string_view plain) {
    auto blob =
        secrets::encrypt_secret(key_, std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
    return storage::Blob{*blob};
  };
  const std::pair<storage::Blob, std::string> cases[] = {
      {storage::Blob{std::vector<std::uint8_t>(27, 1)}, "ciphertext too short"},
      {storage::Blob{std::vector<std::uint8_t>(28, 1)}, "decrypt failed (wrong master-key or corrupt blob)"},
      {seal("not json"), "credentials JSON parse: "},
  };
  for (const auto& [blob, expected] : cases) {
    ASSERT_TRUE(pool().execute("UPDATE integrations SET credentials_encrypted = ?1", {blob}));
    auto failed = load_integration_credentials(*context_, "int1", "default");
    ASSERT_FALSE(failed) << expected;
    EXPECT_EQ(failed.error().kind(), IntegrationError::Kind::Crypto);
    EXPECT_TRUE(failed.error().text().starts_with(expected)) << failed.error().text();
    EXPECT_EQ(failed.error().text().find("not json"), std::string::npos) << "the plaintext is never shown";
  }
  IntegrationsContext other_key{context_->pool, {}, nullptr};
  ASSERT_TRUE(pool().execute("UPDATE integrations SET credentials_encrypted = ?1", {seal(R"({"a":1})")}));
  EXPECT_EQ(load_integration_credentials(other_key, "int1", "default").error(),
            IntegrationError::crypto("decrypt failed (wrong master-key or corrupt blob)"));
}

TEST_F(IntegrationStoreTest, RunRowsBecomeObjectsWithEveryKey) {
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO integration_runs (id, integration_id, company_id, started_at, finished_at, status, "
      "events_processed, error, trigger) VALUES "
      "('r1', 'i', 'default', '2024-01-02', NULL, 'error', 0, NULL, 'manual'),"
      "('r2', 'i', 'default', '2024-01-01', '2024-01-01T01', 'ok', 4, 'e', 'scheduled');"));
  constexpr std::string_view kSql =
      "SELECT id, started_at, finished_at, status, events_processed, error, trigger FROM integration_runs "
      "WHERE integration_id = ?1 ORDER BY started_at DESC LIMIT ?2";
  auto rows = pool().fetch_all(kSql, {"i", 10});
  ASSERT_TRUE(rows);
  auto runs = integration_run_to_json(*rows);
  ASSERT_TRUE(runs);
  EXPECT_EQ(json::to_string(*runs),
            R"([{"id":"r1","started_at":"2024-01-02","finished_at":null,"status":"error","events_processed":0,)"
            R"("error":null,"trigger":"manual"},{"id":"r2","started_at":"2024-01-01","finished_at":"2024-01-01T01",)"
            R"("status":"ok","events_processed":4,"error":"e","trigger":"scheduled"}])");
  ASSERT_TRUE(pool().execute("UPDATE integration_runs SET events_processed = 'many' WHERE id = 'r2'"));
  auto broken = integration_run_to_json(*pool().fetch_all(kSql, {"i", 10}));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind(), IntegrationError::Kind::Storage);
}

TEST(IntegrationUpdateBody, EveryFieldIsOptionalAndUnknownKeysAreIgnored) {
  IntegrationUpdate update;
  json::Error error;
  ASSERT_TRUE(json::read_whole(R"({"enabled":false,"other":1,"config":{"a":1},"sync_journal_id":null})", update, error))
      << error.text();
  EXPECT_EQ(update.enabled, false);
  EXPECT_EQ(update.name, std::nullopt);
  EXPECT_EQ(update.sync_journal_id, std::nullopt);
  ASSERT_TRUE(update.config);
  EXPECT_EQ(json::to_string(*update.config), R"({"a":1})");
  EXPECT_FALSE(json::read_whole(R"({"name":"a","name":"b"})", update, error));
  EXPECT_EQ(error.message, "duplicate field `name`");
}

}  // namespace
}  // namespace mendavor::integrations::testing
