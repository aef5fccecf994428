// The company-register lookup GET /api/v1/relations/lookup-kvk against a stub register on
// 127.0.0.1: the number's check, the request the register gets, the answer made of its first
// result, how its refusals and failures come back, and that the key is never logged.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api/error_response.h"
#include "api_fixture.h"
#include "crypto/random.h"
#include "integrations/context.h"
#include "secrets/secrets.h"
#include "support/log_capture.h"
#include "support/stub_http_server.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::LogCapture;
using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;

constexpr std::string_view kKey = "kvk-sleutel-7f3a9c";

constexpr std::string_view kRegisterAnswer = R"({"resultaten":[
  {"kvkNummer":"99999999","handelsnaam":"Acme Handel","naam":"Acme BV","rechtsvorm":"Besloten Vennootschap",
   "adressen":[{"type":"postadres","straatnaam":"Postbus","huisnummer":1,"plaats":"Elders"},
               {"type":"bezoekadres","straatnaam":"Kade","huisnummer":12,"postcode":"1234AB","plaats":"Utrecht",
                "land":"Nederland"}]},
  {"handelsnaam":"Tweede"}]})";

class KvkLookupTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(crypto::random_bytes(master_key_));
    state_.integrations = std::make_shared<const integrations::IntegrationsContext>(
        integrations::IntegrationsContext{state_.pool, master_key_});
    build_router();
    user_ = session_header(add_session(add_user("clerk", {{"default", "Boekhouder"}}, {"default"})));
  }

  // The key as the settings keep it: sealed with the master key.
  void set_key(std::string_view key) {
    auto sealed = secrets::seal_setting_value(master_key_, "kvk_api_key", key);
    ASSERT_TRUE(sealed);
    set("kvk_api_key", *sealed);
  }

  http::Response lookup(std::string_view query) {
    return call("GET", "/api/v1/relations/lookup-kvk" + std::string(query), {user_});
  }

  std::string params_of(const http::Response& response) {
    const json::Value body = body_json(response);
    const json::Value* params = body.find("error_params");
    return params ? json::to_string(*params) : response.body;
  }

  secrets::MasterKey master_key_{};
  std::pair<std::string, std::string> user_;
};

TEST_F(KvkLookupTest, AsksForTheTrimmedNumberWithTheKeyAndAnswersTheMappedFieldsInOrder) {
  StubHttpServer stub({.body = std::string(kRegisterAnswer)});
  set_key(kKey);
  for (std::string_view path : {"/api/v1/zoeken", "/api/v1/zoeken//"}) {
    set("kvk_api_url", stub.url(path));
    auto answer = lookup("?nr=%2012345678%20&other=ignored");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.body, R"({"kvk_nummer":"12345678","naam":"Acme Handel","rechtsvorm":"Besloten Vennootschap",)"
                           R"("straat":"Kade 12","postcode":"1234AB","plaats":"Utrecht","land":"Nederland"})");
  }
  for (const auto& seen : stub.requests()) {
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, "/api/v1/zoeken?kvkNummer=12345678");
    EXPECT_EQ(seen.header("apikey"), std::string(kKey));  // opened, not the sealed text
  }
  EXPECT_EQ(stub.requests().size(), 2u);
}

TEST_F(KvkLookupTest, ANumberThatIsNotEightAsciiDigitsIsRefusedBeforeAnySettingIsRead) {
  StubHttpServer stub({.body = "{}"});
  set("kvk_api_url", stub.url());
  for (std::string_view query : {"", "?nr=", "?nr=1234567", "?nr=123456789", "?nr=1234567a", "?nr=1234%205678",
                                 // eight Arabic-Indic digits: sixteen bytes
                                 "?nr=%D9%A1%D9%A2%D9%A3%D9%A4%D9%A5%D9%A6%D9%A7%D9%A8"}) {
    auto answer = lookup(query);
    EXPECT_EQ(answer.status, 400) << query;
    EXPECT_EQ(error_key(answer), "error.kvk.invalid_number") << query;
  }
  auto missing_key = lookup("?nr=12345678");
  EXPECT_EQ(missing_key.status, 400);
  EXPECT_EQ(error_key(missing_key), "error.kvk.api_key_missing");

  auto twice = lookup("?nr=12345678&nr=87654321");
  EXPECT_EQ(twice.status, 400);
  EXPECT_EQ(twice.body, "Failed to deserialize query string: duplicate field `nr`");
  EXPECT_TRUE(stub.requests().empty());

  set_key("   ");  // a key of spaces is a key: the register judges it
  EXPECT_EQ(lookup("?nr=12345678").status, 200);
  EXPECT_EQ(stub.requests().size(), 1u);
}

