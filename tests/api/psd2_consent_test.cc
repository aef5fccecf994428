// The PSD2 consent routes: POST /api/v1/integrations/psd2/start-consent (Tink link, Yapily
// authorisation request, refusals) and the public GET /psd2/callback with its outcomes, then a
// sync over the activated consent. Tink and Yapily are a stub on loopback.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <regex>

#include "core/log.h"
#include "crypto/base64.h"
#include "integrations/context.h"
#include "integrations/credentials_cipher.h"
#include "integrations/registry.h"
#include "provider_api_fixture.h"
#include "support/stub_http_server.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;
using mendavor::testing::StubRequest;

// The tests follow a consent over the HTTP routes: start writes a pending row with a random state,
// the callback finds the row by that state and makes it active or failed, and a sync then uses the
// stored token. Since the callback carries no session, the state is the only link between the two
// calls. The helpers read the consent table directly to check what each step left behind.
// `only_state` expects a single pending row, so a test must settle one consent before looking up
// the next.
class Psd2ConsentTest : public ProviderApiTest {
 protected:
  // The space in the client id is deliberate test data: it must come out as `cid%201` in both the
  // link and the token request.
  void add_tink(std::string_view id, std::string_view config) {
    add_integration(id, "tink", R"({"client_id":"cid 1","client_secret":"cs"})", config);
  }

  // An empty header name selects the administrator's session; pass a session or bearer header to
  // act as someone else.
  http::Response start(std::string body, std::pair<std::string, std::string> header = {}) {
    if (header.first.empty()) header = admin_;
    return call_json("POST", "/api/v1/integrations/psd2/start-consent", {header}, std::move(body));
  }
  // The callback as a browser sends it: no session, no key.
  http::Response callback(std::string_view query) {
    // The query goes in unchanged, so callers must percent-encode values themselves, as in
    // `code=au%20th`.
    return call("GET", fmt::format("/api/v1/integrations/psd2/callback?{}", query));
  }
  // Success and failure both answer with a 303 and no body, so that is checked here for every
  // outcome. A missing header gives an empty string, which then fails the caller's comparison.
  static std::string location(const http::Response& response) {
    EXPECT_EQ(response.status, 303) << response.body;
    EXPECT_TRUE(response.body.empty());
    return std::string(response.headers.get("location").value_or(""));
  }
  // SQL NULL is turned into the text `NULL`, which keeps a column that was never set apart from
  // one holding an empty string. The column name is formatted into the statement because a
  // placeholder can bind only values, so pass a literal name.
  std::string consent_field(std::string_view id, std::string_view column) {
    auto row = pool().fetch_optional(
        fmt::format("SELECT COALESCE({}, 'NULL') AS v FROM psd2_consents WHERE id = ?1", column), {id});
    EXPECT_TRUE(row && *row);
    return row && *row ? (*row)->lenient_text("v").value_or("?") : "";
  }
  std::string only_state() {
    auto rows = pool().fetch_all("SELECT state FROM psd2_consents WHERE status = 'pending'");
    // A second pending row fails this check, yet the first row is still returned; without an ORDER
    // BY it could be either one.
    EXPECT_TRUE(rows && rows->size() == 1);
    return rows && !rows->empty() ? *(*rows)[0].text("state") : "";
  }
  static void expect_integration_error(const http::Response& response, std::string_view key) {
    EXPECT_EQ(response.status, 400) << response.body;
    EXPECT_EQ(error_key(response), key) << response.body;
  }
};

