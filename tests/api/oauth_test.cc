// Single sign-on under /api/v1/oauth against a stub OpenID Connect provider on 127.0.0.1: keeping
// identity providers, the login redirect to this server's own callback, the browser's binding
// cookie, and the callback with its token checks, first sign-in and the page that hands the
// session to the front end.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"
#include "oidc/discovery_cache.h"
#include "support/oidc_stub_provider.h"
#include "support/stub_http_server.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::decode_form;
using mendavor::testing::form_value;
using mendavor::testing::OidcStubProvider;
using mendavor::testing::RsaTestKey;

constexpr std::string_view kPublicBase = "http://localhost";
constexpr std::string_view kCallback = "http://localhost/api/v1/oauth/callback";

class OauthTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    set_public_base(kPublicBase);
  }

  void set_public_base(std::string_view base) {
    ASSERT_TRUE(pool().execute(
        "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', 'public_base_url', ?1)", {base}));
  }

  std::string provider_body(std::string_view id, std::string_view secret, std::string_view extra = "") const {
    return fmt::format(R"({{"id":"{}","name":"Stub SSO","enabled":true,"issuer_url":"{}","client_id":"client-1",)"
                       R"("client_secret":"{}"{}}})",
                       id, provider_.issuer(), secret, extra);
  }
  http::Response save(const std::string& body) { return call_json("POST", "/api/v1/oauth/providers", {admin_}, body); }
  void save_stub(std::string_view extra = R"(,"auto_create_users":true)") {
    auto saved = save(provider_body("stub", "s3cret", extra));
    ASSERT_EQ(saved.status, 200) << saved.body;
  }

  // A login for the stub: the pieces of its redirect, and the browser's cookie ("name=value").
  struct Login {
    std::string state;
    std::string challenge;
    std::string cookie;
    std::string nonce;
  };
  Login login() {
    auto answer = call("GET", "/api/v1/oauth/login?provider=stub");
    EXPECT_EQ(answer.status, 307) << answer.body;
    std::string location(answer.headers.get("location").value_or(""));
    std::string query = location.substr(location.find('?') + 1);
    std::string cookie(answer.headers.get("set-cookie").value_or(""));
    return {form_value(query, "state").value_or(""), form_value(query, "code_challenge").value_or(""),
            cookie.substr(0, cookie.find(';')), form_value(query, "nonce").value_or("")};
  }
  // The callback with `code` and the login's state, sent from the login's browser.
  http::Response callback(std::string_view code, const Login& started) {
    return call("GET", fmt::format("/api/v1/oauth/callback?code={}&state={}", code, started.state),
                {{"cookie", started.cookie}});
  }
  // A completed login whose code the provider answers with `grant` (its challenge filled in, and
  // the login's nonce unless it names one); the callback's answer.
  http::Response sign_in(OidcStubProvider::Grant grant) {
    Login started = login();
    grant.challenge = started.challenge;
    if (!grant.nonce) grant.nonce = started.nonce;
    provider_.issue_code("code-" + std::to_string(++codes_), std::move(grant));
    return callback("code-" + std::to_string(codes_), started);
  }
  static std::string error_text(const http::Response& response) {
    const json::Value body = body_json(response);
    const json::Value* error = body.is_object() ? body.find("error") : nullptr;
    return error && error->is_string() ? error->as_string() : response.body;
  }
  // The session id that the sign-in page stores.
  static std::string page_session(const http::Response& page) {
    const std::string marker = "localStorage.setItem('sessionId','";
    std::size_t at = page.body.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    return page.body.substr(at, page.body.find('\'', at) - at);
  }
  std::vector<std::string> audit_actions() {
    std::vector<std::string> actions;
    auto rows = pool().fetch_all("SELECT action FROM audit_log WHERE action LIKE 'oauth_%' ORDER BY id");
    for (const auto& row : rows.value_or(std::vector<storage::Row>{})) actions.push_back(*row.lenient_text("action"));
    return actions;
  }

  OidcStubProvider provider_{"client-1", "s3cret", RsaTestKey::shared("provider")};
  std::pair<std::string, std::string> admin_;
  int codes_ = 0;
};