TEST_F(KvkLookupTest, ARegisterRefusalBecomesAKeyWithTheStatusAndTheStartOfTheBody) {
  set_key(kKey);
  struct Case {
    int status;
    std::string body;
    std::string_view key;
    std::string params;
  };
  std::string long_body;
  for (int i = 0; i < 250; ++i) long_body += "\xC3\xA9";  // 250 characters, 500 bytes
  std::string kept;
  for (int i = 0; i < 200; ++i) kept += "\xC3\xA9";
  const Case cases[] = {
      {401, "nope", "error.kvk.api_key_invalid", R"({"status":"401 Unauthorized","body":"nope"})"},
      {403, "", "error.kvk.api_key_invalid", R"({"status":"403 Forbidden","body":""})"},
      {404, "{}", "error.kvk.not_found", R"({"status":"404 Not Found","body":"{}"})"},
      {402, "tegoed op", "error.kvk.lookup_failed", R"({"status":"402 Payment Required","body":"tegoed op"})"},
      {503, "x", "error.kvk.lookup_failed", R"({"status":"503 Service Unavailable","body":"x"})"},
      {599, "x", "error.kvk.lookup_failed", R"({"status":"599 <unknown status code>","body":"x"})"},
      {302, "x", "error.kvk.lookup_failed", R"({"status":"302 Found","body":"x"})"},  // not followed
      {500, long_body, "error.kvk.lookup_failed", R"({"status":"500 Internal Server Error","body":")" + kept + "\"}"},
      // The body cannot pose as a parameter of its own.
      {500, "a&status=200 OK", "error.kvk.lookup_failed",
       "{\"status\":\"500 Internal Server Error\",\"body\":\"a\xEF\xBC\x86status=200 OK\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    StubHttpServer stub({.status = c.status, .headers = {{"Location", "http://127.0.0.1:1/"}}, .body = c.body});
    set("kvk_api_url", stub.url("/zoeken"));
    auto answer = lookup("?nr=12345678");
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(error_key(answer), c.key);
    EXPECT_EQ(params_of(answer), c.params);
  }
}

