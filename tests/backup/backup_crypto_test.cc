#include "backup/backup_crypto.h"

#include <gtest/gtest.h>

#include <cstring>

#include "crypto/aead.h"

namespace mendavor::backup {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

std::span<const std::uint8_t> span_of(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void put_u32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A file built from the layout alone, with cheap parameters, to test the opener independently of
// the sealer.
std::vector<std::uint8_t> handmade_file(std::string_view image, std::string_view password, std::uint32_t memory_kib,
                                        std::uint32_t iterations, std::uint32_t lanes) {
  std::vector<std::uint8_t> file(64 + image.size());
  std::memcpy(file.data(), "BKHBAK01", 8);
  put_u32(file, 8, memory_kib);
  put_u32(file, 12, iterations);
  put_u32(file, 16, lanes);
  for (std::size_t i = 20; i < 48; ++i) file[i] = static_cast<std::uint8_t>(i * 13);  // salt and nonce
  auto key = derive_backup_key(span_of(password), std::span<const std::uint8_t, 16>(file.data() + 20, 16), memory_kib,
                               iterations, lanes);
  EXPECT_TRUE(key);
  EXPECT_TRUE(crypto::aes256gcm_seal(*key, std::span<const std::uint8_t, 12>(file.data() + 36, 12),
                                     std::span<const std::uint8_t>(file.data(), 48), span_of(image),
                                     std::span(file).subspan(48)));
  return file;
}

TEST(EncryptedBackup, SealsWithTheWrittenParametersAndOpensWithTheRightPasswordOnly) {
  const std::string image = "SQLite format 3" + std::string(1, '\0') + std::string(200, 'x');
  auto sealed = encrypt_backup(span_of(image), "correct horse");
  ASSERT_TRUE(sealed) << sealed.error().message();
  ASSERT_EQ(sealed->size(), image.size() + 64);
  const std::vector<std::uint8_t> header_start = {'B', 'K', 'H', 'B', 'A', 'K', '0', '1', 0, 1,
                                                  0,   0,   0,   0,   0,   3,   0,   0,   0, 1};
  EXPECT_TRUE(std::equal(header_start.begin(), header_start.end(), sealed->begin()));

  auto opened = decrypt_backup(*sealed, "correct horse");
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(*opened, bytes(image));

  auto refused = decrypt_backup(*sealed, "wrong horse");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), BackupCryptoError::Kind::WrongPassword);
  EXPECT_EQ(refused.error().message(), "Onjuist backup-wachtwoord");

  auto second = encrypt_backup(span_of(image), "correct horse");
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *sealed) << "new salt and nonce for every file";
  EXPECT_TRUE(decrypt_backup(*second, "correct horse"));
}

std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

TEST(EncryptedBackup, OpensAFileSealedByAnIndependentImplementation) {
  // Built with another Argon2id and AES-GCM implementation from the layout alone: memory 256 KiB,
  // 2 passes, 2 lanes, salt 00..0f, nonce 64..6f, the whole header as associated data.
  const auto file = from_hex(
      "424b4842414b3031000001000000000200000002000102030405060708090a0b0c0d0e0f6465666768696a6b6c6d6e6f9fd0"
      "37220ccf0267bbd399d09dc4d4724c5e7c464f4148ccfdac51f553848cee4c0108d65c0ea3e1e1c9b00644c706de94");
  auto opened = decrypt_backup(file, "wachtwøord");
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(*opened, bytes(std::string("SQLite format 3") + '\0' + "independent image"));
}

TEST(EncryptedBackup, AnEmptyImageMakesTheShortestFile) {
  auto sealed = encrypt_backup({}, "");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->size(), 64u);
  auto opened = decrypt_backup(*sealed, "");
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
}

TEST(EncryptedBackup, OpenerRefusals) {
  const std::string image = "the database image";
  const auto good = handmade_file(image, "pw", 64, 1, 1);
  ASSERT_EQ(*decrypt_backup(good, "pw"), bytes(image)) << "other valid parameters open with what the header says";

  auto flipped = [&](std::size_t at) {
    auto file = good;
    file[at] ^= 0x01;
    return file;
  };
  auto with_params = [&](std::uint32_t memory, std::uint32_t iterations, std::uint32_t lanes) {
    auto file = good;
    put_u32(file, 8, memory);
    put_u32(file, 12, iterations);
    put_u32(file, 16, lanes);
    return file;
  };
  auto plain_sqlite = bytes("SQLite format 3" + std::string(1, '\0') + std::string(100, '\0'));

  using K = BackupCryptoError::Kind;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    K kind;
    std::string message;
  } cases[] = {
      {"63 bytes with the magic", std::vector<std::uint8_t>(good.begin(), good.begin() + 63), K::TooShort,
       "Backup-bestand is te kort om geldig te zijn"},
      {"a plain SQLite file", plain_sqlite, K::NotABackup, "Niet een geldige Mendavor-backup"},
      {"a bit of the magic", flipped(0), K::NotABackup, "Niet een geldige Mendavor-backup"},
      {"a bit of the salt", flipped(25), K::WrongPassword, "Onjuist backup-wachtwoord"},
      {"a bit of the nonce", flipped(40), K::WrongPassword, "Onjuist backup-wachtwoord"},
      {"memory cost 64 -> 72", with_params(72, 1, 1), K::WrongPassword, "Onjuist backup-wachtwoord"},
      {"a bit of the ciphertext", flipped(50), K::WrongPassword, "Onjuist backup-wachtwoord"},
      {"a bit of the tag", flipped(good.size() - 1), K::WrongPassword, "Onjuist backup-wachtwoord"},
      {"cut short by 3 bytes", std::vector<std::uint8_t>(good.begin(), good.end() - 3), K::WrongPassword,
       "Onjuist backup-wachtwoord"},
      {"lanes 0", with_params(64, 1, 0), K::KeyDerivation, "Key derivation mislukt: not enough threads"},
      {"memory cost 4", with_params(4, 1, 1), K::KeyDerivation, "Key derivation mislukt: memory cost is too small"},
      {"no passes", with_params(64, 0, 1), K::KeyDerivation, "Key derivation mislukt: time cost is too small"},
      {"2^24 lanes", with_params(0xFFFFFFFF, 1, 1u << 24), K::KeyDerivation,
       "Key derivation mislukt: too many threads"},
      {"4 TiB of memory", with_params(0xFFFFFFFF, 1, 1), K::KeyDerivation,
       "Key derivation mislukt: memory cost is too large"},
      {"a billion passes", with_params(64, 1'000'000'000, 1), K::KeyDerivation,
       "Key derivation mislukt: time cost is too large"},
  };
  for (const auto& c : cases) {
    auto opened = decrypt_backup(c.file, "pw");
    ASSERT_FALSE(opened) << c.what;
    EXPECT_EQ(opened.error().kind(), c.kind) << c.what;
    EXPECT_EQ(opened.error().message(), c.message) << c.what;
  }
}

}  // namespace
}  // namespace mendavor::backup
