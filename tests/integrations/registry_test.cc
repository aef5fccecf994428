// The provider registry, the providers' identities, the error type and the consent helpers.
#include "integrations/registry.h"

#include <gtest/gtest.h>

#include "integrations/consent_link.h"
#include "integrations/providers.h"
#include "ledger/books.h"
#include "storage/pool.h"
#include "support/log_capture.h"

namespace mendavor::integrations {
namespace {

TEST(ProviderRegistry, HoldsTheElevenProvidersWithTheirIdentities) {
  const Registry registry = build_provider_registry();
  // The names come back in alphabetical order, so the list can be compared as a whole.
  EXPECT_EQ(list_providers(registry),
            (std::vector<std::string>{"employes", "hubspot", "loket", "mollie", "nmbrs", "pipedrive", "shopify",
                                      "stripe", "tink", "woocommerce", "yapily"}));
  // Id, API version and whether the provider has a sandbox. The ids are the lookup keys, so each
  // must match what the provider itself reports.
  const std::tuple<std::string_view, std::string_view, bool> identities[] = {
      {"mollie", "v2", true},       {"stripe", "v1", true},        {"pipedrive", "v1", false},
      {"hubspot", "v3", false},     {"tink", "v1+data/v2", true},  {"yapily", "v2", true},
      {"woocommerce", "v3", false}, {"shopify", "2024-07", false}, {"loket", "v2-modelled", false},
      {"employes", "v4", false},    {"nmbrs", "v3", false},
  };
  for (const auto& [id, version, sandbox] : identities) {
    auto provider = get_provider(registry, id);
    ASSERT_TRUE(provider) << id;
    // get_provider gives a result that holds a pointer, hence the double dereference here and
    // below.
    EXPECT_EQ((*provider)->id(), id);
    EXPECT_EQ((*provider)->api_version(), version) << id;
    EXPECT_EQ((*provider)->supports_sandbox(), sandbox) << id;
    EXPECT_TRUE((*provider)->docs_url().starts_with("https://")) << id;
    EXPECT_EQ((*provider)->label_key(), fmt::format("integrations.provider.{}", id));
    EXPECT_EQ((*provider)->description_key(), fmt::format("integrations.provider.{}.description", id));
  }
  // These three have no settings besides their credentials.
  for (std::string_view id : {"hubspot", "tink", "yapily"}) {
    EXPECT_TRUE((*get_provider(registry, id))->config_fields().empty()) << id;
  }
}

TEST(ProviderRegistry, UnknownIdsAndAProviderWithoutCredentialsFailPlainly) {
  const Registry registry = build_provider_registry();
  // The lookup is exact: "Mollie" with a capital is as unknown as a name that was never
  // registered.
  for (std::string_view id : {"Mollie", "twinfield", ""}) {
    auto provider = get_provider(registry, id);
    ASSERT_FALSE(provider) << id;
    EXPECT_EQ(provider.error(), IntegrationError::unknown_provider(std::string(id)));
  }
  EXPECT_EQ(get_provider(registry, "twinfield").error().message(), "unknown provider: twinfield");

  auto storage = ledger::open_books(":memory:");
  ASSERT_TRUE(storage);
  // One empty object serves as both config and secrets. It is named so that it stays alive as long
  // as the context.
  const json::Value empty = json::Value::object();
  SyncContext context{storage->pool(), "i", "default", empty, empty, std::nullopt, false};
  // The missing access_token is found before anything else is needed, so this sync ends with a
  // credentials error.
  auto synced = (*get_provider(registry, "shopify"))->sync(context);
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error().message(), "credentials invalid: access_token missing");
  // Tink's connection test sends no request, but it does refuse absent credentials.
  EXPECT_FALSE((*get_provider(registry, "tink"))->test_connection(context));
}

TEST(ProviderRegistry, ASecondProviderUnderOneIdReplacesTheFirstWithAWarning) {
  // The capture has to exist before the registrations, or the warning would go unrecorded.
  mendavor::testing::LogCapture log;
  Registry registry;
  register_provider(registry, std::make_shared<const MollieProvider>());
  EXPECT_FALSE(log.contains(log::Level::warn, "twee keer"));
  // Kept in a variable so that the pointer itself can be compared below; two MollieProviders
  // report the same id and version and could not be told apart otherwise.
  auto second = std::make_shared<const MollieProvider>();
  register_provider(registry, second);
  EXPECT_EQ(*get_provider(registry, "mollie"), second);
  // The entry was replaced, not added beside the first.
  EXPECT_EQ(list_providers(registry).size(), 1u);
  EXPECT_TRUE(log.contains(log::Level::warn, "provider 'mollie' werd twee keer geregistreerd in de Registry"));
}

TEST(IntegrationErrors, MessagesAndKeysOfEveryKind) {
  using K = IntegrationError::Kind;
  // Kind, message and translation key. The message is a fixed prefix with the detail "x" behind
  // it; the key depends on the kind alone.
  const std::tuple<K, std::string_view, std::string_view> cases[] = {
      {K::UnknownProvider, "unknown provider: x", "error.integrations.unknown_provider"},
      {K::NotFound, "integration not found: x", "error.integrations.not_found"},
      {K::InvalidCredentials, "credentials invalid: x", "error.integrations.invalid_credentials"},
      {K::Crypto, "encryption failed: x", "error.integrations.crypto"},
      {K::Network, "network error: x", "error.integrations.network"},
      {K::Provider, "provider returned error: x", "error.integrations.provider"},
      {K::Config, "config invalid: x", "error.integrations.config"},
      {K::Storage, "storage error: x", "error.integrations.storage"},
  };
  mendavor::testing::LogCapture log;
  for (const auto& [kind, message, key] : cases) {
    IntegrationError error(kind, "x");
    EXPECT_EQ(error.message(), message);
    EXPECT_EQ(error.error_key(), key);
    // A missing integration is answered as every missing record is; the other kinds by their key.
    EXPECT_EQ(map_integration_error(error), kind == K::NotFound ? DomainError::not_found("Integration", "x")
                                                                : DomainError::validation(std::string(key)));
    // The detail is lost in the mapped validation error, which carries just the key. The warning
    // logged while mapping keeps the full message.
    EXPECT_TRUE(log.contains(log::Level::warn, message));
  }
}

TEST(ConsentHelpers, HexStateTokenAndTheTinkLink) {
  // 0 and 15 show that each byte takes two digits: without padding the text would be "0fff" and
  // not "000fff".
  const std::uint8_t bytes[] = {0, 15, 255};
  EXPECT_EQ(bytes_to_hex(bytes), "000fff");
  EXPECT_EQ(bytes_to_hex({}), "");
  auto token = generate_state_token();
  ASSERT_TRUE(token);
  // 64 hex digits stand for 32 bytes.
  EXPECT_EQ(token->size(), 64u);
  EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos);
  // Two calls must differ: the state ties a callback to one consent request, so a fixed value
  // would match them all.
  EXPECT_NE(*generate_state_token(), *token);

  // Letters, digits and - . _ ~ pass unchanged. The é is encoded per UTF-8 byte, as %C3%A9, in
  // capitals, whereas bytes_to_hex writes small letters.
  EXPECT_EQ(percent_encode("a-b.c_d~e f/é"), "a-b.c_d~e%20f%2F%C3%A9");
  // Client id and redirect address are encoded, so the & inside the callback can't start a new
  // parameter. The scope keeps its colon and comma.
  EXPECT_EQ(
      build_tink_authorize_url({"https://link.example/1.0", "client 1"}, "st", "https://x.example/cb?a=1&b=2", "NL"),
      "https://link.example/1.0/authorize/?client_id=client%201&redirect_uri=https%3A%2F%2Fx.example%2Fcb%3Fa%3D1"
      "%26b%3D2&market=NL&state=st&scope=accounts:read,transactions:read");
}

}  // namespace
}  // namespace mendavor::integrations
