// The kept discovery documents and key sets.
#include "oidc/discovery_cache.h"

namespace mendavor::oidc {
namespace {
constexpr std::string_view kBeingAsked = "OIDC discovery error: the provider is being asked; try again shortly";
}  // namespace

DiscoveryCache::DiscoveryCache(Fetch fetch) : fetch_(std::move(fetch)) {}

DiscoveryCache::Answer DiscoveryCache::documents(std::string_view issuer_url) {
  std::string issuer(issuer_url);
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(issuer);
    if (found != entries_.end()) {
      const Entry& entry = found->second;
      if (entry.answer && entry.expires_at > clock::now()) return *entry.answer;
      if (entry.fetching) return std::unexpected(std::string(kBeingAsked));
    }
  }
  return fetch_and_keep(issuer);
}

DiscoveryCache::Answer DiscoveryCache::refresh(std::string_view issuer_url) {
  return fetch_and_keep(std::string(issuer_url));
}

DiscoveryCache::Answer DiscoveryCache::fetch_and_keep(const std::string& issuer) {
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(issuer);
    if (found == entries_.end()) {
      make_room_locked(clock::now());
      found = entries_.emplace(issuer, Entry{}).first;
    }
    if (found->second.fetching) return std::unexpected(std::string(kBeingAsked));
    found->second.fetching = true;
  }
  Answer answer = fetch_(issuer);
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[issuer];
  entry.answer = answer;
  const std::chrono::seconds lifetime = answer ? std::chrono::seconds(kDiscoveryLifetime) : kFailedDiscoveryLifetime;
  entry.expires_at = clock::now() + lifetime;
  entry.fetching = false;
  return answer;
}

void DiscoveryCache::make_room_locked(clock::TimePoint now) {
  if (entries_.size() < kMaxCachedIssuers) return;
  std::erase_if(entries_, [now](const auto& item) { return !item.second.fetching && item.second.expires_at <= now; });
  if (entries_.size() >= kMaxCachedIssuers) {
    std::erase_if(entries_, [](const auto& item) { return !item.second.fetching; });
  }
}

}  // namespace mendavor::oidc
