// AppState: the shared application state every route handler reads. Built once at start; copies
// are cheap and share the pool, the rate limiters and the gate's memory of API keys.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "api/after_answer.h"
#include "api/client_address.h"
#include "api/key_checks.h"
#include "api/rate_limiter.h"
#include "api/request_audit.h"
#include "company_register/kvk_cache.h"
#include "integrations/context.h"
#include "oidc/discovery_cache.h"
#include "sign_in/sign_in_store.h"
#include "storage/pool.h"

namespace mendavor::api {

struct AppState {
  ledger::Books pool;
  std::shared_ptr<const integrations::IntegrationsContext> integrations{};
  std::chrono::system_clock::time_point started_at{};  // taken just before the router is built
  bool single_user = false;                            // set once at start, never changed
  // Every state built gets its own fresh limiters.
  std::shared_ptr<RateLimiter> login_limiter = RateLimiter::login();                  // 5 in 15 minutes
  std::shared_ptr<RateLimiter> login_address_limiter = RateLimiter::login_address();  // 100 in 15 minutes
  std::shared_ptr<RateLimiter> operation_limiter = RateLimiter::operation();          // 20 in 5 minutes
  // Wrong API tokens per client address (key_checks.h).
  std::shared_ptr<RateLimiter> key_failure_limiter =
      std::make_shared<RateLimiter>(kMaxKeyFailures, kKeyFailureWindowMinutes);
  // The gate's memory of verified API keys and its Argon2 slots.
  std::shared_ptr<KeyChecks> key_checks = std::make_shared<KeyChecks>();
  // MENDAVOR_TRUSTED_PROXIES, read at start; trusts no one by default.
  std::shared_ptr<const TrustedProxies> trusted_proxies = std::make_shared<const TrustedProxies>();
  // The background writer of the request audit trail; every state built gets its own, and the
  // last copy to go writes what is still queued (request_audit.h).
  std::shared_ptr<AuditWriter> audit_writer = make_audit_writer();
  // Work the handlers leave for after their answers (after_answer.h); every state built gets its
  // own, and the last copy to go runs what is still queued.
  std::shared_ptr<AfterAnswer> after_answer = make_after_answer();
  // The single sign-on records between login and callback, shared by all requests.
  std::shared_ptr<sign_in::SignInStore> oidc_sign_ins = std::make_shared<sign_in::SignInStore>();
  // The identity providers' documents, kept between sign-ins.
  std::shared_ptr<oidc::DiscoveryCache> oidc_discovery = std::make_shared<oidc::DiscoveryCache>();
  // The company register's answers, kept a day per number.
  std::shared_ptr<company_register::KvkAnswerCache> kvk_answers = std::make_shared<company_register::KvkAnswerCache>();
  // Sign-in starts per client address.
  std::shared_ptr<RateLimiter> sign_in_limiter =
      std::make_shared<RateLimiter>(sign_in::kMaxSignInStarts, sign_in::kSignInStartWindowMinutes);
  // Ends this process and starts the executable again, after the answer (the restart route). The
  // start-up installs the real one; a state built in-process (tests) has none, and a restart
  // request only answers.
  std::function<void()> restart_process{};
};

}  // namespace mendavor::api
