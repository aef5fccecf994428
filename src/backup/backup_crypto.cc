// Sealing and opening encrypted backup files.
#include "backup/backup_crypto.h"

#include <cstring>

#include <fmt/format.h>

#include "crypto/aead.h"
#include "crypto/kdf.h"
#include "crypto/random.h"

namespace mendavor::backup {
namespace {

// Seals a database image with AES-256-GCM under a key that Argon2id derives from the password, and
// opens it again. Sealing writes the magic, the three cost numbers, a salt and a nonce into a
// plain header, then the encrypted image after it. Opening reads those fields back at the same
// offsets, derives the same key and lets the cipher check header and content. Both directions
// share one key derivation with its limits, and both wipe the key when they finish.
constexpr std::size_t kParamsOffset = 8;
// The three cost numbers take 4 bytes each, so they end at 8 + 12 = 20. The nonce at 36 leaves 16
// bytes for the salt. Moving an offset makes existing files unreadable.
constexpr std::size_t kSaltOffset = 20;
constexpr std::size_t kNonceOffset = 36;

// Highest byte first whatever the machine's own order, so a file can be opened on another
// platform: 65536 is stored as 0, 1, 0, 0.
void put_u32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

std::uint32_t get_u32(const std::uint8_t* at) {
  // The bytes are widened to 32 unsigned bits before the shift; as plain int a byte of 128 or more
  // would be shifted into the sign bit.
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Wipes the derived key when it goes out of scope, on every path.
struct KeyWiper {
  // A reference, so the wipe reaches the key itself and not a copy. The wiper must be declared
  // after the key, so that it is destroyed first.
  BackupKey& key;
  ~KeyWiper() { crypto::secure_wipe(key); }
};

// Appends the causes in order, as "text: first cause: second cause".
std::string reason_of(const DomainError& error) {
  std::string text = error.is(DomainError::Kind::Validation) ? error.text() : error.message();
  for (const auto& cause : error.causes()) text += ": " + cause;
  return text;
}

}  // namespace

std::string BackupCryptoError::message() const {
  switch (kind_) {
    case Kind::NotABackup: return "Niet een geldige Mendavor-backup";
    case Kind::WrongPassword: return "Onjuist backup-wachtwoord";
    case Kind::KeyDerivation: return "Key derivation mislukt: " + description_;
    case Kind::Cipher: return "Decrypt/encrypt mislukt: " + description_;
    case Kind::TooShort: return "Backup-bestand is te kort om geldig te zijn";
  }
  return {};
}

// The same password, salt and costs give the same key, which is what lets a file be opened again.
// The costs may come from a file's header, so they are checked before any derivation work starts.
BackupCryptoResult<BackupKey> derive_backup_key(std::span<const std::uint8_t> password,
                                                std::span<const std::uint8_t, kBackupSaltSize> salt,
                                                std::uint32_t memory_kib, std::uint32_t iterations,
                                                std::uint32_t lanes) {
  crypto::Argon2Params params{memory_kib, iterations, lanes};
  BackupKey key{};
  // The RFC limits first (their texts are fixed), then what this server is willing to spend.
  if (auto checked = crypto::check_argon2_params(params); !checked) {
    return std::unexpected(BackupCryptoError::key_derivation(checked.error().text()));
  }
  // A header can ask for up to 4294967295 KiB, about 4 TiB; this stops such a request before the
  // memory is claimed.
  if (memory_kib > kBackupMaxMemoryKib)
    return std::unexpected(BackupCryptoError::key_derivation("memory cost is too large"));
  if (iterations > kBackupMaxIterations)
    return std::unexpected(BackupCryptoError::key_derivation("time cost is too large"));
  if (lanes > kBackupMaxLanes) return std::unexpected(BackupCryptoError::key_derivation("too many lanes"));

  auto derived = crypto::argon2id_derive(password, salt, params, key);
  if (!derived) {
    // No KeyWiper guards this local key, so whatever a failed derivation left in it is wiped by
    // hand.
    crypto::secure_wipe(key);
    return std::unexpected(BackupCryptoError::key_derivation(reason_of(derived.error())));
  }
  return key;
}

BackupCryptoResult<std::vector<std::uint8_t>> encrypt_backup(std::span<const std::uint8_t> image,
                                                             std::string_view password) {
  // Sized once for header, image and tag. An empty image gives exactly kBackupMinimumSize, the
  // least decrypt_backup accepts.
  std::vector<std::uint8_t> file(kBackupMinimumSize + image.size());
  std::uint8_t* header = file.data();
  std::memcpy(header, kBackupMagic.data(), kBackupMagic.size());
  put_u32(header + kParamsOffset, kBackupMemoryKib);
  put_u32(header + kParamsOffset + 4, kBackupIterations);
  put_u32(header + kParamsOffset + 8, kBackupLanes);
  auto salt = std::span<std::uint8_t, kBackupSaltSize>(header + kSaltOffset, kBackupSaltSize);
  auto nonce = std::span<std::uint8_t, crypto::kGcmNonceSize>(header + kNonceOffset, crypto::kGcmNonceSize);
  // Salt and nonce are drawn straight into the header and are new for each file, so sealing one
  // image twice gives different files. GCM loses its protection when a nonce is used again with
  // the same key.
  if (auto drawn = crypto::random_bytes(salt); !drawn) {
    return std::unexpected(BackupCryptoError::cipher(reason_of(drawn.error())));
  }
  if (auto drawn = crypto::random_bytes(nonce); !drawn) {
    return std::unexpected(BackupCryptoError::cipher(reason_of(drawn.error())));
  }

  // Must follow the drawing of the salt, because the span looks at the header bytes as they are
  // now.
  auto key = derive_backup_key(bytes_of(password), salt, kBackupMemoryKib, kBackupIterations, kBackupLanes);
  if (!key) return std::unexpected(std::move(key).error());
  KeyWiper wiper{*key};

  // The header goes in as authenticated data, so it must be complete by now. Any later change to
  // it, even to a cost number, makes the opening fail.
  auto sealed = crypto::aes256gcm_seal(*key, nonce, std::span<const std::uint8_t>(header, kBackupHeaderSize), image,
                                       std::span(file).subspan(kBackupHeaderSize));
  if (!sealed) return std::unexpected(BackupCryptoError::cipher(reason_of(sealed.error())));
  return file;
}

BackupCryptoResult<std::vector<std::uint8_t>> decrypt_backup(std::span<const std::uint8_t> data,
                                                             std::string_view password) {
  // Comes before every read at a fixed offset, so those stay inside the data. A short file is
  // reported as too short even when its magic is wrong too.
  if (data.size() < kBackupMinimumSize) return std::unexpected(BackupCryptoError::too_short());
  if (std::memcmp(data.data(), kBackupMagic.data(), kBackupMagic.size()) != 0) {
    return std::unexpected(BackupCryptoError::not_a_backup());
  }
  const std::uint8_t* header = data.data();
  // The costs are taken from the file and not from the constants, so files sealed with other costs
  // still open while those are within the limits.
  auto key = derive_backup_key(
      bytes_of(password), std::span<const std::uint8_t, kBackupSaltSize>(header + kSaltOffset, kBackupSaltSize),
      get_u32(header + kParamsOffset), get_u32(header + kParamsOffset + 4), get_u32(header + kParamsOffset + 8));
  if (!key) return std::unexpected(std::move(key).error());
  KeyWiper wiper{*key};

  auto nonce = std::span<const std::uint8_t, crypto::kGcmNonceSize>(header + kNonceOffset, crypto::kGcmNonceSize);
  auto opened = crypto::aes256gcm_open(*key, nonce, data.first(kBackupHeaderSize), data.subspan(kBackupHeaderSize));
  if (!opened) {
    // The tag check cannot tell a wrong password from a damaged file: one changed byte in the salt
    // or the content is also reported as a wrong password.
    if (opened.error().is(DomainError::Kind::AuthFailed)) return std::unexpected(BackupCryptoError::wrong_password());
    return std::unexpected(BackupCryptoError::cipher(reason_of(opened.error())));
  }
  return std::move(*opened);
}

}  // namespace mendavor::backup
