// The sign-in records of single sign-on: for every state a login sends to a provider, the PKCE
// verifier, the nonce, the redirect address and the browser's cookie digest the callback needs. The verifier never
// leaves the server, so the state is the only key a callback has.
//
// A record is usable for kSignInLifetime and taken at most once, by the browser that started it:
// `take` finds, checks and removes it under one lock, so two callbacks with the same state cannot
// both use it, and a callback from another browser leaves it for its own. The store holds at most
// kMaxSignIns records; lapsed ones are dropped on every `put`, and when it is still full the
// oldest record goes, so a flood of logins costs bounded memory. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/clock.h"

namespace mendavor::sign_in {

inline constexpr std::chrono::minutes kSignInLifetime{10};
inline constexpr std::size_t kMaxSignIns = 10000;
// Sign-in starts one client address may make per window; anyone may start one, and each may ask
// the identity provider for its documents.
inline constexpr std::size_t kMaxSignInStarts = 30;
inline constexpr std::int64_t kSignInStartWindowMinutes = 1;

struct SignInRecord {
  std::string pkce_verifier;
  std::string redirect_uri;    // normalised, as sent to the provider
  std::string browser_digest;  // of the cookie given to the browser that started the sign-in
  std::string nonce;           // sent with the authorization request; the ID token must carry it
};

class SignInStore {
 public:
  // Keeps `record` under `state` from `now` on (a state is a fresh random value: never reused).
  void put(std::string state, SignInRecord record, clock::TimePoint now);
  enum class Refusal {
    unknown,        // no such state, or it lapsed (it is gone)
    other_browser,  // `from_its_browser` refused the record's browser digest (it stays)
  };
  // The record of `state` when it is there, has not lapsed at `now` and `from_its_browser` accepts
  // its browser digest; it is gone afterwards. Whoever learns a state cannot cancel the sign-in.
  std::expected<SignInRecord, Refusal> take(std::string_view state, clock::TimePoint now,
                                            const std::function<bool(std::string_view)>& from_its_browser);
  std::size_t size() const;

 private:
  struct Entry {
    SignInRecord record;
    clock::TimePoint expires_at;
  };
  void drop_lapsed_locked(clock::TimePoint now);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> records_;  // guarded by mutex_
  std::deque<std::string> order_;                   // guarded by mutex_; states, oldest first (may name taken ones)
};

}  // namespace mendavor::sign_in