TEST_F(Psd2ConsentTest, TinkStartAnswersTheLinkWithAFreshStateAndAPendingRow) {
  add_tink("t1", R"({"redirect_uri":"https://x.test/cb"})");
  auto response = start(R"({"id":"t1","bank_id":"b1"})");
  ASSERT_EQ(response.status, 200) << response.body;
  const json::Value body = body_json(response);
  // Exactly two members are allowed, and the next check also fixes their order.
  ASSERT_EQ(body.as_object().size(), 2u);
  EXPECT_EQ(body.as_object()[0].first, "consent_id");
  const std::string id = body.find("consent_id")->as_string();
  const std::string url = body.find("authorize_url")->as_string();
  // The 32 hex digits of the id stand for 16 bytes; the state matched below has 64 digits, or 32
  // bytes.
  EXPECT_TRUE(std::regex_match(id, std::regex("psd2_[0-9a-f]{32}"))) << id;
  std::smatch state;
  // The pattern must match the whole link, so parameter order and encoding count too: the redirect
  // address is percent-encoded, while the colons and comma of the scope stay as they are. The
  // single capture group picks out the state for the row check.
  ASSERT_TRUE(std::regex_match(
      url, state,
      std::regex(R"(https://link\.tink\.com/1\.0/authorize/\?client_id=cid%201&redirect_uri=https%3A%2F%2Fx\.test%2Fcb)"
                 R"(&market=NL&state=([0-9a-f]{64})&scope=accounts:read,transactions:read)")))
      << url;
  // Binding the captured state shows that the link and the row carry the same one. There is no
  // external consent id yet, because that is filled by the callback for Tink.
  EXPECT_EQ(count("SELECT COUNT(*) FROM psd2_consents WHERE id = ?1 AND company_id = 'default' AND integration_id = "
                  "'t1' AND provider = 'tink' AND bank_id = 'b1' AND state = ?2 AND status = 'pending' AND "
                  "external_consent_id IS NULL AND created_at = updated_at AND created_at LIKE '%+00:00'",
                  {id, state[1].str()}),
            1);

  // Markets: null and absent give NL, a given one (even empty) stands; every consent gets its own state.
  for (auto [market, want] :
       {std::pair{R"(,"market":null)", "&market=NL&"}, std::pair{R"(,"market":"SE")", "&market=SE&"},
        std::pair{R"(,"market":"")", "&market=&"}}) {
    // Each fragment brings its own leading comma, so the second case sends
    // `{"id":"t1","bank_id":"b1","market":"SE"}`. The `&` that closes each expected text keeps a
    // longer market value from matching.
    auto again = start(fmt::format(R"({{"id":"t1","bank_id":"b1"{}}})", market));
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_NE(body_json(again).find("authorize_url")->as_string().find(want), std::string::npos) << market;
  }
  // One start before the loop and three inside it make four rows, and all four states must differ.
  EXPECT_EQ(count("SELECT COUNT(DISTINCT state) FROM psd2_consents"), 4);
  // The array form of the body.
  EXPECT_EQ(start(R"([null,"t1","b2"])").status, 200);
}

TEST_F(Psd2ConsentTest, StartRefusals) {
  // Each integration fails for a different reason: a provider without this flow, no redirect
  // address, one that is not text, no client secret, and another company's ownership.
  add_integration("l1", "loket", R"({"api_key":"k"})", R"({"redirect_uri":"https://x.test/cb"})");
  add_tink("t-none", "{}");
  add_tink("t-num", R"({"redirect_uri":5})");
  add_integration("t-nosecret", "tink", R"({"client_id":"c"})", R"({"redirect_uri":"https://x.test/cb"})");
  add_integration("acme-t", "tink", R"({"client_id":"c","client_secret":"s"})", R"({"redirect_uri":"https://x"})",
                  {.company = "acme"});
  expect_integration_error(start(R"({"id":"l1","bank_id":"b1"})"), "error.integrations.config");
  expect_integration_error(start(R"({"id":"t-none","bank_id":"b1"})"), "error.integrations.config");
  expect_integration_error(start(R"({"id":"t-num","bank_id":"b1"})"), "error.integrations.config");
  EXPECT_EQ(start(R"({"id":"nope","bank_id":"b1"})").status, 404);
  // Another company's integration is not found under `default`.
  EXPECT_EQ(error_key(start(R"({"id":"acme-t","bank_id":"b1"})")), "error.not_found");
  // The five starts above left no row, so provider, redirect address and company are checked
  // before anything is inserted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM psd2_consents"), 0);
  // A missing secret is found after the pending row was written, which stays.
  expect_integration_error(start(R"({"id":"t-nosecret","bank_id":"b1"})"), "error.integrations.invalid_credentials");
  EXPECT_EQ(count("SELECT COUNT(*) FROM psd2_consents WHERE integration_id = 't-nosecret' AND status = 'pending'"), 1);

  // Unreadable bodies never reach the handler.
  EXPECT_EQ(start(R"({"id":"t1"})").status, 422);
  // A repeated `id` is refused instead of letting the last one win, and the number in the next
  // request is not converted to text.
  EXPECT_EQ(start(R"({"id":"t1","bank_id":"b","id":"t2"})").status, 422);
  EXPECT_EQ(start(R"({"id":"t1","bank_id":7})").status, 422);

  // integration.manage is asked of sessions and API keys alike, in the body's company.
  const std::string client = add_user("client", {{"default", "Klant"}}, {"default"});
  const std::string api = add_user("api", {{"default", "Api"}}, {"default"});
  // The integration is valid and present, so the refusals below can come only from the missing
  // permission.
  add_tink("t1", R"({"redirect_uri":"https://x.test/cb"})");
  EXPECT_EQ(error_key(start(R"({"id":"t1","bank_id":"b1"})", session_header(add_session(client)))),
            "error.permission_denied");
  EXPECT_EQ(error_key(start(R"({"id":"t1","bank_id":"b1"})", bearer(add_api_key(api, "default")))),
            "error.permission_denied");
  const std::string manager = add_user("manager", {{"default", "Boekhouder"}}, {"default"});
  // `acme-t` does exist in `acme`, so the 403 is about this user's access to the company named in
  // the body, not about a missing integration.
  auto elsewhere = start(R"({"company_id":"acme","id":"acme-t","bank_id":"b1"})", session_header(add_session(manager)));
  EXPECT_EQ(elsewhere.status, 403) << elsewhere.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM psd2_consents WHERE integration_id IN ('t1', 'acme-t')"), 0);
}

TEST_F(Psd2ConsentTest, YapilyStartSendsTheAuthorisationRequestWithTheStateInTheCallback) {
  // The stub gives the same reply to any request, so method, path and body are checked afterwards
  // from what it recorded.
  StubHttpServer stub([](const StubRequest&) {
    return StubReply{.status = 201,
                     .body = R"({"data":{"id":"req-9","authorisationUrl":"https://bank.test/auth?x=1"}})"};
  });
  add_integration("y1", "yapily", R"({"application_id":"app","application_secret":"sec"})",
                  fmt::format(R"({{"redirect_uri":"https://x.test/cb?tab=bank","mock_base_url":"{}"}})", stub.url()));
  auto response = start(R"({"id":"y1","bank_id":"ing-nl"})");
  ASSERT_EQ(response.status, 200) << response.body;
  const std::string id = body_json(response).find("consent_id")->as_string();
  // The bank's address is passed on as Yapily sent it. It does not contain the state, which is
  // therefore read from the table.
  EXPECT_EQ(body_json(response).find("authorize_url")->as_string(), "https://bank.test/auth?x=1");
  const std::string state = only_state();
  EXPECT_EQ(consent_field(id, "external_consent_id"), "req-9");

  ASSERT_EQ(stub.requests().size(), 1u);
  const StubRequest sent = stub.requests()[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/account-auth-requests");
  // HTTP Basic authentication: application id, colon and secret, encoded together as base64.
  EXPECT_EQ(sent.header("authorization"), "Basic " + crypto::base64_encode(std::string_view("app:sec")));
  EXPECT_EQ(sent.header("content-type"), "application/json");
  std::smatch user;
  // The raw string needs the `re` delimiter because the pattern itself contains `)"`, which would
  // end a plain one.
  ASSERT_TRUE(std::regex_match(
      sent.body, user,
      std::regex(R"re(\{"applicationUserId":"mendavor-[0-9a-f]{32}","institutionId":"ing-nl","callback":"(.*)"\})re")))
      << sent.body;
  // The configured address already has a query, so the state is joined with `&`; a second `?`
  // would break the callback.
  EXPECT_EQ(user[1].str(), "https://x.test/cb?tab=bank&state=" + state);

  // Yapily's refusals leave the pending row.
  for (auto [reply, key] : {std::pair{StubReply{.status = 400, .body = "bad"}, "error.integrations.provider"},
                            std::pair{StubReply{.body = R"({"data":{"id":"r"}})"}, "error.integrations.provider"},
                            std::pair{StubReply{.body = "<html>"}, "error.integrations.provider"}}) {
    // The replies are an error status, JSON without `authorisationUrl` and a body that is not
    // JSON; all three must give the same key. The stub's port doubles as the suffix of the
    // integration id.
    StubHttpServer refusing(reply);
    add_integration("y-" + std::to_string(refusing.port()), "yapily",
                    R"({"application_id":"app","application_secret":"sec"})",
                    fmt::format(R"({{"redirect_uri":"https://x.test/cb","mock_base_url":"{}"}})", refusing.url()));
    expect_integration_error(start(fmt::format(R"({{"id":"y-{}","bank_id":"b"}})", refusing.port())), key);
  }
  // The first consent of this test is also pending but holds `req-9`, so only the three refused
  // ones are counted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM psd2_consents WHERE status = 'pending' AND external_consent_id IS NULL"), 3);
}

TEST_F(Psd2ConsentTest, CallbackOutcomesRedirectWithTheirKeys) {
  add_tink("t1", R"({"redirect_uri":"https://x.test/cb"})");
  // Each case starts its own consent and calls back with its state.
  struct Case {
    std::string_view query;  // after "state=S"
    std::string_view key;
    // Expected text of the row's `error` column: the value of the `error` parameter if one was
    // sent, otherwise a fixed reason.
    std::string_view reason;
  };
  // An empty code counts as no code. `error` wins over a code sent with it, and even an empty
  // `error` means the consent failed, which stores an empty reason.
  const Case cases[] = {
      {"&code=", "error.psd2.no_code", "no_code_in_callback"},
      {"", "error.psd2.no_code", "no_code_in_callback"},
      {"&code=c&error=access_denied", "error.psd2.consent_failed", "access_denied"},
      {"&error=", "error.psd2.consent_failed", ""},
  };
  for (const Case& c : cases) {
    auto started = start(R"({"id":"t1","bank_id":"b1"})");
    ASSERT_EQ(started.status, 200);
    const std::string id = body_json(started).find("consent_id")->as_string();
    // Works on every pass because the previous consent has already been marked failed, leaving one
    // pending row.
    const std::string state = only_state();
    EXPECT_EQ(location(callback(fmt::format("state={}{}", state, c.query))),
              fmt::format("/integraties.html?psd2={}", c.key))
        << c.query;
    EXPECT_EQ(consent_field(id, "status"), "failed");
    EXPECT_EQ(consent_field(id, "error"), c.reason);
    // A completed consent is no longer found.
    EXPECT_EQ(location(callback(fmt::format("state={}&code=x", state))),
              "/integraties.html?psd2=error.psd2.unknown_state");
  }

  std::vector<std::string> warnings;
  // An unknown state has no row to record the failure in, so the log is where it can be observed.
  log::set_observer([&](log::Level level, std::string_view, std::string_view message) {
    if (level == log::Level::warn) warnings.emplace_back(message);
  });
  EXPECT_EQ(location(callback("state=abc")), "/integraties.html?psd2=error.psd2.unknown_state");
  // The observer holds a reference to `warnings` and must be removed before that local goes away.
  log::set_observer({});
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "PSD2 callback: unknown state abc"), warnings.end());

  // The integration deleted between start and callback.
  ASSERT_EQ(start(R"({"id":"t1","bank_id":"b1"})").status, 200);
  const std::string state = only_state();
  ASSERT_TRUE(pool().execute("DELETE FROM integrations WHERE id = 't1'"));
  EXPECT_EQ(location(callback(fmt::format("state={}&code=c", state))),
            "/integraties.html?psd2=error.psd2.integration_missing");
  // The consent row outlives its integration. Its stored reason, `integration_not_found`, is
  // worded differently from the key in the redirect.
  EXPECT_EQ(count("SELECT COUNT(*) FROM psd2_consents WHERE state = ?1 AND error = 'integration_not_found'", {state}),
            1);

  // Unreadable queries: the reader's plain 400.
  for (auto [query, text] :
       {std::pair{"code=c", "Failed to deserialize query string: missing field `state`"},
        std::pair{"state=a&state=b", "Failed to deserialize query string: duplicate field `state`"},
        std::pair{"state=a&code=1&code=2", "Failed to deserialize query string: duplicate field `code`"}}) {
    auto refused = callback(query);
    // These answers are not redirects, unlike the outcomes above, so `location()` cannot be used
    // on them.
    EXPECT_EQ(refused.status, 400) << query;
    EXPECT_EQ(refused.body, text);
  }
}

TEST_F(Psd2ConsentTest, TinkCallbackExchangesTheCodeAndTheSyncStagesTheTransactions) {
  // The token path gets a token; every other request gets the same single transaction, which lets
  // the second sync below meet a duplicate.
  StubHttpServer stub([](const StubRequest& request) {
    if (request.target == "/api/v1/oauth/token")
      return StubReply{.body = R"({"access_token":"tink-at","expires_in":5})"};
    return StubReply{.body =
                         R"({"transactions":[{"id":"tx-1","amount":{"value":{"unscaledValue":"-1300","scale":"2"}},)"
                         R"("dates":{"booked":"2024-03-04"},"descriptions":{"display":"Huur"}}]})"};
  });
  add_tink("t1", fmt::format(R"({{"redirect_uri":"https://x.test/cb","mock_base_url":"{}"}})", stub.url()));
  // The clock is fixed so that the expiry date can be compared exactly.
  clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2026} / 3 / 1)));
  auto started = start(R"({"id":"t1","bank_id":"acct-1"})");
  ASSERT_EQ(started.status, 200) << started.body;
  // The base URL override replaces the host of the link as well as that of the API calls.
  EXPECT_TRUE(body_json(started).find("authorize_url")->as_string().starts_with(stub.url("/authorize/?client_id=")));
  const std::string id = body_json(started).find("consent_id")->as_string();
  const std::string state = only_state();

  EXPECT_EQ(location(callback(fmt::format("state={}&code=au%20th", state))),
            "/integraties.html?psd2=integrations.psd2.consent_active");
  // Starting a Tink consent sends nothing; the one recorded request is the callback's token
  // exchange.
  ASSERT_EQ(stub.requests().size(), 1u);
  EXPECT_EQ(stub.requests()[0].method, "POST");
  EXPECT_EQ(stub.requests()[0].header("content-type"), "application/x-www-form-urlencoded");
  // The code is decoded from the callback's query and encoded again for the form, where a space
  // must be `%20` and not `+`.
  EXPECT_EQ(
      stub.requests()[0].body,
      "code=au%20th&client_id=cid%201&client_secret=cs&grant_type=authorization_code&redirect_uri=https%3A%2F%2Fx."
      "test%2Fcb");
  EXPECT_EQ(consent_field(id, "status"), "active");
  // Ninety days after the fixed 1 March 2026: 30 to 31 March, 30 to 30 April, 30 to 30 May. The
  // `expires_in` of 5 in the token reply does not shorten it.
  EXPECT_EQ(consent_field(id, "expires_at"), "2026-05-30T00:00:00+00:00");
  // The token is stored sealed, as base64 text.
  const std::string stored = consent_field(id, "external_consent_id");
  EXPECT_EQ(stored.find("tink-at"), std::string::npos);
  auto blob = crypto::base64_decode(stored);
  ASSERT_TRUE(blob);
  // The same master key seals integration credentials and this token; undo the base64 first, then
  // decrypt.
  auto opened = integrations::decrypt_credentials(key_, *blob);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::string(opened->begin(), opened->end()), "tink-at");

  auto synced = call_json("POST", "/api/v1/integrations/sync?id=t1", {admin_}, "");
  ASSERT_EQ(synced.status, 200) << synced.body;
  EXPECT_EQ(synced.body, R"({"events_processed":1,"events_skipped":0,"new_cursor":null,"note":null})");
  // The last request is the transaction fetch, and its header proves that the sync opened the
  // sealed token.
  EXPECT_EQ(stub.requests().back().header("authorization"), "Bearer tink-at");
  // An unscaled -1300 with scale 2 is -13.00; it is staged as the amount `13`, with the sign moved
  // into `Debit`. The hash joins provider and transaction id, and the consent's bank id fills the
  // account column.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'default' AND amount = '13' AND "
                  "debit_credit = 'Debit' AND dedup_hash = 'psd2:tink:tx-1' AND statement_date = '2024-03-04' AND "
                  "description = 'Huur' AND bank_account_iban = 'acct-1'"),
            1);
  // The stub returns `tx-1` again, so the line is recognised by its hash and counted as skipped,
  // not staged twice.
  auto again = call_json("POST", "/api/v1/integrations/sync?id=t1", {admin_}, "");
  EXPECT_EQ(again.body, R"({"events_processed":0,"events_skipped":1,"new_cursor":null,"note":null})");

  // A second consent for the same bank cannot become active beside the first.
  ASSERT_EQ(start(R"({"id":"t1","bank_id":"acct-1"})").status, 200);
  const std::string second = only_state();
  // The stub would grant this code a token as it did the first, so the refusal comes from the
  // consent that is already active. It is reported under the same key as a failed exchange.
  EXPECT_EQ(location(callback(fmt::format("state={}&code=c2", second))),
            "/integraties.html?psd2=error.psd2.token_exchange_failed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM psd2_consents WHERE state = ?1 AND status = 'failed' AND "
                  "error = 'token_exchange_failed'",
                  {second}),
            1);
  // The failed attempt must leave the first consent usable.
  EXPECT_EQ(consent_field(id, "status"), "active");
}

TEST_F(Psd2ConsentTest, YapilyCallbackKeepsTheCodeAsTokenWithoutARequest) {
  // Only the authorisation request gets a consent reply; anything else is answered as a page of
  // transactions.
  StubHttpServer stub([](const StubRequest& request) {
    if (request.target == "/account-auth-requests") {
      return StubReply{.body = R"({"data":{"id":"req-1","authorisationUrl":"https://bank.test/a"}})"};
    }
    return StubReply{.body = R"({"data":[{"id":"t1","amount":0.1}],"meta":{"pagination":{}}})"};
  });
  add_integration("y1", "yapily", R"({"application_id":"app","application_secret":"sec"})",
                  fmt::format(R"({{"redirect_uri":"https://x.test/cb","mock_base_url":"{}"}})", stub.url()));
  ASSERT_EQ(start(R"({"id":"y1","bank_id":"acc-7"})").status, 200);
  const std::string state = only_state();
  // For Yapily the value in `code` is itself the token, so the callback has nothing to exchange.
  EXPECT_EQ(location(callback(fmt::format("state={}&code=consent-tok", state))),
            "/integraties.html?psd2=integrations.psd2.consent_active");
  EXPECT_EQ(stub.requests().size(), 1u);  // only the start's request

  auto synced = call_json("POST", "/api/v1/integrations/sync?id=y1", {admin_}, "");
  ASSERT_EQ(synced.status, 200) << synced.body;
  // The `bank_id` given at the start becomes the account in the path.
  EXPECT_EQ(stub.requests().back().target, "/accounts/acc-7/transactions?limit=100");
  // The code comes back unchanged in this header, so it survived being stored and read again.
  EXPECT_EQ(stub.requests().back().header("consent"), "consent-tok");
  // A positive amount is staged as `Credit`, and 0.1 must be kept as exactly that text, without
  // floating-point digits.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE amount = '0.1' AND debit_credit = 'Credit' AND "
                  "dedup_hash = 'psd2:yapily:t1'"),
            1);
}

TEST_F(Psd2ConsentTest, WithoutTheSwitchMockBaseUrlIsIgnored) {
  ::unsetenv("MENDAVOR_ALLOW_MOCK_BASE_URL");
  // The override is still configured, but with the variable unset the link must use Tink's public
  // host. The start only builds the link, so no request leaves the test.
  add_tink("t1", R"({"redirect_uri":"https://x.test/cb","mock_base_url":"http://127.0.0.1:9"})");
  auto response = start(R"({"id":"t1","bank_id":"b1"})");
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_TRUE(
      body_json(response).find("authorize_url")->as_string().starts_with("https://link.tink.com/1.0/authorize/"));
}

}  // namespace
}  // namespace mendavor::api::testing
