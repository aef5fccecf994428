// The catalogue and its field builders, the credentials cipher, the provider lookup without error
// and the update body's journal rule.
#include "integrations/catalog.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <set>

#include "integrations/credentials_cipher.h"
#include "integrations/integration_update.h"
#include "integrations/registry.h"
#include "json/json.h"
#include "json/record.h"

namespace mendavor::integrations {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(IntegrationCatalog, TwelveEntriesInOrderWithTheirKeysAndStates) {
  const auto catalog = integration_catalog();
  std::vector<std::string> kinds;
  for (const auto& entry : catalog) {
    kinds.push_back(entry.kind);
    EXPECT_EQ(entry.label_key, "integrations.provider." + entry.kind);
    EXPECT_EQ(entry.description_key, "integrations.description." + entry.kind);
    ASSERT_TRUE(entry.docs_url) << entry.kind;
    EXPECT_TRUE(entry.docs_url->starts_with("https://")) << entry.kind;
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"mollie", "stripe", "tink", "yapily", "woocommerce", "shopify", "loket",
                                             "nmbrs", "employes", "pipedrive", "hubspot", "twinfield"}));
  const std::tuple<std::string_view, std::string_view, std::string_view, bool, std::size_t, std::size_t> table[] = {
      {"payment", "available", "mollie", true, 1, 6},
      {"payment", "available", "stripe", true, 2, 6},
      {"psd2_bank", "beta", "tink", true, 2, 1},
      {"psd2_bank", "beta", "yapily", true, 2, 0},
      {"webshop", "available", "woocommerce", false, 2, 4},
      {"webshop", "available", "shopify", false, 1, 4},
      {"payroll", "beta", "loket", false, 1, 0},
      {"payroll", "beta", "nmbrs", false, 2, 0},
      {"payroll", "beta", "employes", false, 1, 0},
      {"crm", "available", "pipedrive", false, 1, 1},
      {"crm", "available", "hubspot", false, 1, 0},
      {"payroll", "coming_soon", "twinfield", true, 2, 0},
  };
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    const auto& [category, status, kind, sandbox, credentials, config] = table[i];
    SCOPED_TRACE(kind);
    EXPECT_EQ(catalog[i].kind, kind);
    EXPECT_EQ(category_name(catalog[i].category), category);
    EXPECT_EQ(status_name(catalog[i].status), status);
    EXPECT_EQ(catalog[i].supports_sandbox, sandbox);
    EXPECT_EQ(catalog[i].credential_fields.size(), credentials);
    EXPECT_EQ(catalog[i].config_fields.size(), config);
  }
}

TEST(IntegrationCatalog, OnlyTheTableNamedFieldsAreOptionalAndOnlySelectsHaveOptions) {
  std::set<std::string> optional;
  for (const auto& entry : integration_catalog()) {
    for (const auto* list : {&entry.credential_fields, &entry.config_fields}) {
      for (const ConfigField& field : *list) {
        if (!field.required) optional.insert(entry.kind + "." + field.id);
        EXPECT_EQ(field.kind == FieldKind::Select, !field.options.empty()) << entry.kind << "." << field.id;
      }
    }
  }
  EXPECT_EQ(optional, (std::set<std::string>{"mollie.bank_account_id", "mollie.fee_account_id",
                                             "mollie.default_revenue_account_id", "stripe.webhook_secret",
                                             "stripe.bank_account_id", "stripe.fee_account_id",
                                             "stripe.default_revenue_account_id"}));
}

TEST(IntegrationCatalog, FieldObjectsLeaveAbsentKeysOutAndPutOptionsBehindKind) {
  auto mollie = find_catalog_entry("mollie");
  ASSERT_TRUE(mollie);
  EXPECT_EQ(json::to_string(config_field_to_json(mollie->credential_fields[0])),
            R"({"id":"api_key","label_key":"integrations.field.api_key","help_key":"integrations.help.mollie_api_key",)"
            R"("kind":"password","required":true,"placeholder":"test_... / live_..."})");
  EXPECT_EQ(json::to_string(config_field_to_json(mollie->config_fields[4])),
            R"({"id":"fee_pattern","label_key":"integrations.field.fee_pattern",)"
            R"("help_key":"integrations.help.fee_pattern","kind":"select","options":[)"
            R"({"value":"in_booking","label_key":"integrations.option.fee_pattern.in_booking"},)"
            R"({"value":"separate","label_key":"integrations.option.fee_pattern.separate"}],"required":true})");
  auto tink = find_catalog_entry("tink");
  ASSERT_TRUE(tink);
  EXPECT_EQ(json::to_string(config_field_to_json(tink->credential_fields[0])),
            R"({"id":"client_id","label_key":"integrations.field.client_id","kind":"text","required":true})");
  EXPECT_EQ(field_kind_name(tink->config_fields[0].kind), "url");
  EXPECT_EQ(field_kind_name(find_catalog_entry("nmbrs")->credential_fields[0].kind), "email");
  EXPECT_EQ(field_kind_name(mollie->config_fields[0].kind), "account");
}

