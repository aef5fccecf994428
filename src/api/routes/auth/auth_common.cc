// Shared pieces of the login module's handlers.
#include "api/routes/auth/auth_common.h"

#include "api/client_address.h"
#include "api/request_headers.h"

namespace mendavor::api::auth {
namespace {

// The headers by which proxies and CDNs name the client they pass a request on for.
constexpr std::string_view kForwardingHeaders[] = {
    "x-forwarded-for",  "forwarded",           "x-real-ip", "x-client-ip",      "true-client-ip",
    "cf-connecting-ip", "x-cluster-client-ip", "client-ip", "x-originating-ip", "fastly-client-ip",
};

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
  for (std::string_view header : kForwardingHeaders) {
    if (request.header(header)) return false;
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

Result<accounts::SessionUser> require_session_user(const RequestContext& ctx) {
  return accounts::live_session_user(ctx.pool(), session_id_from_headers(ctx.request()));
}

}  // namespace mendavor::api::auth
