// Shared pieces of the login module's handlers.
#include "api/routes/auth/auth_common.h"

#include <algorithm>

#include "api/client_address.h"
#include "api/request_headers.h"
#include "core/text_case.h"

namespace mendavor::api::auth {
namespace {

// How proxies, load balancers and CDNs name the headers by which they pass a request on: every
// header whose name starts so, in any case, and `via`. A family rather than a list of names, since
// each product spells its own ("x-forwarded-host", "x-envoy-external-address", "x-proxyuser-ip").
constexpr std::string_view kProxyHeaderPrefixes[] = {
    "x-forwarded", "forwarded", "x-real",      "x-client",      "x-originating", "x-cluster-client",
    "x-proxyuser", "x-envoy",   "true-client", "cf-connecting", "fastly-client", "client-ip",
};
constexpr std::string_view kProxyHeaderNames[] = {"via"};

bool is_proxy_header(std::string_view name) {
  const std::string lower = ascii_lower(name);
  return std::ranges::any_of(kProxyHeaderPrefixes,
                             [&](std::string_view prefix) { return lower.starts_with(prefix); }) ||
         std::ranges::find(kProxyHeaderNames, lower) != std::end(kProxyHeaderNames);
}

const TrustedProxies& loopback_ranges() {
  static const TrustedProxies kLoopback = *TrustedProxies::parse("127.0.0.0/8, ::1");
  return kLoopback;
}

}  // namespace

std::string client_address(const RequestContext& ctx) {
  const std::string& address = ctx.principal().address;
  return address.empty() ? std::string("unknown") : address;
}

bool is_local_caller(const http::Request& request, const TrustedProxies& proxies) {
  for (const http::Headers::Field& field : request.headers) {
    if (is_proxy_header(field.name)) return false;
  }
  const std::string& peer = request.peer_address;
  return !peer.empty() && loopback_ranges().contains(peer) && !proxies.contains(peer);
}

Result<void> require_local_caller(const RequestContext& ctx) {
  if (!is_local_caller(ctx.request(), *ctx.state().trusted_proxies)) {
    return fail(DomainError::access_denied("error.auth.local_only"));
  }
  return {};
}

Result<sign_in::SessionUser> require_session_user(const RequestContext& ctx) {
  return sign_in::live_session_user(ctx.pool(), session_id_from_headers(ctx.request()));
}

}  // namespace mendavor::api::auth