TEST(IntegrationCatalog, LookupIsExactAndBuildersMakeRequiredBareFields) {
  EXPECT_EQ(find_catalog_entry("mollie")->kind, "mollie");
  EXPECT_EQ(find_catalog_entry("twinfield")->status, CatalogStatus::ComingSoon);
  for (std::string_view kind : {"Mollie", "", "exact", "mollie "}) EXPECT_FALSE(find_catalog_entry(kind)) << kind;

  const ConfigField built[] = {text_field("a", "l.a"), password_field("b", "l.b"), account_field("c", "l.c"),
                               select_field("d", "l.d", {{"x", "o.x"}})};
  const FieldKind kinds[] = {FieldKind::Text, FieldKind::Password, FieldKind::Account, FieldKind::Select};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(built[i].kind, kinds[i]);
    EXPECT_TRUE(built[i].required);
    EXPECT_FALSE(built[i].help_key);
    EXPECT_FALSE(built[i].placeholder);
  }
  EXPECT_EQ(built[3].options, (std::vector<SelectOption>{{"x", "o.x"}}));
}

TEST(ProviderLookup, AnswersNoneForUnknownIdsWithoutError) {
  const Registry registry = build_provider_registry();
  ASSERT_NE(lookup_provider(registry, "mollie"), nullptr);
  EXPECT_EQ(lookup_provider(registry, "mollie")->id(), "mollie");
  for (std::string_view id : {"Mollie", "twinfield", ""}) EXPECT_EQ(lookup_provider(registry, id), nullptr) << id;
  EXPECT_TRUE(list_providers(Registry{}).empty());
}

TEST(CredentialsCipher, BlobLayoutRoundTripAndFailures) {
  secrets::MasterKey key{};
  key.fill(7);
  auto first = encrypt_credentials(key, bytes("null"));
  auto second = encrypt_credentials(key, bytes("null"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 32u);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(*decrypt_credentials(key, *first), bytes("null"));
  EXPECT_EQ(*decrypt_credentials(key, *second), bytes("null"));

  auto empty = encrypt_credentials(key, {});
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->size(), 28u);
  EXPECT_TRUE(decrypt_credentials(key, *empty)->empty());
  EXPECT_EQ(decrypt_credentials(key, std::vector<std::uint8_t>(27, 0)).error(),
            IntegrationError::crypto("ciphertext too short"));

  const IntegrationError corrupt = IntegrationError::crypto("decrypt failed (wrong master-key or corrupt blob)");
  for (std::size_t at : {std::size_t{0}, std::size_t{11}, std::size_t{12}, std::size_t{15}, first->size() - 1}) {
    auto changed = *first;
    changed[at] ^= 0x01;
    EXPECT_EQ(decrypt_credentials(key, changed).error(), corrupt) << at;
  }
  secrets::MasterKey other{};
  other.fill(8);
  EXPECT_EQ(decrypt_credentials(other, *first).error(), corrupt);
}

// A blob sealed directly with OpenSSL (nonce, ciphertext, tag; no associated data) opens here.
TEST(CredentialsCipher, ReadsABlobOfAStandardAesGcm) {
  secrets::MasterKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  const std::uint8_t nonce[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::string plain = R"({"api_key":"k"})";
  std::vector<std::uint8_t> blob(nonce, nonce + 12);
  blob.resize(12 + plain.size() + 16);
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  int length = 0;
  ASSERT_EQ(EVP_EncryptInit_ex(cipher, EVP_aes_256_gcm(), nullptr, key.data(), nonce), 1);
  ASSERT_EQ(EVP_EncryptUpdate(cipher, blob.data() + 12, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())),
            1);
  ASSERT_EQ(EVP_EncryptFinal_ex(cipher, blob.data() + 12 + length, &length), 1);
  ASSERT_EQ(EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_GET_TAG, 16, blob.data() + 12 + plain.size()), 1);
  EVP_CIPHER_CTX_free(cipher);
  EXPECT_EQ(*decrypt_credentials(key, blob), bytes(plain));
}

TEST(IntegrationUpdateBody, JournalNullClearsAndAbsenceKeeps) {
  const std::tuple<std::string_view, std::optional<std::string>, bool> cases[] = {
      {R"({"sync_journal_id":null})", std::nullopt, true},
      {R"({})", std::nullopt, false},
      {R"({"sync_journal_id":"BANK"})", "BANK", false},
  };
  for (const auto& [body, journal, clear] : cases) {
    IntegrationUpdate update;
    json::Error error;
    ASSERT_TRUE(json::read_whole(body, update, error)) << body;
    EXPECT_EQ(update.sync_journal_id, journal) << body;
    EXPECT_EQ(update.clear_sync_journal, clear) << body;
  }
}

}  // namespace
}  // namespace mendavor::integrations
