// The provider HTTP layer: the request every provider sends (user agent, time limit), the public
// addresses it is held to outside a test installation, the failure rules with their exact texts, the small text
// helpers, the JSON pointer, the exact JSON amount reader, and the switch that lets `mock_base_url` move a provider's
// address.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/log.h"
#include "integrations/json_amount.h"
#include "integrations/provider_http.h"
#include "json/json.h"
#include "support/scoped_environment.h"
#include "support/stub_http_server.h"

namespace mendavor::integrations {
namespace {

using mendavor::testing::ScopedEnvironment;
using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;

// A test installation: the providers may be stubs on this machine.
ScopedEnvironment test_installation() {
  // Only the exact value "1" turns the switch on; tests below show that "yes" does not. Hold the
  // returned object in a local for as long as stubs on this machine are to be asked.
  return {"MENDAVOR_ALLOW_MOCK_BASE_URL", "1"};
}

json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

TEST(ProviderHttpTest, SendsTheUserAgentAndAnswersAnyStatus) {
  auto allowed = test_installation();
  // An error status on purpose: send() hands back whatever status came, and it is send_for_json()
  // that turns a failing one into an error.
  StubHttpServer stub(StubReply{.status = 418, .body = "teapot"});
  auto answer = build_provider_http_client().send({.url = stub.url("/x"), .headers = {{"Authorization", "Bearer t"}}});
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer->status, 418);
  // Asserted, not expected, because the next lines index the first request. The user agent is the
  // client's own addition; the authorization header comes from the call.
  ASSERT_EQ(stub.requests().size(), 1u);
  // Compared whole, version included, so a change of version number has to be made here too.
  EXPECT_EQ(stub.requests()[0].header("user-agent"), "Mendavor/0.94.0");
  EXPECT_EQ(stub.requests()[0].header("authorization"), "Bearer t");
  EXPECT_EQ(build_provider_http_client().time_limit(), std::chrono::seconds(15));
  EXPECT_EQ(build_provider_http_client(std::chrono::seconds(30)).time_limit(), std::chrono::seconds(30));
}

TEST(ProviderHttpTest, FailureRulesGiveTheirKindsAndTexts) {
  auto allowed = test_installation();
  // Longer than the 200 characters of a body that an error text quotes, so the text wanted below
  // is 200 letters and an ellipsis.
  const std::string long_body(250, 'x');
  struct Case {
    StubReply reply;
    IntegrationError::Kind kind;
    std::string text;
  };
  // Texts are compared exactly. Status 599 has no standard name and gets a placeholder, and its
  // empty body still leaves the colon and space. The last case has a good status but an unreadable
  // body, so its text comes from the parser and lacks the request's label.
  const Case cases[] = {
      {{.status = 404, .body = "gone"},
       IntegrationError::Kind::Provider,
       "Tink /transactions returned 404 Not Found: gone"},
      {{.status = 599, .body = ""},
       IntegrationError::Kind::Provider,
       "Tink /transactions returned 599 <unknown status code>: "},
      {{.status = 500, .body = long_body},
       IntegrationError::Kind::Provider,
       "Tink /transactions returned 500 Internal Server Error: " + std::string(200, 'x') + "\u2026"},
      {{.status = 200, .body = "<html>"},
       IntegrationError::Kind::Provider,
       "parse JSON: expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    StubHttpServer stub(c.reply);
    auto answer = build_provider_http_client().send_for_json({.url = stub.url("/t")}, "Tink /transactions");
    ASSERT_FALSE(answer) << c.text;
    EXPECT_EQ(answer.error().kind(), c.kind);
    EXPECT_EQ(answer.error().text(), c.text);
  }
  // 201 shows that success is not 200 alone.
  StubHttpServer ok(StubReply{.status = 201, .body = R"({"a":[1,2]})"});
  auto answer = build_provider_http_client().send_for_json({.url = ok.url("/t")}, "X");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, parsed(R"({"a":[1,2]})"));
}

TEST(ProviderHttpTest, NoAnswerIsNetwork) {
  auto allowed = test_installation();
  // The port is taken from a stub that ends with the inner block, before the request goes out. The
  // address is then well formed but nobody listens there; with the stub still alive the request
  // would be answered.
  int port = 0;
  {
    StubHttpServer closed;
    port = closed.port();
  }
  auto refused = build_provider_http_client().send({.url = "http://127.0.0.1:" + std::to_string(port) + "/"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), IntegrationError::Kind::Network);
  // An empty base leaves a bare path, which is no address at all.
  auto bare = build_provider_http_client().send({.url = "/data/v2/transactions"});
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().kind(), IntegrationError::Kind::Network);
}

