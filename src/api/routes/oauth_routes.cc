// The routes of single sign-on under /api/v1/oauth: the providers, and the sign-in, whose steps
// are sign_in/single_sign_on.h's. The login answers with the provider's address and the cookie
// that ties the sign-in to this browser (oauth/browser_binding.h); the callback hands that cookie
// back to the sign-in and answers with the page that stores the new session.
#include "api/routes/mounts.h"

#include "api/authenticate.h"
#include "api/rate_limiter.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/oauth/browser_binding.h"
#include "api/routes/oauth/oauth_records.h"
#include "sign_in/public_address.h"
#include "sign_in/sign_in_page.h"
#include "sign_in/single_sign_on.h"
#include "users/oauth_provider_store.h"

namespace mendavor::api {
namespace {

Reply list_oauth_providers(RequestContext& ctx);
Reply save_oauth_provider(RequestContext& ctx);
Reply delete_oauth_provider(RequestContext& ctx);
Reply oidc_login(RequestContext& ctx);
Reply oidc_callback(RequestContext& ctx);

constexpr std::string_view kSettingsKey = "admin.settings";

// /providers (every method), /login... and /callback... pass the gate without credentials; the
// save and removal check `admin.settings` on a session themselves.
const Route kRoutes[] = {
    {"GET", "/providers", list_oauth_providers},
    {"POST", "/providers", save_oauth_provider, key_in_default(kSettingsKey)},
    {"DELETE", "/providers/delete", delete_oauth_provider, key_in_default(kSettingsKey)},
    {"GET", "/login", oidc_login},
    {"GET", "/callback", oidc_callback},
};

Reply list_oauth_providers(RequestContext& ctx) {
  return items_response(TRY(users::list_providers(ctx.pool())));
}

Reply save_oauth_provider(RequestContext& ctx) {
  auto body = TRY(ctx.body<oauth::SaveProviderBody>());
  // The path is public for the list: the gate did not look at the caller.
  TRY(admit_session_on_public_path(ctx.state(), ctx.request()));
  TRY(ctx.require_global_permission(kSettingsKey));
  auto slot = TRY(ctx.enter_peer_call());
  TRY(sign_in::save_provider(ctx.pool(), *TRY(ctx.master_key()), *ctx.state().oidc_discovery,
                             users::ProviderRow{
                                 .id = body.id,
                                 .name = body.name,
                                 .enabled = body.enabled,
                                 .issuer_url = body.issuer_url,
                                 .client_id = body.client_id,
                                 .client_secret = body.client_secret,
                                 .scopes = body.scopes.value_or(std::string(users::kDefaultScopes)),
                                 .auto_create_users = body.auto_create_users.value_or(false),
                                 .default_role = body.default_role.value_or(std::string(users::kDefaultRole)),
                             }));
  return object_response({{"status", "saved"}, {"id", body.id}});
}

Reply delete_oauth_provider(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdQuery<std::optional<std::string>>>());
  TRY(ctx.require_global_permission(kSettingsKey));
  const std::string id = query.id.value_or("");
  if (!TRY(users::delete_provider(ctx.pool(), id))) return fail(DomainError::not_found("OAuthProvider", id));
  return object_response({{"status", "deleted"}});
}

Reply oidc_login(RequestContext& ctx) {
  auto query = TRY(ctx.query<oauth::OidcLoginQuery>());
  // Anyone may start a sign-in, and a start may ask the provider: each address gets a few.
  TRY(count_or_refuse(*ctx.state().sign_in_limiter, client_key(ctx.request()) + ":oidc_login",
                      "error.oauth.too_many_logins"));
  auto slot = TRY(ctx.enter_peer_call());
  const sign_in::StartedSignIn started = TRY(sign_in::start_sign_in(
      ctx.pool(), *TRY(ctx.master_key()), *ctx.state().oidc_discovery, *ctx.state().oidc_sign_ins, query.provider));
  http::Response answer = http::Response::empty(307);
  answer.headers.set("location", started.authorization_url);
  answer.headers.add("set-cookie",
                     oauth::binding_cookie(started.binding_value, sign_in::public_address_is_https(ctx.pool())));
  return answer;
}

Reply oidc_callback(RequestContext& ctx) {
  auto query = TRY(ctx.query<oauth::OidcCallbackQuery>());
  auto slot = TRY(ctx.enter_peer_call());
  const sign_in::CompletedSignIn signed_in = TRY(sign_in::finish_sign_in(
      ctx.pool(), *TRY(ctx.master_key()), *ctx.state().oidc_discovery, *ctx.state().oidc_sign_ins,
      query.state.value_or(""), query.code, oauth::binding_cookie_value(ctx.request().header("cookie"))));
  http::Response answer;
  answer.status = 200;
  answer.headers.set("content-type", "text/html; charset=utf-8");
  answer.body = sign_in::sign_in_page(signed_in.session_id, signed_in.user);
  answer.headers.add("set-cookie", oauth::expired_binding_cookie(sign_in::public_address_is_https(ctx.pool())));
  return answer;
}

}  // namespace

void mount_oauth(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
