/*
 * Checks encryption at three levels: raw blobs, setting values sealed as text, and settings read
 * back through the database. Each level builds on the one before, and each is tried with the right
 * key and a wrong one. Plain and empty values are covered too, since settings may hold either.
 */
#include "secrets/secrets.h"

#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "support/migrated_database.h"

namespace mendavor::secrets {
namespace {

MasterKey key_of(std::uint8_t fill) {
  MasterKey key{};
  key.fill(fill);
  return key;
}

// Only a view: the text must outlive the span, as the literals used here do.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(SecretBlob, OpensWithItsKeyOnlyAndRefusesShortOrDamagedBlobs) {
  const MasterKey key = key_of(1);
  auto blob = encrypt_secret(key, bytes("api-token-123"));
  ASSERT_TRUE(blob);
  // The middle 13 is the length of the text. The other 28 bytes are fixed overhead, which is why
  // the empty text below gives a blob of exactly 28.
  EXPECT_EQ(blob->size(), 12u + 13u + 16u);
  auto opened = decrypt_secret(key, *blob);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::string(opened->begin(), opened->end()), "api-token-123");

  auto again = encrypt_secret(key, bytes("api-token-123"));
  EXPECT_NE(*again, *blob) << "a fresh nonce for every value";

  auto wrong_key = decrypt_secret(key_of(2), *blob);
  ASSERT_FALSE(wrong_key);
  EXPECT_EQ(wrong_key.error().message(), "decrypt failed (wrong master-key or corrupt blob)");

  auto damaged = *blob;
  // One flipped bit must make decryption fail outright, not return altered text. The message is
  // the same as for a wrong key.
  damaged[20] ^= 0x01;
  EXPECT_EQ(decrypt_secret(key, damaged).error().message(), "decrypt failed (wrong master-key or corrupt blob)");

  // One byte under the 28-byte minimum, so the length check answers before any decryption.
  std::vector<std::uint8_t> short_blob(27, 0);
  EXPECT_EQ(decrypt_secret(key, short_blob).error().message(), "ciphertext too short");
  auto empty = encrypt_secret(key, {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 28u);
  EXPECT_TRUE(decrypt_secret(key, *empty));
}

TEST(SealedSetting, OpensOnlyUnderItsOwnKeyNameAndPlainValuesPassThrough) {
  const MasterKey key = key_of(7);
  auto sealed = seal_setting_value(key, "smtp_password", "geheim wachtwoord €");
  ASSERT_TRUE(sealed);
  EXPECT_TRUE(is_sealed_setting(*sealed));
  EXPECT_EQ(sealed->find("geheim"), std::string::npos);

  auto opened = open_setting_value(key, "smtp_password", *sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, "geheim wachtwoord €");

  // The setting's name takes part in the sealing, so a value copied to another setting fails even
  // under the right key.
  auto moved = open_setting_value(key, "backup_encryption_password", *sealed);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().message(),
            "backup_encryption_password cannot be decrypted (wrong master-key or corrupt value)");
  auto wrong_key = open_setting_value(key_of(8), "smtp_password", *sealed);
  ASSERT_FALSE(wrong_key);
  EXPECT_EQ(wrong_key.error().message().find(*sealed), std::string::npos) << "the stored value never shows";

  EXPECT_EQ(*open_setting_value(key, "smtp_password", "plain-from-before"), "plain-from-before");
  EXPECT_EQ(*seal_setting_value(key, "smtp_password", ""), "") << "an unset secret stays unset";
  // The prefix marks the value as sealed, so a broken remainder is an error and is not passed
  // through as plain text.
  EXPECT_FALSE(open_setting_value(key, "smtp_password", "enc:v1:not*base64"));
}

class ReadSecretSetting : public mendavor::testing::MigratedDatabaseTest {};

TEST_F(ReadSecretSetting, ReadsSealedAndPlainValuesThroughTheSettingsLookup) {
  const MasterKey key = key_of(5);
  set("smtp_password", *seal_setting_value(key, "smtp_password", "s3cret"));
  set("mailbox_imap_password", "legacy-plain");

  EXPECT_EQ(*read_secret_setting(pool(), key, "acme", "smtp_password"), "s3cret") << "falls back to 'default'";
  EXPECT_EQ(*read_secret_setting(pool(), key, "default", "mailbox_imap_password"), "legacy-plain");
  EXPECT_EQ(*read_secret_setting(pool(), key, "default", "kvk_api_key", "none"), "none");
  // A wrong key gives an error, never the sealed text as if it were the password.
  EXPECT_FALSE(read_secret_setting(pool(), key_of(6), "default", "smtp_password"));
}

}  // namespace
}  // namespace mendavor::secrets