// Provider addresses are typed by users: outside a test installation nothing reaches this machine,
// its network or plain http, and the refusal has its own kind.
TEST(ProviderHttpTest, OutsideATestInstallationOnlyPublicHttpsAddressesAreAsked) {
  // A live stub, so that a request let through by mistake would be recorded and show up in the
  // check after the loop.
  StubHttpServer stub(StubReply{.body = "{}"});
  const std::string port = std::to_string(stub.port());
  // Neither an absent setting nor "yes" makes a test installation.
  for (std::optional<std::string> setting : {std::optional<std::string>(), std::optional<std::string>("yes")}) {
    ScopedEnvironment switched("MENDAVOR_ALLOW_MOCK_BASE_URL", setting);
    // Plain http, loopback by number and by name, a link-local address, and a private IPv4 address
    // written as IPv6. The last two are wrapped in std::string because a braced list in a
    // range-for needs elements of one type.
    for (const std::string& url :
         {stub.url("/x"), "https://127.0.0.1:" + port + "/x", "https://localhost:" + port + "/x",
          std::string("https://169.254.169.254/latest/meta-data/"), std::string("https://[::ffff:10.0.0.1]/")}) {
      auto refused = build_provider_http_client().send({.url = url, .headers = {{"Authorization", "Bearer geheim"}}});
      ASSERT_FALSE(refused) << url;
      EXPECT_EQ(refused.error().kind(), IntegrationError::Kind::AddressRefused) << url;
      EXPECT_EQ(refused.error().error_key(), "error.integrations.address_refused");
      EXPECT_TRUE(refused.error().message().starts_with("address refused: ")) << refused.error().message();
    }
  }
  // No request arrived, so the refusal comes before anything is sent, the bearer header included.
  // The same stub answers once the switch is on, which rules out a dead stub as the reason for the
  // empty list.
  EXPECT_TRUE(stub.requests().empty());
  auto allowed = test_installation();
  EXPECT_TRUE(build_provider_http_client().send({.url = stub.url("/x")}));
}

TEST(ProviderHttpTest, TextHelpers) {
  EXPECT_EQ(percent_encode("abc-._~XYZ09"), "abc-._~XYZ09");
  EXPECT_EQ(percent_encode("&"), "%26");
  // A space becomes %20, not a plus, and the slash is encoded as well, so encode single values and
  // not a whole path. Letters outside ASCII go byte by byte: C3 BC gives %C3%BC.
  EXPECT_EQ(percent_encode("a b/\xC3\xBC"), "a%20b%2F%C3%BC");
  // A text of exactly the limit is left alone. The ellipsis comes on top of the limit: "abcd" cut
  // at 3 gives four characters.
  EXPECT_EQ(truncate_with_ellipsis("abc", 3), "abc");
  EXPECT_EQ(truncate_with_ellipsis("abcd", 3), "abc\u2026");
  // Characters, not bytes: three two-byte letters stay whole.
  EXPECT_EQ(truncate_with_ellipsis("\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC", 3), "\xC3\xBC\xC3\xBC\xC3\xBC\u2026");
  EXPECT_EQ(provider_status_error("Yapily /me", 403, "no").text(), "Yapily /me returned 403 Forbidden: no");
}

TEST(ProviderHttpTest, JsonPointerFindsMembersAndElements) {
  // The keys "a/b" and "m~n" contain the pointer's own special characters, so a pointer has to
  // write them as a~1b and m~0n.
  const json::Value doc = parsed(R"({"data":{"id":"r1","a/b":1,"m~n":2},"list":[{"x":"y"}],"n":3})");
  EXPECT_EQ(json_text_at(doc, "/data/id"), "r1");
  EXPECT_EQ(json_text_at(doc, "/list/0/x"), "y");
  ASSERT_NE(json_at(doc, "/data/a~1b"), nullptr);
  EXPECT_EQ(json_at(doc, "/data/a~1b")->as_number().text, "1");
  EXPECT_NE(json_at(doc, "/data/m~0n"), nullptr);
  // The empty pointer means the whole document. Comparing addresses shows that the result points
  // into `doc` and is no copy, so it may not outlive the document.
  EXPECT_EQ(json_at(doc, ""), &doc);
  // In order: an unknown key, an index past the end, a leading zero, a negative index, a step into
  // a number, a pointer without its leading slash, and a name used on an array. Each gives null
  // and no error.
  for (std::string_view missing : {"/data/none", "/list/1", "/list/01", "/list/-1", "/n/x", "data", "/list/x"}) {
    EXPECT_EQ(json_at(doc, missing), nullptr) << missing;
  }
  EXPECT_EQ(json_text_at(doc, "/n"), std::nullopt);  // a number is no text
}

