// The layers around every route, seen from outside: security headers, CORS, the authentication
// gate (public paths, sessions, API keys, read-only users, the company gate), the method check,
// the prefix stripped for the handler, and the fall-through to the front end. The stored sessions
// and keys the gate reads, and the access rules it applies, are tested on users/ in tests/users/.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "support/log_capture.h"
#include "users/credential_store.h"

namespace mendavor::api::testing {
namespace {

// An expiry this far off rules out age as the cause of a refusal, so a 401 for a session that
// carries it must come from another check.
constexpr std::string_view kFuture = "2999-01-01T00:00:00+00:00";

// Matches a refusal that is nothing but a status: empty body, no content type. Some 403s in these
// tests carry JSON from a later check instead, so using this helper also states which kind of
// refusal is expected.
void expect_bare(const http::Response& response, int status) {
  EXPECT_EQ(response.status, status);
  EXPECT_EQ(response.body, "");
  EXPECT_FALSE(response.headers.contains("content-type"));
}

// A 401 of the gate: JSON naming what did not check out, and the two ways in.
void expect_unauthorized(const http::Response& response, std::string_view key) {
  // The whole body is compared as text, so field order and the empty `error_params` count too. The
  // key stands in both `error` and `error_key`: `error.auth.no_credentials` has to appear twice.
  EXPECT_EQ(response.status, 401);
  EXPECT_EQ(response.body,
            R"({"error":")" + std::string(key) + R"(","error_key":")" + std::string(key) + R"(","error_params":{}})");
  EXPECT_EQ(response.headers.get("content-type"), "application/json");
  // Both schemes share one header value, separated by a comma; a client that reads only the first
  // still learns about the bearer key.
  EXPECT_EQ(response.headers.get("www-authenticate"), R"(Bearer realm="Mendavor", X-Session-Id realm="Mendavor")");
}

// Applied below to a preflight, a 401 and a 405, so the headers are shown to be added around the
// gate and the method check rather than by a handler.
void expect_security_headers(const http::Response& response) {
  EXPECT_EQ(response.headers.get("x-content-type-options"), "nosniff");
  EXPECT_EQ(response.headers.get("x-frame-options"), "DENY");
  EXPECT_EQ(response.headers.get("x-xss-protection"), "1; mode=block");
  EXPECT_EQ(response.headers.get("referrer-policy"), "strict-origin-when-cross-origin");
  EXPECT_EQ(response.headers.get("permissions-policy"), "camera=(), microphone=(), geolocation=()");
}

using GateTest = ApiTest;

TEST_F(GateTest, APreflightIsAnsweredBeforeAuthentication) {
  // The path needs credentials and none are sent, so a 200 here is only possible if the preflight
  // is answered ahead of the gate. Browsers send preflights without credentials; a 401 would block
  // each cross-origin call that needs one.
  auto response = call("OPTIONS", "/api/v1/probe/company", {{"origin", "http://localhost:8080"}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(response.headers.get("access-control-allow-origin"), "http://localhost:8080");
  EXPECT_EQ(response.headers.get("access-control-allow-methods"), "*");
  EXPECT_EQ(response.headers.get("access-control-allow-headers"), "*");
  // The answer depends on these request headers, and a cache must not hand one origin's preflight
  // to another. The exact string also fixes their order.
  EXPECT_EQ(response.headers.get("vary"), "origin, access-control-request-method, access-control-request-headers");
  // Browsers read `*` in the method and header lists as a wildcard only for requests without
  // credentials, so the two stars above work only as long as this header stays away.
  EXPECT_FALSE(response.headers.contains("access-control-allow-credentials"));
  expect_security_headers(response);
}

TEST_F(GateTest, ARefusalCarriesTheSecurityAndCorsHeaders) {
  auto response = call("GET", "/api/v1/probe/company", {{"origin", "http://localhost:8080"}});
  expect_unauthorized(response, "error.auth.no_credentials");
  expect_security_headers(response);
  // Without this header on the 401, a browser would hide the refusal from the front end's script,
  // which could then not tell a missing login from a network error.
  EXPECT_EQ(response.headers.get("access-control-allow-origin"), "http://localhost:8080");
  // The method list belongs to preflight answers; an ordinary response names just the origin.
  EXPECT_FALSE(response.headers.contains("access-control-allow-methods"));

  // Same host, other port: that makes it a different origin, and it gets no allow header at all.
  auto other = call("GET", "/api/v1/probe/company", {{"origin", "http://localhost:3000"}});
  EXPECT_FALSE(other.headers.contains("access-control-allow-origin"));

  // The spaces around the star are trimmed when the setting is read. The router is built again
  // after the policy changes so that the next call runs under the new one, and that call gets `*`
  // although it sends no origin.
  cors_ = *CorsPolicy::from_env(" * ");
  build_router();
  EXPECT_EQ(call("GET", "/api/v1/probe/company").headers.get("access-control-allow-origin"), "*");
}

TEST_F(GateTest, PublicPathsAndUnknownPathsNeedNoCredentials) {
  auto version = call("GET", "/api/v1/settings/version");
  EXPECT_EQ(version.status, 200);
  // The body is compared whole, so a new version number in the answer has to be entered here as
  // well.
  EXPECT_EQ(version.body, R"({"current":"0.94.0"})");
  // This probe is public only because its path starts with `/api/v1/oauth/login`. The handler
  // still runs with a caller: kind `anonymous` and the peer's address.
  auto probe = call("GET", "/api/v1/oauth/login/probe/echo");
  EXPECT_EQ(probe.status, 200);
  EXPECT_EQ(body_json(probe).find("kind")->as_string(), "anonymous");
  EXPECT_EQ(body_json(probe).find("address")->as_string(), "127.0.0.1");

  // Paths no route knows go to the front end before any layer runs.
  auto unknown = call("GET", "/api/v1/no-such-module");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, "front end");
  // One of the security headers stands for the layers as a whole: had they run, it would be
  // present.
  EXPECT_FALSE(unknown.headers.contains("x-xss-protection"));
  EXPECT_EQ(call("GET", "/index.html").body, "front end");
  // Two calls reached the front end, the unknown API path and `/index.html`. The version and probe
  // calls before them did not.
  EXPECT_EQ(fallback_calls_, 2);

  struct Case {
    std::string_view path;
    bool is_public;
  };
  // Two kinds of match are pinned. `/api/v1/auth/login` has to match whole and in this case, so a
  // trailing slash or capitals make it private. `/api/v1/oauth/login` is a bare prefix with no
  // segment boundary, so `/loginx` is public just as `/login/3` is.
  const Case cases[] = {
      {"/api/v1/auth/login", true},
      {"/api/v1/auth/login/", false},
      {"/api/v1/auth/LOGIN", false},
      {"/api/v1/oauth/callback", true},
      {"/api/v1/oauth/login/3", true},
      {"/api/v1/oauth/loginx", true},
      {"/api/v1/oauth/providers/x", false},
      {"/api/v1/settings/version", true},
      {"/api/v1/integrations/psd2/callback", true},
      {"/api/v1/auth/me", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_public_api_path(c.path), c.is_public) << c.path;
}

// The client holds the id while the table holds a digest of it, so the gate digests the header's
// text before the lookup. The refusals at the end show that neither kind of stored value works as
// a credential.
TEST_F(GateTest, ASessionIsFoundByTheDigestOfItsId) {
  std::string user = add_user("ann", {{"default", "Boekhouder"}});
  std::string session = add_session(user);
  auto response = call("GET", "/api/v1/probe/items/7", {session_header(session)});
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(body_json(response).find("user")->as_string(), user);
  EXPECT_EQ(body_json(response).find("kind")->as_string(), "session");

  // A row whose id is the presented text itself (a stolen copy of the table) opens nothing.
  ASSERT_TRUE(
      pool().execute("INSERT INTO sessions (id, user_id, expires_at) VALUES ('plain-id', ?1, ?2)", {user, kFuture}));
  expect_unauthorized(call("GET", "/api/v1/probe/items/7", {session_header("plain-id")}), "error.auth.invalid_session");
  // Here the stored value itself is presented. It is digested once more on the way in, and the
  // digest of a digest matches no row.
  expect_unauthorized(call("GET", "/api/v1/probe/items/7", {session_header(users::session_digest(session))}),
                      "error.auth.invalid_session");
}

TEST_F(GateTest, SessionsThatDoNotCheckOut) {
  // The clock stands still at 09:00:00, so the cases one second either side of it give the same
  // result however slowly the test runs.
  clock::set_for_testing(*clock::parse_rfc3339("2026-03-01T09:00:00+00:00"));
  std::string user = add_user("bob", {{"default", "Boekhouder"}});
  // The last argument makes the user inactive. The session added for this user is otherwise valid,
  // so its refusal comes from the account alone.
  std::string inactive = add_user("cid", {{"default", "Boekhouder"}}, {}, false);
  struct Case {
    std::string name;
    std::pair<std::string, std::string> header;
    int status;
    std::string_view key;  // of a 401
  };
  // Expiry is strict: a session ending at 09:00:00 still works at 09:00:00, and one that ended at
  // 08:59:59 does not. A header with bytes outside ASCII counts as not sent, hence
  // `no_credentials` and not `invalid_session`. The same goes for a scheme written `bearer`, which
  // is not recognised.
  const Case cases[] = {
      {"valid", session_header(add_session(user)), 200, ""},
      {"expires this instant", session_header(add_session(user, "2026-03-01T09:00:00+00:00")), 200, ""},
      {"expired a second ago", session_header(add_session(user, "2026-03-01T08:59:59+00:00")), 401,
       "error.auth.session_expired"},
      {"ends in a second", session_header(add_session(user, "2026-03-01T09:00:01+00:00")), 200, ""},
      {"second factor pending", session_header(add_session(user, std::string(kFuture), false)), 401,
       "error.auth.2fa_required"},
      {"inactive user", session_header(add_session(inactive)), 401, "error.auth.account_deactivated"},
      {"unknown id", session_header("no-such-session"), 401, "error.auth.invalid_session"},
      {"unreadable header", {"x-session-id", "caf\xc3\xa9"}, 401, "error.auth.no_credentials"},
      // A bearer token is judged as an API key and only as one.
      {"session id as bearer", bearer(add_session(user)), 401, "error.auth.invalid_api_key"},
      {"lower-case bearer", {"authorization", "bearer x"}, 401, "error.auth.no_credentials"},
  };
  // Each case names its own key because the front end has to tell them apart: an expired session,
  // a missing second factor and a deactivated account call for different steps by the user.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = call("GET", "/api/v1/probe/items/1", {c.header});
    if (c.status == 401) {
      expect_unauthorized(response, c.key);
    } else {
      EXPECT_EQ(response.status, c.status);
    }
  }
  // With a lower-case scheme the session header decides.
  std::string session = add_session(user);
  EXPECT_EQ(call("GET", "/api/v1/probe/items/1", {{"authorization", "bearer x"}, session_header(session)}).status, 200);
  // With the scheme written `Bearer` the token decides alone. The valid session beside it is not
  // tried as a second chance.
  EXPECT_EQ(call("GET", "/api/v1/probe/items/1", {bearer(session), session_header(session)}).status, 401);
}

TEST_F(GateTest, ApiKeysAreVerifiedAndGetTheirPrefix) {
  std::string user = add_user("svc", {{"acme", "Api"}}, {"acme"});
  // The key row starts without its prefix, as the argument says. The first successful call has to
  // find it all the same and fill the column in.
  std::string token = add_api_key(user, "acme", /*store_prefix=*/false);
  auto response = call("GET", "/api/v1/probe/items/1?company_id=acme", {bearer(token)});
  ASSERT_EQ(response.status, 200);
  EXPECT_EQ(body_json(response).find("kind")->as_string(), "api_key");
  EXPECT_EQ(body_json(response).find("user")->as_string(), user);
  auto prefix = pool().fetch_optional("SELECT key_prefix FROM api_keys WHERE user_id = ?1", {user});
  // The prefix is the token's first eight characters, stored as plain text.
  EXPECT_EQ((*prefix)->lenient_text("key_prefix"), token.substr(0, 8));
  // The row now has its prefix, so this second call checks that the key is still found after the
  // update.
  EXPECT_EQ(call("GET", "/api/v1/probe/items/1?company_id=acme", {bearer(token)}).status, 200);

  // The longer token has the same first eight characters as the real one, so a matching prefix is
  // not enough: the whole token is verified.
  expect_unauthorized(call("GET", "/api/v1/probe/items/1", {bearer(token + "x")}), "error.auth.invalid_api_key");
  // An empty token after the scheme is a wrong key, not an absent one, which is why the answer is
  // `invalid_api_key` and not `no_credentials`.
  expect_unauthorized(call("GET", "/api/v1/probe/items/1", {bearer("")}), "error.auth.invalid_api_key");
  std::string revoked = add_api_key(user, "acme", true, /*active=*/false);
  expect_unauthorized(call("GET", "/api/v1/probe/items/1?company_id=acme", {bearer(revoked)}),
                      "error.auth.api_key_inactive");
  // The key row is untouched; only its user is switched off. The token that worked a few lines
  // above is refused at once, with the same answer as a revoked key, so the user's state is read
  // on each call and not just when the key is made.
  ASSERT_TRUE(pool().execute("UPDATE users SET active = 0 WHERE id = ?1", {user}));
  expect_unauthorized(call("GET", "/api/v1/probe/items/1?company_id=acme", {bearer(token)}),
                      "error.auth.api_key_inactive");
}

TEST_F(GateTest, ABoundKeyServesOnlyItsCompany) {
  std::string user = add_user("shop", {{"acme", "Api"}}, {"acme"});
  std::string token = add_api_key(user, "acme");
  EXPECT_EQ(call("GET", "/api/v1/probe/items/1?company_id=acme", {bearer(token)}).status, 200);
  // A request that names no company passes with a bound key, yet asking for `default` by name is
  // refused below. For a key, naming none therefore does not mean `default`, as it does for a
  // session.
  EXPECT_EQ(call("GET", "/api/v1/probe/items/1", {bearer(token)}).status, 200);  // names none
  expect_bare(call("GET", "/api/v1/probe/items/1?company_id=beta", {bearer(token)}), 403);
  expect_bare(call("GET", "/api/v1/probe/items/1?company_id=default", {bearer(token)}), 403);
  // The key reaches acme only while its user does.
  ASSERT_TRUE(pool().execute("DELETE FROM user_companies WHERE user_id = ?1", {user}));
  // Without a row the user counts as listed for no company and reaches `default` only. The key's
  // binding to acme grants nothing by itself, so the call that names none fails too.
  expect_bare(call("GET", "/api/v1/probe/items/1?company_id=acme", {bearer(token)}), 403);
  expect_bare(call("GET", "/api/v1/probe/items/1", {bearer(token)}), 403);
}

TEST_F(GateTest, ReadOnlyUsersMayNotChangeAnything) {
  // The user holds a read-only group in `default` and another group in acme. The writes below act
  // on `default`, so the acme group plays no part in them.
  std::string reader = add_user("rita", {{"default", "Readonly"}, {"acme", "Klant"}});
  std::string session = add_session(reader);
  for (std::string_view method : {"POST", "PUT", "DELETE"}) {
    SCOPED_TRACE(method);
    // Naming no company, the write acts on `default`, where the handler's check refuses it.
    auto refused = call(method, "/api/v1/probe/company", {session_header(session)});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(body_json(refused).find("error")->as_string(), "error.access_denied.read_only");
    // Once the query names the company, the refusal is the bare 403 instead of JSON. Both forms
    // are checked because a client may meet either.
    expect_bare(call(method, "/api/v1/probe/company?company_id=default", {session_header(session)}), 403);
    // Under /api/v1/auth/ a read-only session may still log out and change its password.
    EXPECT_EQ(call(method, "/api/v1/auth/probe/company", {session_header(session)}).status, 200);
  }
  EXPECT_EQ(call("GET", "/api/v1/probe/company", {session_header(session)}).status, 200);
  EXPECT_EQ(call("PATCH", "/api/v1/probe/company", {session_header(session)}).status, 200);

  // This key is bound to no company. The exception for `/api/v1/auth/` is made for sessions: the
  // POST that just succeeded with the session is refused with the key, while reading stays open to
  // it.
  std::string token = add_api_key(reader, "");
  expect_bare(call("POST", "/api/v1/auth/probe/company", {bearer(token)}), 403);
  EXPECT_EQ(call("GET", "/api/v1/auth/probe/company", {bearer(token)}).status, 200);

  // The rule is decided in the company acted on: a group that writes lifts it in its own company
  // only, and the body's company is judged as the query's.
  auto clerk = session_header(
      add_session(add_user("carl", {{"default", "Readonly"}, {"beta", "Boekhouder"}}, {"default", "beta"})));
  // The same session is refused in `default` and accepted in beta, so the verdict hangs on the
  // company and not on the user.
  EXPECT_EQ(call("POST", "/api/v1/probe/company", {clerk}).status, 403);
  EXPECT_EQ(call("POST", "/api/v1/probe/company?company_id=beta", {clerk}).status, 200);
  EXPECT_EQ(call_json("POST", "/api/v1/probe/company", {clerk}, R"({"company_id":"beta"})").status, 200);
  // This user is listed for both companies, so the 403 is not about reach. The query's beta
  // passes, then the body moves the write to `default`, where the user only reads. `error_key`
  // holds the general key and `error` the precise reason.
  auto into_default =
      call_json("POST", "/api/v1/probe/company?company_id=beta", {clerk}, R"({"company_id":"default"})");
  EXPECT_EQ(into_default.status, 403);
  EXPECT_EQ(error_key(into_default), "error.access_denied");
  EXPECT_EQ(body_json(into_default).find("error")->as_string(), "error.access_denied.read_only");
  // Two groups in one company: the one that writes wins over `Readonly`, whatever the order they
  // were given in the list.
  auto both = add_user("bo", {{"default", "Readonly"}, {"default", "Boekhouder"}});
  EXPECT_EQ(call("POST", "/api/v1/probe/company", {session_header(add_session(both))}).status, 200);
}

TEST_F(GateTest, TheCompanyGate) {
  std::string listed = add_user("lisa", {{"acme", "Boekhouder"}, {"beta", "Boekhouder"}}, {"acme", "beta"});
  std::string unlisted = add_user("uma", {{"default", "Boekhouder"}});
  // An `Admin` group in `default` makes an installation administrator. This user is listed for
  // `default` alone and still reaches beta, unlike the `Admin` of acme below.
  std::string root = add_user("root", {{"default", "Admin"}}, {"default"});
  std::string acme_admin = add_user("ada", {{"acme", "Admin"}}, {"acme"});
  struct Case {
    std::string user;
    std::string_view target;
    int status;
  };
  // The query `company_id=system` is refused under `probe/` but passes under `companies/` and
  // `auth/` for the same user, so those two prefixes lie outside the company gate.
  const Case cases[] = {
      {listed, "/api/v1/probe/items/1?company_id=beta", 200},
      {listed, "/api/v1/probe/items/1?company_id=system", 403},
      {listed, "/api/v1/probe/items/1", 403},  // names none: asks for `default`
      {listed, "/api/v1/companies/probe/items/1?company_id=system", 200},
      {listed, "/api/v1/auth/probe/items/1?company_id=system", 200},
      {unlisted, "/api/v1/probe/items/1", 200},
      {unlisted, "/api/v1/probe/items/1?company_id=acme", 403},  // listed for none: `default` only
      {root, "/api/v1/probe/items/1?company_id=beta", 200},
      {acme_admin, "/api/v1/probe/items/1?company_id=acme", 200},
      {acme_admin, "/api/v1/probe/items/1?company_id=beta", 403},  // Admin of acme is no installation admin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + " " + std::string(c.target));
    EXPECT_EQ(call("GET", c.target, {session_header(add_session(c.user))}).status, c.status);
  }
}

// A write acts on the company its body names when its query names none: a member of one company
// writes there by body alone, and never into another by body, by query or by both.
TEST_F(GateTest, AWriteIsJudgedOnTheCompanyItActsOn) {
  auto clerk = session_header(add_session(add_user("bea", {{"acme", "Boekhouder"}}, {"acme"})));
  struct Case {
    std::string_view query;
    std::string_view body;
    int status;
  };
  // Query and body must both be within reach. With `?company_id=acme` and a body naming beta, the
  // query passes and the body is refused. The other way round the query is refused, although the
  // write itself would land in acme.
  const Case cases[] = {
      {"", R"({"company_id":"acme"})", 200},
      {"?company_id=acme", R"({"company_id":"acme"})", 200},
      {"", R"({"company_id":"beta"})", 403},
      {"?company_id=acme", R"({"company_id":"beta"})", 403},
      {"?company_id=beta", R"({"company_id":"acme"})", 403},
      {"?company_id=beta", R"({"company_id":"beta"})", 403},
      {"", "{}", 403},  // names none: acts on `default`
  };
  for (const Case& c : cases) {
    for (std::string_view method : {"POST", "PUT", "DELETE"}) {
      SCOPED_TRACE(std::string(method) + " " + std::string(c.query) + " " + std::string(c.body));
      auto response = call_json(method, "/api/v1/probe/company" + std::string(c.query), {clerk}, std::string(c.body));
      EXPECT_EQ(response.status, c.status);
      // The status alone would not show where the write went. Each accepted case names acme
      // somewhere, so the handler has to report acme.
      if (c.status == 200) EXPECT_EQ(body_json(response).find("company")->as_string(), "acme");
    }
  }
}

TEST_F(GateTest, TheMethodIsCheckedAfterAuthentication) {
  // The route exists but takes only POST. An anonymous GET gets 401 and not 405, so the methods of
  // a route are told to authenticated callers only.
  expect_unauthorized(call("GET", "/api/v1/probe/only-post"), "error.auth.no_credentials");
  std::string user = add_user("max", {{"default", "Boekhouder"}});
  auto response = call("GET", "/api/v1/probe/only-post", {session_header(add_session(user))});
  EXPECT_EQ(response.status, 405);
  EXPECT_EQ(response.headers.get("allow"), "POST");
  expect_security_headers(response);
}

TEST_F(GateTest, TheTransportAsksTheRouteForItsBodyLimit) {
  // The limit is asked for with a request that is never dispatched, as the transport needs it
  // before it has read the body.
  auto upload = router_->body_limit(make_request("POST", "/api/v1/probe/upload"));
  // That is 52,428,800 bytes. With `deliver` the route gets a say when the limit is passed, where
  // the default is `reject`.
  EXPECT_EQ(upload.max_bytes, 50u * 1024 * 1024);
  EXPECT_EQ(upload.exceeded, http::BodyLimit::Exceeded::deliver);
  // Three ways to miss the upload route: its path with another method, another route, and a path
  // no route knows. Each falls back to 2,097,152 bytes, so the limit hangs on method and path
  // together.
  for (auto [method, target] : {std::pair{"GET", "/api/v1/probe/upload"}, std::pair{"POST", "/api/v1/probe/company"},
                                std::pair{"POST", "/elsewhere"}}) {
    auto limit = router_->body_limit(make_request(method, target));
    EXPECT_EQ(limit.max_bytes, 2u * 1024 * 1024) << method << " " << target;
    EXPECT_EQ(limit.exceeded, http::BodyLimit::Exceeded::reject);
  }
}

TEST_F(GateTest, TheHandlerSeesThePathBelowItsPrefix) {
  std::string session = add_session(add_user("pat", {{"default", "Boekhouder"}}));
  // The prefix `/api/v1/probe` is cut off and the rest stays percent-encoded, while the captured
  // `id` arrives decoded: `a%20b` in the path, `a b` in the capture.
  auto echo = body_json(call("GET", "/api/v1/probe/items/a%20b", {session_header(session)}));
  EXPECT_EQ(echo.find("path")->as_string(), "/items/a%20b");
  EXPECT_EQ(echo.find("id")->as_string(), "a b");
  // `special` would fit the capturing route as well; the literal one wins.
  auto special = body_json(call("GET", "/api/v1/probe/items/special", {session_header(session)}));
  EXPECT_EQ(special.find("id"), nullptr);  // the literal route, which has no capture
}

TEST_F(GateTest, DatabaseFailuresAndHandlerExceptionsAnswer500AndExhaustedMemory503) {
  std::string session = add_session(add_user("eve", {{"default", "Boekhouder"}}));
  {
    // The capture lives in its own block, so it holds the log lines of this one call.
    mendavor::testing::LogCapture log;
    auto thrown = call("GET", "/api/v1/probe/throw", {session_header(session)});
    EXPECT_EQ(thrown.status, 500);
    // The client gets a general key. The exception's own text is looked for in the log, where a
    // maintainer needs it.
    EXPECT_EQ(body_json(thrown).find("error_key")->as_string(), "error.internal");
    EXPECT_TRUE(log.contains(log::Level::error, "Internal error: probe exploded"));
    EXPECT_TRUE(log.contains(log::Level::error, "response failed status=500"));
  }
  // Memory that runs out in a handler is an answer the client can act on, never a reset.
  auto starved = call("GET", "/api/v1/probe/out-of-memory", {session_header(session)});
  EXPECT_EQ(starved.status, 503);
  EXPECT_EQ(body_json(starved).find("error_key")->as_string(), "error.storage.out_of_memory");
  EXPECT_EQ(starved.headers.get("retry-after"), "5");
  // The tables are dropped last because no later call in this test could authenticate. A lookup
  // that fails is a 500 and not a 401: a caller whose session is valid must not be told that it is
  // not.
  ASSERT_TRUE(pool().execute("DROP TABLE sessions"));
  expect_bare(call("GET", "/api/v1/probe/items/1", {session_header(session)}), 500);
  ASSERT_TRUE(pool().execute("DROP TABLE api_keys"));
  // Even a made-up token gives 500 here, since the gate cannot know that it is wrong.
  expect_bare(call("GET", "/api/v1/probe/items/1", {bearer("anything")}), 500);
}

TEST_F(GateTest, ThePermissionCatalogue) {
  // `Klant` is a small group without administration rights, so reading the catalogue takes a login
  // and nothing more.
  std::string session = add_session(add_user("kim", {{"default", "Klant"}}));
  auto response = call("GET", "/api/v1/groups/permissions", {session_header(session)});
  ASSERT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.get("content-type"), "application/json");
  // `auto` takes a copy of the array. The parsed body is a temporary that ends with this
  // statement, and a reference into it would dangle.
  auto items = body_json(response).find("items")->as_array();
  ASSERT_EQ(items.size(), 27u);
  EXPECT_EQ(json::to_string(items[0]),
            R"({"key":"booking.create","namespace":"booking","description":"Nieuwe boekingen maken"})");
  // The namespace is not always the part before the dot: `approval.manage_rules` belongs to
  // `workflow`. The fixed positions also pin the catalogue's order, so a key added in the middle
  // shifts these checks.
  EXPECT_EQ(items[17].find("key")->as_string(), "approval.manage_rules");
  EXPECT_EQ(items[17].find("namespace")->as_string(), "workflow");
  EXPECT_EQ(items[26].find("description")->as_string(), "Boekingen als privé markeren");
  expect_unauthorized(call("GET", "/api/v1/groups/permissions"), "error.auth.no_credentials");
  EXPECT_EQ(call("POST", "/api/v1/groups/permissions", {session_header(session)}).status, 405);
}

}  // namespace
}  // namespace mendavor::api::testing