TEST_F(OauthTest, TheListIsPublicShowsEightKeysAndTheSecretIsStoredSealed) {
  auto empty = call("GET", "/api/v1/oauth/providers");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, R"({"items":[]})");

  auto saved = save(provider_body("stub", "s3cret"));
  EXPECT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.body, R"({"status":"saved","id":"stub"})");
  ASSERT_TRUE(
      pool().execute("INSERT INTO oauth_providers (id, name, enabled, issuer_url, client_id, client_secret) "
                     "VALUES ('z', 'aaa lower', 0, 'https://x.test', 'c', '')"));

  auto listed = call("GET", "/api/v1/oauth/providers");
  EXPECT_EQ(listed.status, 200);
  EXPECT_EQ(listed.body,
            fmt::format(R"({{"items":[{{"id":"stub","name":"Stub SSO","enabled":true,"issuer_url":"{}",)"
                        R"("client_id":"client-1","scopes":"openid email profile","auto_create_users":false,)"
                        R"("default_role":"Boekhouder"}},{{"id":"z","name":"aaa lower","enabled":false,)"
                        R"("issuer_url":"https://x.test","client_id":"c","scopes":"openid email profile",)"
                        R"("auto_create_users":false,"default_role":"Boekhouder"}}]}})",
                        provider_.issuer()));
  auto stored = pool().fetch_one("SELECT client_secret FROM oauth_providers WHERE id = 'stub'");
  ASSERT_TRUE(stored);
  const std::string secret = *stored->lenient_text("client_secret");
  EXPECT_EQ(secret.find("s3cret"), std::string::npos);
  EXPECT_TRUE(secret.starts_with("enc:v1:")) << secret;
}

TEST_F(OauthTest, RefusedSavesStoreNothing) {
  auto user = session_header(add_session(add_user("boekhouder", {{"default", "Boekhouder"}})));
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"no session", {}, provider_body("stub", "s3cret"), 401, "error.auth.no_session"},
      {"no admin.settings", {user}, provider_body("stub", "s3cret"), 403, "error.access_denied.admin_only"},
      {"keep for a new id", {admin_}, provider_body("new", "__KEEP__"), 400, "error.oauth.provider_needs_secret"},
  };
  // A kept secret does not follow a changed issuer: the stored one stays with the stored address.
  save_stub();
  const std::string stored_row =
      "SELECT issuer_url || ' ' || client_secret AS row FROM oauth_providers WHERE id = 'stub'";
  const auto stored = pool().fetch_one(stored_row);
  ASSERT_TRUE(stored);
  auto moved = save(R"({"id":"stub","name":"Stub SSO","enabled":true,"issuer_url":"https://elsewhere.test",)"
                    R"("client_id":"client-1","client_secret":"__KEEP__"})");
  EXPECT_EQ(moved.status, 400) << moved.body;
  EXPECT_EQ(error_text(moved), "error.oauth.provider_needs_secret");
  auto after = pool().fetch_one(stored_row);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->lenient_text("row"), stored->lenient_text("row"));
  ASSERT_TRUE(pool().execute("DELETE FROM oauth_providers"));
  const auto issuer_requests = provider_.request_count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::Request request = make_request("POST", "/api/v1/oauth/providers", {}, c.body);
    request.headers.add("content-type", "application/json");
    for (const auto& [name, value] : c.headers) request.headers.add(name, value);
    auto answer = call(std::move(request));
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(error_text(answer), c.error);
  }
  EXPECT_EQ(provider_.request_count(), issuer_requests);  // the issuer was never asked

  auto unreachable = save(R"({"id":"down","name":"Down","enabled":true,"issuer_url":"http://127.0.0.1:1",)"
                          R"("client_id":"c","client_secret":"s"})");
  EXPECT_EQ(unreachable.status, 400);
  EXPECT_EQ(error_key(unreachable), "error.validation");
  const std::string error = error_text(unreachable);
  EXPECT_TRUE(error.starts_with("OIDC discovery failed for 'http://127.0.0.1:1': ")) << error;
  EXPECT_TRUE(error.ends_with(". Check the issuer URL.")) << error;
  EXPECT_EQ(count("SELECT COUNT(*) FROM oauth_providers"), 0);
}