TEST(JsonAmountTest, ReadsTheDecimalTheTextWrites) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> value;  // to_string() of the result
  };
  // Digits are kept as written, so -25.50 keeps its last zero, while an exponent moves the point:
  // 125e-2 is 1.25. What does not fit is refused, never rounded: 1e-29 would need 29 decimals and
  // does not become 0. Zero fits with any exponent shown, hence 0e99999 reads.
  const Case cases[] = {
      {"0.1", "0.1"},
      {"12.5", "12.5"},
      {"-25.50", "-25.50"},
      {"+7.25", "7.25"},
      {".5", "0.5"},
      {"7.", "7"},
      {"1.5e2", "150"},
      {"1E+2", "100"},
      {"125e-2", "1.25"},
      {"-0", "0"},
      {"0e99999", "0"},
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001"},  // 28 digits
      {"79228162514264337593543950335", "79228162514264337593543950335"},    // 2^96 - 1
      {"0.00000000000000000000000000001", std::nullopt},                     // 29 digits
      {"1e-29", std::nullopt},
      {"79228162514264337593543950336", std::nullopt},
      {"1e30", std::nullopt},
      {"1e400", std::nullopt},
      {"inf", std::nullopt},
      {"NaN", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {" 1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    auto read = read_exact_decimal(c.text);
    // Compared as text, because equality of values could miss a lost trailing zero.
    if (c.value) {
      ASSERT_TRUE(read) << c.text;
      EXPECT_EQ(read->to_string(), *c.value) << c.text;
    } else {
      EXPECT_FALSE(read) << c.text << " read as " << read->to_string();
    }
  }
  // An amount may come as a JSON number or as a text; both must give the decimal written, and 0.1
  // has no exact binary floating-point form. Other JSON types give no amount.
  EXPECT_EQ(read_json_amount(parsed("0.1"))->to_string(), "0.1");
  EXPECT_EQ(read_json_amount(parsed(R"("7.25")"))->to_string(), "7.25");
  EXPECT_FALSE(read_json_amount(parsed("null")));
  EXPECT_FALSE(read_json_amount(parsed("true")));
  EXPECT_FALSE(read_json_amount(parsed("[1]")));
}

TEST(MockBaseUrlTest, HonouredOnlyWithTheSwitch) {
  std::vector<std::string> warnings;
  // Only warnings are collected, so log lines of other levels cannot upset the counts below.
  log::set_observer([&](log::Level level, std::string_view, std::string_view message) {
    if (level == log::Level::warn) warnings.emplace_back(message);
  });
  const json::Value config = parsed(R"({"mock_base_url":"http://127.0.0.1:9"})");
  ::unsetenv("MENDAVOR_ALLOW_MOCK_BASE_URL");
  EXPECT_EQ(mock_base_url(config, "tink"), std::nullopt);
  // Asserted because the next line reads the first warning.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("mock_base_url of a tink integration ignored"), std::string::npos) << warnings[0];
  ::setenv("MENDAVOR_ALLOW_MOCK_BASE_URL", "yes", 1);
  EXPECT_EQ(mock_base_url(config, "tink"), std::nullopt);
  ::setenv("MENDAVOR_ALLOW_MOCK_BASE_URL", "1", 1);
  EXPECT_EQ(mock_base_url(config, "tink"), "http://127.0.0.1:9");
  // With the switch on, an empty text still counts as an address and comes back as "", not as
  // nullopt; a request built on it has only a bare path, which the client reports as Network.
  EXPECT_EQ(mock_base_url(parsed(R"({"mock_base_url":""})"), "tink"), "");
  EXPECT_EQ(mock_base_url(parsed(R"({"mock_base_url":5})"), "tink"), std::nullopt);
  EXPECT_EQ(mock_base_url(parsed(R"({"mock_base_url":null})"), "tink"), std::nullopt);
  EXPECT_EQ(mock_base_url(parsed("[]"), "tink"), std::nullopt);
  EXPECT_EQ(warnings.size(), 2u);  // the two refused strings; other types pass silently
  ::unsetenv("MENDAVOR_ALLOW_MOCK_BASE_URL");
  // The observer holds a reference to the local `warnings`, so it has to be removed before this
  // test returns; a later log line would otherwise write to a destroyed vector.
  log::set_observer({});
}

}  // namespace
}  // namespace mendavor::integrations
