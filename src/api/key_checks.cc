// The gate's memory of verified API keys and its verification slots.
#include "api/key_checks.h"

#include "crypto/digest.h"
#include "crypto/password.h"

namespace mendavor::api {

KeyChecks::KeyChecks(Verifier verifier) : verifier_(std::move(verifier)) {}

KeyChecks::Verifier KeyChecks::default_verifier() {
  return [](std::string_view token, std::string_view phc) { return crypto::verify_password(token, phc); };
}

std::string KeyChecks::token_digest(std::string_view token) {
  return crypto::sha256_hex(token);
}

std::optional<KeyChecks::Remembered> KeyChecks::recall(std::string_view digest, clock::TimePoint now) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(std::string(digest));
  if (found == entries_.end() || found->second.verified_at + kKeyMemoryLifetime <= now) return std::nullopt;
  return found->second.key;
}

void KeyChecks::drop_lapsed_locked(clock::TimePoint now) {
  // Entries all live equally long, so the order of verification is the order of lapse.
  while (!order_.empty() &&
         (order_.front().second + kKeyMemoryLifetime <= now || entries_.size() >= kMaxRememberedKeys)) {
    auto found = entries_.find(order_.front().first);
    if (found != entries_.end() && found->second.verified_at == order_.front().second) entries_.erase(found);
    order_.pop_front();
  }
}

void KeyChecks::remember(std::string digest, Remembered key, clock::TimePoint now) {
  std::lock_guard lock(mutex_);
  drop_lapsed_locked(now);
  order_.emplace_back(digest, now);
  entries_.insert_or_assign(std::move(digest), Entry{std::move(key), now});
}

void KeyChecks::forget(std::string_view digest) {
  std::lock_guard lock(mutex_);
  entries_.erase(std::string(digest));
}

std::optional<bool> KeyChecks::verify(std::string_view token, std::string_view phc) {
  std::size_t taken = slots_in_use_.load();
  do {
    if (taken >= kMaxConcurrentKeyChecks) return std::nullopt;
  } while (!slots_in_use_.compare_exchange_weak(taken, taken + 1));
  struct Release {
    std::atomic<std::size_t>& slots;
    ~Release() { slots.fetch_sub(1); }
  } release{slots_in_use_};
  verifications_.fetch_add(1);
  return verifier_(token, phc);
}

std::size_t KeyChecks::remembered() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace mendavor::api
