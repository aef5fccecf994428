// The sign-in records of single sign-on: for every state a login sends to a provider, the PKCE
// verifier, the redirect address and the browser's cookie digest the callback needs. The verifier never leaves the
// server, so the state is the only key a callback has.
//
// A record is usable for kSignInLifetime and taken at most once: `take` finds and removes it under
// one lock, so two callbacks with the same state cannot both use it. The store holds at most
// kMaxSignIns records; lapsed ones are dropped on every `put`, and when it is still full the
// oldest record goes, so a flood of logins costs bounded memory. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/clock.h"

namespace mendavor::accounts {

inline constexpr std::chrono::minutes kSignInLifetime{10};
inline constexpr std::size_t kMaxSignIns = 10000;

struct SignInRecord {
  std::string pkce_verifier;
  std::string redirect_uri;    // normalised, as sent to the provider
  std::string browser_digest;  // of the cookie given to the browser that started the sign-in
};

class SignInStore {
 public:
  // Keeps `record` under `state` from `now` on (a state is a fresh random value: never reused).
  void put(std::string state, SignInRecord record, clock::TimePoint now);
  // The record of `state` when it is there and has not lapsed at `now`; it is gone afterwards.
  std::optional<SignInRecord> take(std::string_view state, clock::TimePoint now);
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

}  // namespace mendavor::accounts
