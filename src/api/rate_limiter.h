// RateLimiter: counts attempts per text key in a sliding window of minutes, in process memory
// only (a restart forgets every count). AppState carries, among others, the login limiter (5
// attempts in 15 minutes: a user name from one client address, a second-factor session, the
// password reset per address), the login address limiter (100 failed logins in 15 minutes per
// client address, whatever the names) and the operation limiter (20 in 5 minutes) that guards
// costly handlers by scope.
//
// A key is limited while the number of its attempts later than now minus the window reaches the
// maximum. Times come from clock::now() (UTC wall clock; tests pin it).
//
// Thread-safe: one mutex per limiter, held only for the in-memory work of one call; no call takes
// both limiters' locks. Keys whose attempts have all expired are swept out of the map at most once
// a minute, on the next recording call, so the map holds only keys active within the window.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/clock.h"
#include "core/result.h"
#include "http/request.h"

namespace mendavor::api {

struct AppState;

// The bounds of the password login, counted in one sliding window. A user name gets a few tries
// from one client address: enough for typos, and a guesser's tries there stay few. The address as a
// whole gets many more, so that an office behind one NAT address, whose people mistype their own
// names, is never stopped by one colleague's lockout, while a guesser who tries many names from one
// address is still held to a slow pace. Only failed logins count, and only where they come from:
// nothing is locked for the account, so wrong passwords from elsewhere slow their sender, never
// the owner. A refusal with its wait rather than an answer that is held back: a held answer would
// keep a handler thread per guess, and a guesser on many connections would hold them all.
inline constexpr std::size_t kLoginFailuresPerName = 5;
inline constexpr std::size_t kLoginFailuresPerAddress = 100;
inline constexpr std::int64_t kLoginWindowMinutes = 15;

class RateLimiter {
 public:
  RateLimiter(std::size_t max_attempts, std::int64_t window_minutes);
  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  // Fresh limiters with the configured settings.
  static std::shared_ptr<RateLimiter> login() {
    return std::make_shared<RateLimiter>(kLoginFailuresPerName, kLoginWindowMinutes);
  }
  static std::shared_ptr<RateLimiter> login_address() {
    return std::make_shared<RateLimiter>(kLoginFailuresPerAddress, kLoginWindowMinutes);
  }
  static std::shared_ptr<RateLimiter> operation() { return std::make_shared<RateLimiter>(20, 5); }

  // True when `key` is limited. Drops the key's expired attempts (and the key, when none is
  // left); a key never recorded is not limited and is not added.
  bool check_rate_limit(std::string_view key);
  // Appends the current time to the key's attempts.
  void record_attempt(std::string_view key);
  // Forgets the key.
  void reset_rate_limit(std::string_view key);
  // Takes back the key's newest attempt: one counted in advance that turned out not to count (a
  // good password). A key without attempts is left alone.
  void release_attempt(std::string_view key);
  // check_rate_limit, and record_attempt when not limited, under one hold of the lock, so two
  // callers cannot both take the last free attempt. True when limited (nothing recorded then).
  bool check_and_record(std::string_view key);

  // How long until `key` has a free attempt again: until enough of its attempts have left the
  // window, in whole seconds rounded up (at least one second); zero when it is not limited.
  std::chrono::seconds retry_after(std::string_view key);

  // The number of keys held (monitoring and tests).
  std::size_t tracked_keys() const;

  std::size_t max_attempts() const { return max_attempts_; }
  std::int64_t window_minutes() const { return window_minutes_; }

 private:
  using TimePoint = clock::TimePoint;
  using Attempts = std::deque<TimePoint>;

  // REQUIRES: mutex_ held. Whether the key is limited at `now`, after dropping expired attempts.
  bool check_locked(std::string_view key, TimePoint now);
  void record_locked(std::string_view key, TimePoint now);
  void sweep_locked(TimePoint now);

  // Constant after construction.
  const std::size_t max_attempts_;
  const std::int64_t window_minutes_;

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Attempts> attempts_;  // guarded by mutex_; oldest attempt first
  TimePoint next_sweep_{};                              // guarded by mutex_
};

// A costly operation guarded by the operation limiter: its scope (counted separately per client)
// and the text of its refusal.
struct OperationScope {
  std::string_view scope;
  std::string_view refusal;
};

namespace scopes {
inline constexpr OperationScope kOcrExtract{"ocr_extract", "error.ocr.rate_limited"};
inline constexpr OperationScope kFullExport{"full_export", "error.export.rate_limited"};
inline constexpr OperationScope kIntegrityCheckNow{"integrity_check_now", "error.rate_limited"};
inline constexpr OperationScope kMobileCapture{"mobile_capture", "error.mobile_capture.rate_limited"};
inline constexpr OperationScope kPeppolUpload{"peppol_upload", "error.peppol.rate_limited"};
inline constexpr OperationScope kClientUpload{"client_upload", "error.client.upload_rate_limited"};
inline constexpr OperationScope kAuditExport{"audit_export", "error.export.rate_limited"};
inline constexpr OperationScope kXafImport{"xaf_import", "error.xaf.rate_limited"};
inline constexpr OperationScope kXafPeek{"xaf_peek", "error.xaf.rate_limited"};
inline constexpr OperationScope kXafExport{"xaf_export", "error.xaf.rate_limited"};
inline constexpr OperationScope kRulesExport{"rules_export", "error.export.rate_limited"};
inline constexpr OperationScope kBankParse{"bank_parse", "error.bank.rate_limited"};
inline constexpr OperationScope kKvkLookup{"kvk_lookup", "error.kvk.rate_limited"};
// A whole company's books copied, or every line a filter finds changed at once.
inline constexpr OperationScope kScenarioCreate{"scenario_create", "error.scenario.rate_limited"};
inline constexpr OperationScope kScenarioRestore{"scenario_restore", "error.backup.rate_limited"};
inline constexpr OperationScope kBulkEdit{"bulk_edit", "error.bulk_edit.rate_limited"};
}  // namespace scopes

inline constexpr std::array<OperationScope, 16> OPERATION_SCOPES = {
    scopes::kOcrExtract,   scopes::kFullExport,     scopes::kIntegrityCheckNow, scopes::kMobileCapture,
    scopes::kPeppolUpload, scopes::kClientUpload,   scopes::kAuditExport,       scopes::kXafImport,
    scopes::kXafPeek,      scopes::kXafExport,      scopes::kRulesExport,       scopes::kBankParse,
    scopes::kKvkLookup,    scopes::kScenarioCreate, scopes::kScenarioRestore,   scopes::kBulkEdit,
};

// The rate-limit identity of a request, from its Principal: "user:{user id}" for a session,
// "key:{api key id}" for an API key, "anon:{client address}" otherwise. Keyed on what the server
// verified, so a client cannot pick a fresh identity by changing a header.
std::string client_key(const http::Request& request);

// Checks and records "{client key}:{scope}" on `limiter`; true when the call is refused.
bool check_and_record_rate_limit(RateLimiter& limiter, std::string_view client_key, std::string_view scope);

// check_and_record of `key` on `limiter`; when it is limited, RateLimited with `refusal` and the
// key's retry_after.
Result<void> count_or_refuse(RateLimiter& limiter, std::string_view key, std::string_view refusal);

// The guard of a costly handler: check_and_record_rate_limit on the operation limiter with the
// request's client key; RateLimited with the scope's refusal text when limited.
Result<void> limit_operation(const AppState& state, const http::Request& request, const OperationScope& scope);

}  // namespace mendavor::api
