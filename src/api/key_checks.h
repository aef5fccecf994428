// KeyChecks: what the authentication gate keeps between requests about API keys, so that a key
// costs one Argon2 verification when it is first presented and an indexed lookup afterwards.
//
//   - The memory: the keys whose tokens verified, by the SHA-256 digest of the whole token (the
//     token itself is never kept), each for kKeyMemoryLifetime after its verification, at most
//     kMaxRememberedKeys at once (the oldest goes first). An entry only says which key row the
//     token matched and against which stored hash: the gate still reads that row on every request,
//     so a revoked key, an inactive user or a lost company takes effect at once. Only tokens that
//     verified are ever remembered.
//   - The verification slots: at most kMaxConcurrentKeyChecks Argon2 verifications run at once
//     (each takes about 20 MiB and tens of milliseconds of CPU). A verification that finds every
//     slot taken is not queued: the caller answers "busy" at once, so waiting verifications never
//     hold the handler threads that sessions and public routes need.
//
// Thread-safe. AppState carries one per process.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/clock.h"

namespace mendavor::api {

inline constexpr std::size_t kMaxConcurrentKeyChecks = 2;
inline constexpr std::chrono::minutes kKeyMemoryLifetime{10};
inline constexpr std::size_t kMaxRememberedKeys = 10000;

// Wrong API tokens one client address may present before the gate answers 429 for the rest of the
// window (tokens found in the memory never count, nor do tokens of keys that no longer admit:
// those count the same number against their own key).
inline constexpr std::size_t kMaxKeyFailures = 20;
inline constexpr std::int64_t kKeyFailureWindowMinutes = 5;

class KeyChecks {
 public:
  // The key row a token verified against.
  struct Remembered {
    std::string key_id;
    std::string key_hash;  // the PHC string it verified against
  };

  // Whether a token matches a stored PHC string (crypto::verify_password unless a test holds it).
  using Verifier = std::function<bool(std::string_view token, std::string_view phc)>;

  explicit KeyChecks(Verifier verifier = default_verifier());
  KeyChecks(const KeyChecks&) = delete;
  KeyChecks& operator=(const KeyChecks&) = delete;

  // The digest under which a token is remembered.
  static std::string token_digest(std::string_view token);

  // The remembered key of `digest`, when it was verified within the lifetime before `now`.
  std::optional<Remembered> recall(std::string_view digest, clock::TimePoint now) const;
  // Remembers a token that verified (at `now`), dropping lapsed entries and, when full, the oldest.
  void remember(std::string digest, Remembered key, clock::TimePoint now);
  // Forgets `digest` (its key row no longer admits it).
  void forget(std::string_view digest);

  // Whether `token` matches the PHC string `phc`, run in a verification slot; nullopt when every
  // slot is taken (nothing was checked).
  std::optional<bool> verify(std::string_view token, std::string_view phc);

  // The Argon2 verifications run so far, and the tokens remembered now (monitoring and tests).
  std::size_t verifications() const { return verifications_.load(); }
  std::size_t remembered() const;

 private:
  static Verifier default_verifier();

  struct Entry {
    Remembered key;
    clock::TimePoint verified_at;
  };
  void drop_lapsed_locked(clock::TimePoint now);

  const Verifier verifier_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;  // guarded by mutex_
  // guarded by mutex_; (digest, verified_at) in the order remembered; a pair whose entry was
  // dropped or remembered again since is stale and skipped.
  std::deque<std::pair<std::string, clock::TimePoint>> order_;
  std::atomic<std::size_t> slots_in_use_{0};
  std::atomic<std::size_t> verifications_{0};
};

}  // namespace mendavor::api
