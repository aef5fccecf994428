// What the login module's handlers share: who is calling from where, and the session the request
// names.
#pragma once

#include <string>
#include <string_view>

#include "api/client_address.h"
#include "api/request_context.h"
#include "core/result.h"
#include "http/request.h"
#include "sign_in/session.h"

namespace mendavor::api::auth {

inline constexpr std::string_view kLogTarget = "mendavor_api::routes::auth";

// The client's address for limiter keys and audit details: the address the gate vouched for
// (the socket peer, or what a trusted proxy forwarded), never a header the client wrote itself.
// "unknown" when there is none (a request built without the gate).
std::string client_address(const RequestContext& ctx);

// True for a local caller: a loopback peer that is not a configured trusted proxy, whose request
// carries no proxy header: none whose name (in any case) starts with `x-forwarded`, `forwarded`,
// `x-real`, `x-client`, `x-originating`, `x-cluster-client`, `x-proxyuser`, `x-envoy`,
// `true-client`, `cf-connecting`, `fastly-client` or `client-ip`, and no `via`. A reverse proxy on
// the same machine connects from loopback too, and what it passes on is not local whatever it
// forwards, or whether it forwards at all.
bool is_local_caller(const http::Request& request, const TrustedProxies& proxies);

// AccessDenied "error.auth.local_only" unless is_local_caller: the routes that create power
// without credentials (first-run set-up, single-user auto-login) answer local callers only.
Result<void> require_local_caller(const RequestContext& ctx);

// The user of the session the headers name (session_id_from_headers), for the second-factor and
// own-account routes: sign_in::live_session_user.
Result<sign_in::SessionUser> require_session_user(const RequestContext& ctx);

}  // namespace mendavor::api::auth