// No answer, an answer too large or not JSON, or an address the key may not travel to: the
// register failed (502) in the system's words; its reason goes to the log, never with the key.
TEST_F(KvkLookupTest, AFailedExchangeIsAPeerFailureAndTheKeyIsNeverLogged) {
  set_key(kKey);
  LogCapture log;
  StubHttpServer not_json({.body = "<html>onderhoud</html>"});
  StubHttpServer too_large({.body = std::string(1024 * 1024 + 1, ' ')});
  struct Case {
    std::string url;
    std::string key;
    std::string text;
    std::string logged;
  };
  const Case cases[] = {
      {not_json.url(), "error.kvk.unreadable_answer", "The company register's answer could not be read", "kvk parse: "},
      {too_large.url(), "error.kvk.unreachable", "The company register could not be reached",
       "kvk lookup failed: the answer is larger than 1048576 bytes"},
      {"http://192.0.2.1/api/v1/zoeken", "error.kvk.unreachable", "The company register could not be reached",
       "kvk lookup failed: only https addresses are allowed (plain http only to a loopback address)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    set("kvk_api_url", c.url);
    auto answer = lookup("?nr=12345678");
    EXPECT_EQ(answer.status, 502);
    EXPECT_EQ(error_key(answer), c.key);
    EXPECT_EQ(body_json(answer).find("error")->as_string(), c.text);
    EXPECT_TRUE(log.contains(log::Level::warn, c.logged));
  }
  for (const auto& line : log.lines()) EXPECT_EQ(line.message.find(kKey), std::string::npos) << line.message;
}

// The register is paid per request and reached with the installation's key. The lookup acts on
// the query's company and needs `relations.manage` there; an answer is kept for a day per number;
// each request that reaches the register is a costly operation of the caller.
TEST_F(KvkLookupTest, OnlyWhoEntersRelationsAsksAndAnAnswerIsKeptForADay) {
  StubHttpServer stub({.body = std::string(kRegisterAnswer)});
  set_key(kKey);
  set("kvk_api_url", stub.url());
  const auto t0 = clock::TimePoint(std::chrono::sys_days(std::chrono::year(2026) / 3 / 2).time_since_epoch());
  clock::set_for_testing(t0);

  const auto drifter = session_header(add_session(add_user("drifter")));
  const auto reader = session_header(add_session(add_user("reader", {{"acme", "Readonly"}}, {"acme"})));
  const auto other = session_header(add_session(add_user("other", {{"beta", "Boekhouder"}}, {"beta"})));
  const auto acme_clerk = session_header(add_session(add_user("acme-clerk", {{"acme", "Boekhouder"}}, {"acme"})));
  struct Refused {
    std::pair<std::string, std::string> who;
    std::string_view company;
    int status;
    std::string_view key;
  };
  const Refused refusals[] = {
      {drifter, "default", 400, "error.permission_denied"},  // in no company: reaches `default`, holds no key
      {reader, "acme", 400, "error.permission_denied"},
      {other, "acme", 403, ""},  // the gate's bare refusal: not its company
  };
  for (const Refused& r : refusals) {
    auto refused =
        call("GET", fmt::format("/api/v1/relations/lookup-kvk?company_id={}&nr=12345678", r.company), {r.who});
    EXPECT_EQ(refused.status, r.status) << r.company << " " << refused.body;
    EXPECT_EQ(error_key(refused), r.key) << refused.body;
  }
  EXPECT_TRUE(stub.requests().empty());

  const std::string acme_lookup = "/api/v1/relations/lookup-kvk?company_id=acme&nr=12345678";
  auto first = call("GET", acme_lookup, {acme_clerk});
  ASSERT_EQ(first.status, 200) << first.body;
  for (int i = 0; i < 30; ++i) {
    auto again = call("GET", acme_lookup, {acme_clerk});
    ASSERT_EQ(again.status, 200);
    ASSERT_EQ(again.body, first.body);
  }
  EXPECT_EQ(lookup("?nr=12345678").body, first.body);  // another caller, the same kept answer
  EXPECT_EQ(stub.requests().size(), 1u);

  clock::set_for_testing(t0 + std::chrono::hours(24));
  EXPECT_EQ(call("GET", acme_lookup, {acme_clerk}).status, 200);
  EXPECT_EQ(stub.requests().size(), 2u);

  // Twenty requests to the register in five minutes, the one above included; a kept answer still comes.
  for (int i = 1; i < 20; ++i) {
    auto asked =
        call("GET", fmt::format("/api/v1/relations/lookup-kvk?company_id=acme&nr={}", 10000000 + i), {acme_clerk});
    ASSERT_EQ(asked.status, 200) << i << " " << asked.body;
  }
  auto limited = call("GET", "/api/v1/relations/lookup-kvk?company_id=acme&nr=87654321", {acme_clerk});
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(body_json(limited).find("error")->as_string(), "error.kvk.rate_limited");
  EXPECT_EQ(call("GET", acme_lookup, {acme_clerk}).status, 200);
  EXPECT_EQ(stub.requests().size(), 21u);
}

}  // namespace
}  // namespace mendavor::api::testing
