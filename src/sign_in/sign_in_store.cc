// The in-memory store of sign-in records.
#include "sign_in/sign_in_store.h"

namespace mendavor::sign_in {

void SignInStore::drop_lapsed_locked(clock::TimePoint now) {
  // Records all live equally long, so the order of issue is the order of lapse.
  while (!order_.empty()) {
    auto found = records_.find(order_.front());
    if (found != records_.end() && found->second.expires_at > now) break;
    if (found != records_.end()) records_.erase(found);
    order_.pop_front();
  }
}

void SignInStore::put(std::string state, SignInRecord record, clock::TimePoint now) {
  std::lock_guard lock(mutex_);
  drop_lapsed_locked(now);
  while (records_.size() >= kMaxSignIns && !order_.empty()) {
    records_.erase(order_.front());
    order_.pop_front();
  }
  // Taken records leave their state behind in order_; keep that list from growing without bound.
  if (order_.size() > 2 * kMaxSignIns) {
    std::erase_if(order_, [this](const std::string& s) { return !records_.contains(s); });
  }
  order_.push_back(state);
  records_.insert_or_assign(std::move(state), Entry{std::move(record), now + kSignInLifetime});
}

std::expected<SignInRecord, SignInStore::Refusal> SignInStore::take(
    std::string_view state, clock::TimePoint now, const std::function<bool(std::string_view)>& from_its_browser) {
  std::lock_guard lock(mutex_);
  auto found = records_.find(std::string(state));
  if (found == records_.end()) return std::unexpected(Refusal::unknown);
  if (found->second.expires_at <= now) {
    records_.erase(found);
    return std::unexpected(Refusal::unknown);
  }
  if (!from_its_browser(found->second.record.browser_digest)) return std::unexpected(Refusal::other_browser);
  SignInRecord record = std::move(found->second.record);
  records_.erase(found);
  return record;
}

std::size_t SignInStore::size() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

}  // namespace mendavor::sign_in
