// The API with the real provider registry and a master key, an administrator's session, and
// integrations written as fixtures with their credentials sealed; for tests that drive a provider
// through the integrations routes against a stub service on loopback (MENDAVOR_ALLOW_MOCK_BASE_URL
// is on while a test runs).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "api_fixture.h"
#include "integrations/context.h"
#include "integrations/credentials_cipher.h"
#include "integrations/registry.h"

namespace mendavor::api::testing {

// What an integration written as a fixture has besides its provider, credentials and config.
struct IntegrationRow {
  std::string_view company = "default";
  bool sandbox = false;
  std::optional<std::string> last_cursor;
};

class ProviderApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ::setenv("MENDAVOR_ALLOW_MOCK_BASE_URL", "1", 1);
    key_.fill(0x35);
    state_.integrations = std::make_shared<const integrations::IntegrationsContext>(integrations::IntegrationsContext{
        state_.pool, key_, std::make_shared<integrations::Registry>(integrations::build_provider_registry())});
    build_router();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }
  void TearDown() override {
    ::unsetenv("MENDAVOR_ALLOW_MOCK_BASE_URL");
    ApiTest::TearDown();
  }

  // An enabled integration `id` of `provider` with `credentials` (JSON text) sealed under the key.
  void add_integration(std::string_view id, std::string_view provider, std::string_view credentials,
                       std::string_view config, const IntegrationRow& row = {}) {
    auto blob = integrations::encrypt_credentials(
        key_, std::span(reinterpret_cast<const std::uint8_t*>(credentials.data()), credentials.size()));
    ASSERT_TRUE(blob);
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integrations (id, company_id, provider, name, sandbox, credentials_encrypted, config_json, "
        "last_cursor, created_at, updated_at) VALUES (?1, ?2, ?3, ?1, ?4, ?5, ?6, ?7, '2024-01-01T00:00:00+00:00', "
        "'2024-01-01T00:00:00+00:00')",
        {id, row.company, provider, row.sandbox, storage::Blob{*blob}, config, row.last_cursor}));
  }

  // A POST of the administrator without a body.
  http::Response post(std::string_view target) { return call_json("POST", target, {admin_}, ""); }

  static void expect_error(const http::Response& response, std::string_view key) {
    EXPECT_EQ(response.status, 400) << response.body;
    EXPECT_EQ(error_key(response), key) << response.body;
  }

  secrets::MasterKey key_{};
  std::pair<std::string, std::string> admin_;
};

}  // namespace mendavor::api::testing
