// DiscoveryCache: the providers' discovery documents and key sets, kept between sign-ins so that a
// login start, which anyone may make, costs no outbound request while the provider's documents are
// known, and a provider that stops answering cannot hold the handler threads.
//
//   - A fetch that succeeded serves every request for its issuer for kDiscoveryLifetime.
//   - A fetch that failed is answered again (without asking) for kFailedDiscoveryLifetime.
//   - One fetch per issuer runs at a time; a request that finds one running does not wait for it
//     but fails at once with "OIDC discovery error: the provider is being asked; try again shortly".
//   - At most kMaxCachedIssuers issuers are kept; when full, lapsed ones go, then all.
//
// Thread-safe; the lock is never held during a fetch. Times come from clock::now().
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/clock.h"
#include "oidc/oidc_client.h"

namespace mendavor::oidc {

inline constexpr std::chrono::minutes kDiscoveryLifetime{10};
inline constexpr std::chrono::seconds kFailedDiscoveryLifetime{30};
inline constexpr std::size_t kMaxCachedIssuers = 256;

class DiscoveryCache {
 public:
  using Answer = std::expected<ProviderDocuments, std::string>;
  using Fetch = std::function<Answer(std::string_view issuer_url)>;

  // `fetch` asks the provider (discover_provider with kDiscoveryTimeLimit by default).
  explicit DiscoveryCache(Fetch fetch = [](std::string_view issuer) { return discover_provider(issuer); });
  DiscoveryCache(const DiscoveryCache&) = delete;
  DiscoveryCache& operator=(const DiscoveryCache&) = delete;

  // The documents of `issuer_url`, kept or fetched (see above).
  Answer documents(std::string_view issuer_url);
  // Fetches afresh (unless a fetch is running) and keeps the answer: a provider being saved must
  // answer now, and what it answers serves the sign-ins that follow.
  Answer refresh(std::string_view issuer_url);

 private:
  struct Entry {
    std::optional<Answer> answer;
    clock::TimePoint expires_at{};
    bool fetching = false;
  };
  Answer fetch_and_keep(const std::string& issuer);
  void make_room_locked(clock::TimePoint now);

  const Fetch fetch_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;  // guarded by mutex_; by issuer address as saved
};

}  // namespace mendavor::oidc