TEST_F(OauthTest, KeepCarriesTheStoredSecretOverAndDefaultsComeBack) {
  save_stub(R"(,"scopes":"openid","auto_create_users":true,"default_role":"Readonly")");
  auto kept = save(provider_body("stub", "__KEEP__"));
  ASSERT_EQ(kept.status, 200) << kept.body;
  auto row = pool().fetch_one("SELECT scopes, auto_create_users, default_role FROM oauth_providers WHERE id = 'stub'");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->lenient_text("scopes"), "openid email profile");
  EXPECT_EQ(row->lenient_int64("auto_create_users"), 0);
  EXPECT_EQ(row->lenient_text("default_role"), "Boekhouder");

  // The provider checks the client's credentials: a sign-in works only with the kept secret.
  ASSERT_EQ(save(provider_body("stub", "__KEEP__", R"(,"auto_create_users":true)")).status, 200);
  auto page = sign_in({.claims = provider_.base_claims()});
  EXPECT_EQ(page.status, 200) << page.body;
}

TEST_F(OauthTest, RemovalNamesTheMissingProvider) {
  auto missing = call("DELETE", "/api/v1/oauth/providers/delete?id=nope", {admin_});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(error_text(missing), "OAuthProvider 'nope' not found");

  save_stub();
  auto removed = call("DELETE", "/api/v1/oauth/providers/delete?id=stub", {admin_});
  EXPECT_EQ(removed.status, 200);
  EXPECT_EQ(removed.body, R"({"status":"deleted"})");
  EXPECT_EQ(call("DELETE", "/api/v1/oauth/providers/delete?id=stub", {admin_}).status, 404);
  EXPECT_EQ(call("DELETE", "/api/v1/oauth/providers/delete?id=stub").status, 401);  // the gate: no identity
}

