// The keyed attempt limiter and the operation guard.
#include "api/rate_limiter.h"

#include "api/app_state.h"
#include "api/principal.h"

namespace mendavor::api {
namespace {
constexpr auto kSweepInterval = std::chrono::minutes(1);

std::string scoped_key(std::string_view client_key, std::string_view scope) {
  std::string key;
  key.reserve(client_key.size() + 1 + scope.size());
  key.append(client_key).append(":").append(scope);
  return key;
}
}  // namespace

RateLimiter::RateLimiter(std::size_t max_attempts, std::int64_t window_minutes)
    : max_attempts_(max_attempts), window_minutes_(window_minutes) {}

bool RateLimiter::check_locked(std::string_view key, TimePoint now) {
  auto it = attempts_.find(std::string(key));
  if (it == attempts_.end()) return false;
  const TimePoint cutoff = now - std::chrono::minutes(window_minutes_);
  Attempts& times = it->second;
  while (!times.empty() && times.front() <= cutoff) times.pop_front();
  if (times.empty()) {
    attempts_.erase(it);
    return false;
  }
  return times.size() >= max_attempts_;
}

void RateLimiter::record_locked(std::string_view key, TimePoint now) {
  sweep_locked(now);
  attempts_[std::string(key)].push_back(now);
}

void RateLimiter::sweep_locked(TimePoint now) {
  if (now < next_sweep_) return;
  next_sweep_ = now + kSweepInterval;
  const TimePoint cutoff = now - std::chrono::minutes(window_minutes_);
  for (auto it = attempts_.begin(); it != attempts_.end();) {
    Attempts& times = it->second;
    while (!times.empty() && times.front() <= cutoff) times.pop_front();
    it = times.empty() ? attempts_.erase(it) : std::next(it);
  }
}

bool RateLimiter::check_rate_limit(std::string_view key) {
  std::lock_guard lock(mutex_);
  return check_locked(key, clock::now());
}

void RateLimiter::record_attempt(std::string_view key) {
  std::lock_guard lock(mutex_);
  record_locked(key, clock::now());
}

void RateLimiter::reset_rate_limit(std::string_view key) {
  std::lock_guard lock(mutex_);
  attempts_.erase(std::string(key));
}

void RateLimiter::release_attempt(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = attempts_.find(std::string(key));
  if (it == attempts_.end()) return;
  it->second.pop_back();
  if (it->second.empty()) attempts_.erase(it);
}

bool RateLimiter::check_and_record(std::string_view key) {
  std::lock_guard lock(mutex_);
  const TimePoint now = clock::now();
  if (check_locked(key, now)) return true;
  record_locked(key, now);
  return false;
}

std::chrono::seconds RateLimiter::retry_after(std::string_view key) {
  std::lock_guard lock(mutex_);
  const TimePoint now = clock::now();
  if (!check_locked(key, now)) return std::chrono::seconds{0};
  // The attempt whose leaving brings the count below the maximum.
  const Attempts& times = attempts_.find(std::string(key))->second;
  const TimePoint free_at = times[times.size() - max_attempts_] + std::chrono::minutes(window_minutes_);
  const auto wait = std::chrono::ceil<std::chrono::seconds>(free_at - now);
  return std::max(wait, std::chrono::seconds{1});
}

std::size_t RateLimiter::tracked_keys() const {
  std::lock_guard lock(mutex_);
  return attempts_.size();
}

std::string client_key(const http::Request& request) {
  const Principal& principal = principal_of(request);
  switch (principal.kind) {
    case Principal::Kind::Session: return "user:" + principal.user_id;
    case Principal::Kind::ApiKey: return "key:" + principal.api_key_id;
    case Principal::Kind::Anonymous: break;
  }
  return "anon:" + principal.address;
}

bool check_and_record_rate_limit(RateLimiter& limiter, std::string_view client_key, std::string_view scope) {
  return limiter.check_and_record(scoped_key(client_key, scope));
}

Result<void> count_or_refuse(RateLimiter& limiter, std::string_view key, std::string_view refusal) {
  if (!limiter.check_and_record(key)) return {};
  return fail(DomainError::rate_limited(std::string(refusal), limiter.retry_after(key)));
}

Result<void> limit_operation(const AppState& state, const http::Request& request, const OperationScope& scope) {
  return count_or_refuse(*state.operation_limiter, scoped_key(client_key(request), scope.scope), scope.refusal);
}

}  // namespace mendavor::api
