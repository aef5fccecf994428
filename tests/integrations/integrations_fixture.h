// A migrated database with an IntegrationsContext whose registry holds one fake provider, and
// helpers that write integrations and draft rows as fixtures.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "integrations/context.h"
#include "integrations/registry.h"
#include "integrations/suggested_booking.h"
#include "ledger/books.h"
#include "secrets/secrets.h"
#include "support/migrated_database.h"

namespace mendavor::integrations::testing {

// A provider whose sync answers what the test says and remembers what it was given.
class FakeProvider final : public IntegrationProvider {
 public:
  std::string_view id() const override { return "fake"; }
  std::string_view api_version() const override { return "v0"; }
  std::string_view docs_url() const override { return "http://127.0.0.1/docs"; }
  std::vector<ConfigField> credential_fields() const override { return {}; }
  std::vector<ConfigField> config_fields() const override { return {}; }
  bool supports_sandbox() const override { return false; }
  IntegrationResult<void> test_connection(const SyncContext&) const override { return {}; }
  IntegrationResult<SyncOutcome> sync(const SyncContext& context) const override {
    ++calls;
    seen_cursor = context.last_cursor ? std::optional<std::string>(*context.last_cursor) : std::nullopt;
    const json::Value* token = context.credentials.find("token");
    seen_token = token && token->is_string() ? token->as_string() : "";
    return answer();
  }

  std::function<IntegrationResult<SyncOutcome>()> answer = [] { return SyncOutcome{}; };
  mutable int calls = 0;
  mutable std::optional<std::string> seen_cursor;
  mutable std::string seen_token;
};

class IntegrationsTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    key_.fill(0x42);
    fake_ = std::make_shared<FakeProvider>();
    auto registry = std::make_shared<Registry>();
    register_provider(*registry, fake_);
    context_ =
        std::make_unique<IntegrationsContext>(IntegrationsContext{ledger::Books(pool_), key_, std::move(registry)});
    ASSERT_TRUE(pool().execute_batch(
        "INSERT OR IGNORE INTO companies (id, name) VALUES ('other', 'Other');"
        "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('default', 'BANK', 'Bank', 'Bank');"
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "('default', '1100', 'Bank', 'Balance'), ('default', '8000', 'Omzet', 'ProfitLoss');"
        "INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Klant');"));
  }

  // An integration of `company` with credentials {"token": "secret-token"} sealed under the key.
  void add_integration(std::string_view id, std::string_view provider = "fake", std::string_view company = "default",
                       std::string_view config = "{}", std::optional<std::string> journal = "BANK",
                       bool enabled = true) {
    std::string credentials = R"({"token":"secret-token"})";
    auto blob = secrets::encrypt_secret(
        key_, std::span(reinterpret_cast<const std::uint8_t*>(credentials.data()), credentials.size()));
    ASSERT_TRUE(blob);
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integrations (id, company_id, provider, name, enabled, credentials_encrypted, config_json, "
        "sync_journal_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?1, ?4, ?5, ?6, ?7, "
        "'2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00')",
        {id, company, provider, enabled, storage::Blob{*blob}, config, journal}))
        << id;
  }

  // A draft of integration `integration` with a stored suggestion text (none: NULL).
  void add_draft(std::string_view id, std::optional<std::string> suggestion,
                 std::optional<std::string> status = "pending_review", std::optional<std::string> confidence = "high",
                 std::string_view integration = "int1", std::string_view company = "default") {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integration_events (id, integration_id, company_id, provider, external_id, event_type, "
        "payload_json, processed_at, match_confidence, suggested_lines_json, match_status) "
        "VALUES (?1, ?2, ?3, 'fake', ?1, 'payment', '{}', '2024-03-15T10:00:00+00:00', ?4, ?5, ?6)",
        {id, integration, company, confidence, suggestion, status}))
        << id;
  }

  // A balanced suggestion of `amount` on `date`: debit 1100, credit 8000.
  static std::string suggestion(std::string_view date = "2024-03-15", std::string_view amount = "121.00") {
    SuggestedBooking booking{std::string(date), "Betaling", {}, {}};
    booking.lines.push_back({"1100", *Decimal::parse(amount), Decimal(0), "Ontvangst", std::nullopt, "inv-7"});
    booking.lines.push_back({"8000", Decimal(0), *Decimal::parse(amount), "Omzet", "R1", std::nullopt});
    return write_suggested_booking(booking);
  }

  std::int64_t count(std::string_view sql, const storage::Params& params = {}) {
    auto n = pool().fetch_int(sql, params);
    EXPECT_TRUE(n) << sql;
    return n.value_or(-1);
  }
  std::optional<std::string> text(std::string_view sql, const storage::Params& params = {}) {
    auto row = pool().fetch_optional(sql, params);
    EXPECT_TRUE(row) << sql;
    if (!row || !*row) return std::nullopt;
    const auto& value = (*row)->at(0);
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    return std::nullopt;
  }

  secrets::MasterKey key_{};
  std::shared_ptr<FakeProvider> fake_;
  std::unique_ptr<IntegrationsContext> context_;
};

}  // namespace mendavor::integrations::testing