TEST_F(OauthTest, LoginRefusalsAndTheRedirectAddress) {
  save_stub();
  ASSERT_TRUE(
      pool().execute("INSERT INTO oauth_providers (id, name, enabled, issuer_url, client_id, client_secret) "
                     "VALUES ('off', 'Off', 0, 'https://x.test', 'c', '')"));
  const std::size_t asked = provider_.request_count();
  struct Case {
    std::string public_base;
    std::string target;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"http://localhost", "/api/v1/oauth/login?provider=nope", 404, "OAuth provider 'nope' not found"},
      {"http://localhost", "/api/v1/oauth/login?provider=off", 404, "OAuth provider 'off' not found"},
      // Without a public address the callback path alone is not absolute, whatever the query names.
      {"", "/api/v1/oauth/login?provider=stub", 401,
       "OIDC client error: Invalid redirect URI: relative URL without a base"},
      {"", "/api/v1/oauth/login?provider=stub&redirect_uri=https://elsewhere.example/cb", 401,
       "OIDC client error: Invalid redirect URI: relative URL without a base"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    set_public_base(c.public_base);
    auto answer = call("GET", c.target);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(error_text(answer), c.error);
    EXPECT_EQ(error_key(answer), c.status == 401 ? "error.auth_failed" : "error.not_found");
    EXPECT_FALSE(answer.headers.get("set-cookie"));
  }
  EXPECT_EQ(provider_.request_count(), asked);

  // A redirect_uri in the query is ignored: the provider sends the browser back to this server.
  set_public_base(kPublicBase);
  auto redirect = call("GET", "/api/v1/oauth/login?provider=stub&redirect_uri=https://elsewhere.example/cb");
  ASSERT_EQ(redirect.status, 307) << redirect.body;
  EXPECT_TRUE(redirect.body.empty());
  const std::string location(redirect.headers.get("location").value_or(""));
  ASSERT_TRUE(location.starts_with(provider_.issuer() + "/authorize?")) << location;
  auto pairs = decode_form(location.substr(location.find('?') + 1));
  std::vector<std::string> names;
  for (const auto& [name, value] : pairs) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"response_type", "client_id", "redirect_uri", "code_challenge",
                                             "code_challenge_method", "scope", "state", "nonce"}));
  EXPECT_EQ(pairs[0].second, "code");
  EXPECT_EQ(pairs[1].second, "client-1");
  EXPECT_EQ(pairs[2].second, kCallback);
  EXPECT_EQ(pairs[3].second.size(), 43u);
  EXPECT_EQ(pairs[4].second, "S256");
  EXPECT_EQ(pairs[5].second, "openid email profile");
  EXPECT_TRUE(pairs[6].second.starts_with("stub|")) << pairs[6].second;
  EXPECT_EQ(pairs[6].second.size(), 5u + 36u);
  EXPECT_EQ(pairs[7].second.size(), 43u);  // the nonce: 32 random bytes
  // The binding cookie: 32 random bytes, for the callback only, out of reach of scripts.
  const std::string cookie(redirect.headers.get("set-cookie").value_or(""));
  EXPECT_TRUE(cookie.starts_with("mendavor_sso_binding=")) << cookie;
  EXPECT_EQ(cookie.find(';'), std::string("mendavor_sso_binding=").size() + 43u) << cookie;
  EXPECT_TRUE(cookie.ends_with("; Path=/api/v1/oauth/callback; Max-Age=600; HttpOnly; SameSite=Lax")) << cookie;

  Login second = login();
  EXPECT_NE(second.state, pairs[6].second);
  EXPECT_NE(second.challenge, pairs[3].second);
  EXPECT_NE(second.nonce, pairs[7].second);
  EXPECT_NE(second.cookie, cookie.substr(0, cookie.find(';')));

  set_public_base("HTTPS://boeken.example.nl/");
  auto configured = call("GET", "/api/v1/oauth/login?provider=stub");
  ASSERT_EQ(configured.status, 307) << configured.body;
  const std::string with_base(configured.headers.get("location").value_or(""));
  EXPECT_EQ(form_value(with_base.substr(with_base.find('?') + 1), "redirect_uri"),
            "https://boeken.example.nl/api/v1/oauth/callback");
  EXPECT_TRUE(std::string(configured.headers.get("set-cookie").value_or("")).ends_with("; SameSite=Lax; Secure"));
}

// The code and state reach the callback only from the browser that started the login: another
// browser (no cookie, or its own cookie) is refused, and the sign-in stays for its own browser.
TEST_F(OauthTest, TheCallbackWantsTheBrowserThatStartedTheLogin) {
  save_stub();
  const Login other = login();
  const std::pair<std::string_view, std::string> cookies[] = {
      {"no cookie", ""},
      {"another login's cookie", other.cookie},
      {"a made-up value", "theme=dark; mendavor_sso_binding=made-up"},
      {"an empty value", "mendavor_sso_binding="},
  };
  for (const auto& [name, cookie] : cookies) {
    SCOPED_TRACE(name);
    Login started = login();
    const std::string code = "code-" + std::to_string(++codes_);
    provider_.issue_code(code,
                         {.challenge = started.challenge, .claims = provider_.base_claims(), .nonce = started.nonce});
    const std::size_t asked = provider_.request_count();
    const std::string target = fmt::format("/api/v1/oauth/callback?code={}&state={}", code, started.state);
    auto refused = cookie.empty() ? call("GET", target) : call("GET", target, {{"cookie", cookie}});
    EXPECT_EQ(refused.status, 401) << refused.body;
    EXPECT_EQ(error_text(refused), "This sign-in was started in another browser: log in again");
    EXPECT_EQ(provider_.request_count(), asked);  // the code was never exchanged
    // Whoever learns a state cannot cancel the sign-in: its own browser completes it, once.
    auto own = call("GET", target, {{"cookie", started.cookie}});
    EXPECT_EQ(own.status, 200) << own.body;
    EXPECT_FALSE(page_session(own).empty());
    auto again = call("GET", target, {{"cookie", started.cookie}});
    EXPECT_EQ(again.status, 401);
    EXPECT_EQ(error_text(again), "Invalid OAuth provider in state");
  }

  auto page = sign_in({.claims = provider_.base_claims()});
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.headers.get("set-cookie"),
            "mendavor_sso_binding=; Path=/api/v1/oauth/callback; Max-Age=0; HttpOnly; SameSite=Lax");
}

