// The encrypted backup file (".db.enc"): a whole SQLite database image sealed with a password.
//
// Layout (offsets in bytes, n = image length; numbers big-endian):
//    0   8  magic "BKHBAK01"
//    8   4  Argon2id memory cost in KiB (written: 65536)
//   12   4  Argon2id passes              (written: 3)
//   16   4  Argon2id lanes               (written: 1)
//   20  16  salt  (random, new per file)
//   36  12  nonce (random, new per file)
//   48   n  AES-256-GCM ciphertext; all 48 header bytes are the associated data
//   48+n 16 GCM tag
// The key is Argon2id (RFC 9106, version 0x13, 32 bytes, no secret, no associated data) of the
// password's UTF-8 bytes and the salt; it is derived for every seal and open and never stored.
//
// All functions work on whole in-memory buffers, touch no files, keep no state and may run on any
// thread at once. Each costs one key derivation (64 MiB and about a tenth of a second with the
// written parameters).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::backup {

inline constexpr std::string_view kBackupMagic = "BKHBAK01";
inline constexpr std::size_t kBackupHeaderSize = 48;
inline constexpr std::size_t kBackupMinimumSize = 64;  // header + tag: the file of an empty image
inline constexpr std::size_t kBackupSaltSize = 16;

// What a sealer writes.
inline constexpr std::uint32_t kBackupMemoryKib = 65536;
inline constexpr std::uint32_t kBackupIterations = 3;
inline constexpr std::uint32_t kBackupLanes = 1;

// What an opener is willing to spend on a file's stated parameters (a header can ask for up to
// 4 TiB and 2^32 passes; such a file is refused instead of exhausting the server).
inline constexpr std::uint32_t kBackupMaxMemoryKib = 1024 * 1024;  // 1 GiB
inline constexpr std::uint32_t kBackupMaxIterations = 16;
inline constexpr std::uint32_t kBackupMaxLanes = 16;

class BackupCryptoError {
 public:
  enum class Kind { NotABackup, WrongPassword, KeyDerivation, Cipher, TooShort };

  static BackupCryptoError not_a_backup() { return BackupCryptoError(Kind::NotABackup, {}); }
  static BackupCryptoError wrong_password() { return BackupCryptoError(Kind::WrongPassword, {}); }
  static BackupCryptoError key_derivation(std::string description) {
    return BackupCryptoError(Kind::KeyDerivation, std::move(description));
  }
  static BackupCryptoError cipher(std::string description) {
    return BackupCryptoError(Kind::Cipher, std::move(description));
  }
  static BackupCryptoError too_short() { return BackupCryptoError(Kind::TooShort, {}); }

  Kind kind() const { return kind_; }
  // The fault description carried by KeyDerivation and Cipher; empty for the others.
  const std::string& description() const { return description_; }

  // The display text:
  //   NotABackup     "Niet een geldige Mendavor-backup"
  //   WrongPassword  "Onjuist backup-wachtwoord"
  //   KeyDerivation  "Key derivation mislukt: {description}"
  //   Cipher         "Decrypt/encrypt mislukt: {description}"
  //   TooShort       "Backup-bestand is te kort om geldig te zijn"
  std::string message() const;

  friend bool operator==(const BackupCryptoError&, const BackupCryptoError&) = default;

 private:
  BackupCryptoError(Kind kind, std::string description) : kind_(kind), description_(std::move(description)) {}
  Kind kind_;
  std::string description_;
};

template <class T>
using BackupCryptoResult = std::expected<T, BackupCryptoError>;

using BackupKey = std::array<std::uint8_t, 32>;

// The 32-byte key of `password` and `salt` with the given Argon2id parameters. Failure:
// KeyDerivation with, checked in this order, "memory cost is too small" (below 8 or 8 * lanes),
// "time cost is too small" (0 passes), "not enough threads" (0 lanes), "too many threads" (2^24
// lanes or more), then "memory cost is too large", "time cost is too large" or "too many lanes"
// above the opener's limits, or the derivation's own fault.
BackupCryptoResult<BackupKey> derive_backup_key(std::span<const std::uint8_t> password,
                                                std::span<const std::uint8_t, kBackupSaltSize> salt,
                                                std::uint32_t memory_kib, std::uint32_t iterations,
                                                std::uint32_t lanes);

// The sealed file of `image` (64 + n bytes), with a fresh salt and nonce. Failure: KeyDerivation, or
// Cipher (the cipher refused, or the random source failed). Accepts any password, the empty one
// included; callers write a plain backup instead of sealing with an empty password.
BackupCryptoResult<std::vector<std::uint8_t>> encrypt_backup(std::span<const std::uint8_t> image,
                                                             std::string_view password);

// The image in a sealed file. Checks in this order: shorter than 64 bytes: TooShort; no magic:
// NotABackup; the header's parameters: KeyDerivation; a tag that does not verify (wrong password,
// damaged file, altered header): WrongPassword. No partial image is ever returned.
BackupCryptoResult<std::vector<std::uint8_t>> decrypt_backup(std::span<const std::uint8_t> data,
                                                             std::string_view password);

}  // namespace mendavor::backup
