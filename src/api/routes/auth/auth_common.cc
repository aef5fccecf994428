// Shared pieces of the login module's handlers.
#include "api/routes/auth/auth_common.h"

#include "api/authenticate.h"
#include "api/client_address.h"
#include "api/request_headers.h"
#include "core/clock.h"
#include "crypto/random.h"
#include "json/writer.h"
#include "mail/send_email.h"
#include "users/credential_store.h"
#include "users/login_store.h"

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

void write_strings(json::Writer& w, const std::vector<std::string>& items) {
  w.begin_array();
  for (const std::string& item : items) w.string(item);
  w.end_array();
}

json::Value string_array(const std::vector<std::string>& items) {
  json::Value array = json::Value::array();
  for (const std::string& item : items) array.push_back(item);
  return array;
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

Result<std::string> open_session(storage::Pool& pool, std::string_view user_id, bool verified) {
  std::string session_id = TRY(crypto::new_uuid_v4());
  TRY(users::insert_session(pool, session_id, user_id, users::session_expiry(pool), verified));
  return session_id;
}

Result<SessionUser> require_session_user(const RequestContext& ctx) {
  auto session_id = session_id_from_headers(ctx.request());
  if (!session_id) return fail(DomainError::auth_failed("error.auth.no_session"));
  auto user = TRY(users::find_live_session_user(ctx.pool(), users::session_digest(*session_id), clock::now_rfc3339()));
  if (!user) return fail(DomainError::auth_failed("error.auth.invalid_session"));
  return SessionUser{std::move(user->user_id), std::move(user->username)};
}

std::expected<void, std::string> send_account_mail(const RequestContext& ctx, std::string_view to,
                                                   std::string_view subject, std::string_view body) {
  auto key = ctx.master_key();
  if (!key) return std::unexpected(key.error().message());
  auto sent = mail::send_email(ctx.pool(), **key, to, subject, body);
  if (!sent) return std::unexpected(std::move(sent.error().detail));
  return {};
}

Result<json::Value> load_session_info(const RequestContext& ctx) {
  auto session_id = session_id_from_headers(ctx.request());
  if (!session_id) return fail(DomainError::auth_failed("error.auth.no_session"));
  auto row = TRY(users::find_session_row(ctx.pool(), users::session_digest(*session_id)));
  if (!row) return fail(DomainError::auth_failed("error.auth.invalid_session"));
  if (row->expires_at.value_or("") < clock::now_rfc3339()) {
    return fail(DomainError::auth_failed("error.auth.session_expired"));
  }
  if (row->active.value_or(0) == 0) return fail(DomainError::auth_failed("error.auth.account_deactivated"));
  if (row->verified == std::optional<std::int64_t>(0)) {  // unreadable counts as verified
    return fail(DomainError::auth_failed("error.auth.2fa_required"));
  }
  if (!row->user_id) return fail(DomainError::internal("the session's user id does not read as text"));
  const std::string& user_id = *row->user_id;
  json::Value info = json::Value::object();
  info.set("valid", true);
  info.set("user_id", user_id);
  info.set("username", row->username.value_or(""));
  info.set("display_name", row->display_name.value_or(""));
  info.set("groups", string_array(users::user_group_names(ctx.pool(), user_id)));
  info.set("locale", row->locale.value_or(std::string(users::kDefaultLocale)));
  return info;
}

http::Response login_ok_response(std::string_view session_id, const LoginAnswerUser& user) {
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("ok");
  w.key("session_id");
  w.string(session_id);
  w.key("user");
  w.begin_object();
  w.key("id");
  w.string(user.id);
  w.key("username");
  w.string(user.username);
  w.key("display_name");
  w.string(user.display_name);
  w.key("groups");
  write_strings(w, user.groups);
  w.key("companies");
  write_strings(w, user.companies);
  if (user.locale) {
    w.key("locale");
    w.string(*user.locale);
  }
  w.end_object();
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::auth