// A login start, which anyone may make, asks the provider nothing while its documents are kept:
// the save fetched them, the starts and the callback use them until they lapse.
TEST_F(OauthTest, TheProvidersDocumentsAreKeptBetweenSignIns) {
  save_stub();
  const std::size_t asked = provider_.request_count();
  login();
  login();
  EXPECT_EQ(provider_.request_count(), asked);
  auto page = sign_in({.claims = provider_.base_claims()});
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(provider_.request_count(), asked + 1);  // the token exchange alone

  clock::set_for_testing(clock::now() + oidc::kDiscoveryLifetime + std::chrono::seconds(1));
  login();
  EXPECT_EQ(provider_.request_count(), asked + 3);  // the document and the key set once more
}

// A provider that stopped answering costs one start the fetch's short limit; the starts after it
// are answered at once from the kept failure, without asking the provider again.
TEST_F(OauthTest, AHangingProviderIsNotAskedAgainAtEachStart) {
  save_stub();
  mendavor::testing::StubHttpServer hanging(mendavor::testing::StubReply{.silent = true});
  ASSERT_TRUE(pool().execute("UPDATE oauth_providers SET issuer_url = ?1 WHERE id = 'stub'", {hanging.url()}));
  state_.oidc_discovery = std::make_shared<oidc::DiscoveryCache>(
      [](std::string_view issuer) { return oidc::discover_provider(issuer, std::chrono::milliseconds(200)); });
  build_router();

  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    auto refused = call("GET", "/api/v1/oauth/login?provider=stub");
    EXPECT_EQ(refused.status, 401);
    EXPECT_TRUE(
        error_text(refused).starts_with("OIDC client error: OIDC discovery error: cannot fetch the discovery "
                                        "document"))
        << error_text(refused);
    EXPECT_EQ(hanging.requests().size(), 1u);
  }
}

TEST_F(OauthTest, LoginStartsAreLimitedPerClientAddress) {
  save_stub();
  auto start_from = [this](std::string_view address) {
    http::Request request = make_request("GET", "/api/v1/oauth/login?provider=stub");
    request.peer_address = std::string(address);
    return call(std::move(request));
  };
  for (std::size_t i = 0; i < sign_in::kMaxSignInStarts; ++i) {
    ASSERT_EQ(start_from("198.51.100.7").status, 307) << i;
  }
  auto limited = start_from("198.51.100.7");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(error_key(limited), "error.rate_limited");
  EXPECT_EQ(error_text(limited), "error.oauth.too_many_logins");
  EXPECT_FALSE(limited.headers.get("set-cookie"));
  EXPECT_EQ(start_from("198.51.100.8").status, 307);
}

TEST_F(OauthTest, TheScopeTextIsTidiedAndStartsWithOpenid) {
  // The scopes as JSON text, and as sent.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"("openid email profile")", "openid email profile"},
      {R"("email \t  profile ")", "openid email profile"},
      {R"("")", "openid "},
      {R"("myopenidscope")", "myopenidscope"},
  };
  for (const auto& [scopes, sent] : cases) {
    SCOPED_TRACE(scopes);
    auto saved = save(provider_body("stub", "s3cret", fmt::format(R"(,"scopes":{})", scopes)));
    ASSERT_EQ(saved.status, 200) << saved.body;
    auto answer = call("GET", "/api/v1/oauth/login?provider=stub");
    const std::string location(answer.headers.get("location").value_or(""));
    EXPECT_EQ(form_value(location.substr(location.find('?') + 1), "scope"), sent);
  }
}

TEST_F(OauthTest, AFirstSignInCreatesTheUserAndOpensASession) {
  save_stub();
  json::Value claims = provider_.base_claims();
  claims.set("email", "jan@example.test");
  claims.set("preferred_username", "jan");
  Login started = login();
  provider_.issue_code("code-a", {.challenge = started.challenge, .claims = claims, .nonce = started.nonce});
  auto page = callback("code-a", started);
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.headers.get("content-type"), "text/html; charset=utf-8");
  EXPECT_TRUE(page.body.starts_with("<!DOCTYPE html><html><head><title>Logging in...</title>")) << page.body;
  const std::string session = page_session(page);
  ASSERT_EQ(session.size(), 36u) << page.body;
  EXPECT_NE(page.body.find(R"(localStorage.setItem('currentUser','{"id":")"), std::string::npos);
  EXPECT_NE(page.body.find(R"("username":"jan@example.test","display_name":"jan","groups":[],"companies":[]}');)"),
            std::string::npos)
      << page.body;

  auto me = call("GET", "/api/v1/auth/me", {session_header(session)});
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(body_json(me).find("username")->as_string(), "jan@example.test");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE id = ?1", {session}), 0);  // stored as its digest only
  EXPECT_EQ(count("SELECT COUNT(*) FROM oauth_user_links WHERE provider_id = 'stub' AND subject = 'subject-1' "
                  "AND email = 'jan@example.test'"),
            1);
  EXPECT_EQ(audit_actions(), (std::vector<std::string>{"oauth_create", "oauth_login"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'oauth_create' AND company_id = 'system' "
                  "AND details = 'Auto-created via stub: jan'"),
            1);

  // The same state again: refused before the provider is asked.
  const std::size_t asked = provider_.request_count();
  auto replay = callback("code-a", started);
  EXPECT_EQ(replay.status, 401);
  EXPECT_EQ(error_text(replay), "Invalid OAuth provider in state");
  EXPECT_EQ(provider_.request_count(), asked);

  // A later sign-in of the subject finds the same user and writes only its login.
  auto again = sign_in({.claims = claims});
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE username = 'jan@example.test'"), 1);
  EXPECT_EQ(audit_actions(), (std::vector<std::string>{"oauth_create", "oauth_login", "oauth_login"}));
}

TEST_F(OauthTest, CallbackRefusals) {
  save_stub();
  const RsaTestKey& other = RsaTestKey::shared("intruder");
  const auto now = static_cast<std::int64_t>(::time(nullptr));
  json::Value expired = provider_.base_claims();
  expired.set("exp", now - 3600);
  json::Value foreign = provider_.base_claims();
  foreign.set("aud", "another-client");
  struct Case {
    std::string name;
    OidcStubProvider::Grant grant;
    std::string error;  // a prefix when it ends in ": "
  };
  const Case cases[] = {
      {"signed by another key",
       {.raw_id_token = other.token(provider_.base_claims(), "RS256", "provider")},
       "Invalid ID token: "},
      {"expired", {.claims = expired}, "Invalid ID token: "},
      {"for another audience", {.claims = foreign}, "Invalid ID token: "},
      {"no ID token", {}, "No ID token in response"},
      {"no nonce",
       {.raw_id_token = provider_.key().token(provider_.base_claims())},
       "Invalid ID token: the token has no `nonce` claim"},
      {"the nonce of another sign-in",
       {.claims = provider_.base_claims(), .nonce = "the-nonce-of-another-sign-in"},
       "Invalid ID token: the token's `nonce` is not this sign-in's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = sign_in(c.grant);
    EXPECT_EQ(answer.status, 401) << answer.body;
    const std::string error = error_text(answer);
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(error.starts_with(c.error)) << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);  // the administrator alone
  EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 1);

  // A wrong verifier (the provider registered another challenge) fails at the exchange.
  Login started = login();
  provider_.issue_code("code-x", {.challenge = "another-challenge", .claims = provider_.base_claims()});
  auto exchange = callback("code-x", started);
  EXPECT_EQ(exchange.status, 401);
  EXPECT_TRUE(error_text(exchange).starts_with("Token exchange failed: ")) << exchange.body;

  // States never issued, and a provider switched off between login and callback.
  const std::size_t asked = provider_.request_count();
  for (std::string_view target : {"/api/v1/oauth/callback?code=c", "/api/v1/oauth/callback?code=c&state=stub|made-up",
                                  "/api/v1/oauth/callback?code=c&state="}) {
    auto answer = call("GET", target);
    EXPECT_EQ(answer.status, 401) << target;
    EXPECT_EQ(error_text(answer), "Invalid OAuth provider in state");
  }
  EXPECT_EQ(provider_.request_count(), asked);
  Login pending = login();
  ASSERT_TRUE(pool().execute("UPDATE oauth_providers SET enabled = 0 WHERE id = 'stub'"));
  auto disabled = callback("c", pending);
  EXPECT_EQ(disabled.status, 401);
  EXPECT_EQ(error_text(disabled), "Invalid OAuth provider in state");
  EXPECT_EQ(call("GET", "/api/v1/oauth/callback?state=" + pending.state).status, 400);  // no code: unreadable
}

TEST_F(OauthTest, AnUnlinkedSubjectNeedsAutoCreation) {
  save_stub(R"(,"auto_create_users":false)");
  auto answer = sign_in({.claims = provider_.base_claims("248289761001")});
  EXPECT_EQ(answer.status, 401);
  EXPECT_EQ(error_text(answer),
            "No local account linked to this SSO account (248289761001). Ask the administrator to link your account.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
}

// A new user and its link are one change: when either cannot be written, neither is, so a later
// sign-in of the subject is not blocked by an orphaned user that holds its user name.
TEST_F(OauthTest, AFailedFirstSignInLeavesNoUserBehind) {
  save_stub();
  add_user("jan@example.test");
  json::Value taken = provider_.base_claims("taken");
  taken.set("email", "jan@example.test");
  EXPECT_EQ(sign_in({.claims = taken}).status, 409);
  EXPECT_EQ(count("SELECT COUNT(*) FROM oauth_user_links"), 0);

  ASSERT_TRUE(
      pool().execute("CREATE TRIGGER refuse_links BEFORE INSERT ON oauth_user_links "
                     "BEGIN SELECT RAISE(ABORT, 'link refused'); END"));
  auto refused = sign_in({.claims = provider_.base_claims("new-subject")});
  EXPECT_EQ(refused.status, 500) << refused.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE username = 'new-subject'"), 0);
  EXPECT_TRUE(audit_actions().empty());

  ASSERT_TRUE(pool().execute("DROP TRIGGER refuse_links"));
  auto retried = sign_in({.claims = provider_.base_claims("new-subject")});
  EXPECT_EQ(retried.status, 200) << retried.body;
}

TEST_F(OauthTest, NamesWithQuotesAndScriptEndsReachTheStorageUnchanged) {
  save_stub();
  json::Value claims = provider_.base_claims("s-2");
  claims.set("name", "O'Brien \\ </script><script>alert(1)</script>");
  auto page = sign_in({.claims = claims});
  ASSERT_EQ(page.status, 200) << page.body;
  // The only script end is the page's own.
  EXPECT_EQ(page.body.find("</script>"), page.body.rfind("</script>"));
  EXPECT_NE(page.body.find(R"("display_name":"O\'Brien \\\\ \x3c/script>\x3cscript>alert(1)\x3c/script>")"),
            std::string::npos)
      << page.body;
  EXPECT_TRUE(page.body.ends_with(
      "');window.location.href='/';</script><p>Logging in... <a href=\"/\">Click here</a> if you are not "
      "redirected.</p></body></html>"));
}

}  // namespace
}  // namespace mendavor::api::testing
