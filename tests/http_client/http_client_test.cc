// The outbound HTTP client against a stub peer on 127.0.0.1: what it sends, what it gives back,
// and the limits it keeps (scheme, headers, answer size, time, redirects).
#include "http_client/http_client.h"

#include <gtest/gtest.h>

#include "http_client/reason_phrase.h"
#include "support/stub_http_server.h"

namespace mendavor::http_client {
namespace {

using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;

TEST(HttpClientTest, SendsTheRequestAsGivenAndGivesBackAnyStatusWithItsBody) {
  StubHttpServer stub({.status = 402, .body = R"({"fout":"tegoed op"})"});
  auto answer = send_request({.url = stub.url("/api/v1/zoeken?kvkNummer=12345678"),
                              .headers = {{"apikey", "geheim"}, {"Accept", "application/json"}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 402);
  EXPECT_EQ(answer->body, R"({"fout":"tegoed op"})");

  auto seen = stub.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/api/v1/zoeken?kvkNummer=12345678");
  EXPECT_EQ(seen[0].header("apikey"), "geheim");
  EXPECT_EQ(seen[0].header("accept"), "application/json");
  EXPECT_EQ(seen[0].header("accept-encoding"), std::nullopt);  // nothing compressed to unpack
}

TEST(HttpClientTest, TheAnswersHeaderFieldsComeBackInOrderAndAreFoundInAnyCase) {
  StubHttpServer stub({.headers = {{"Link", "<https://h/a?page_info=1>; rel=\"next\""},
                                   {"X-Note", "  eerste  "},
                                   {"x-note", "tweede"},
                                   {"X-Raw", "caf\xC3\xA9"}},
                       .body = "{}"});
  auto answer = send_request({.url = stub.url("/orders.json")});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->header("link"), "<https://h/a?page_info=1>; rel=\"next\"");
  EXPECT_EQ(answer->header("X-NOTE"), "eerste");
  EXPECT_EQ(answer->header("x-raw"), "caf\xC3\xA9");
  EXPECT_EQ(answer->header("x-missing"), std::nullopt);
  std::vector<std::string> names;
  for (const auto& [name, value] : answer->headers) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Connection", "Content-Length", "Link", "X-Note", "x-note", "X-Raw"}));
}

TEST(HttpClientTest, AFormGoesAsMultipartPartsInOrderAndNeedsAMethodWithABody) {
  StubHttpServer stub({.body = "ok"});
  const std::string bytes("\x00\xFFbin", 5);
  auto answer =
      send_request({.method = "POST",
                    .url = stub.url("/upload"),
                    .form = {{.name = "image", .filename = "a.jpg", .content_type = "image/jpeg", .data = bytes},
                             {.name = "note", .data = "text"}}});
  ASSERT_TRUE(answer) << answer.error();
  auto seen = stub.requests();
  ASSERT_EQ(seen.size(), 1u);
  std::string boundary = seen[0].header("content-type").value_or("");
  ASSERT_TRUE(boundary.starts_with("multipart/form-data; boundary=")) << boundary;
  boundary = boundary.substr(boundary.find('=') + 1);
  EXPECT_EQ(seen[0].body, "--" + boundary +
                              "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"a.jpg\"\r\n"
                              "Content-Type: image/jpeg\r\n\r\n" +
                              bytes + "\r\n--" + boundary +
                              "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\ntext\r\n--" + boundary +
                              "--\r\n");

  auto refused = send_request({.url = stub.url("/upload"), .form = {{.name = "image", .data = bytes}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "a form needs a method with a body");
  EXPECT_EQ(stub.requests().size(), 1u);
}

TEST(HttpClientTest, ARedirectIsAnsweredAsItCameAndNotFollowed) {
  StubHttpServer target;
  StubHttpServer redirect({.status = 302, .headers = {{"Location", target.url("/elders")}}});
  auto answer = send_request({.url = redirect.url("/"), .headers = {{"apikey", "geheim"}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 302);
  EXPECT_TRUE(target.requests().empty());
}

TEST(HttpClientTest, CredentialsTravelOnlyOverHttpsOrToALoopbackAddress) {
  struct Case {
    std::string url;
    std::string error;
  };
  const std::string kPlain = "only https addresses are allowed (plain http only to a loopback address)";
  const Case cases[] = {
      {"http://192.0.2.1/zoeken", kPlain},
      {"http://localhost:1/zoeken", kPlain},  // a name, not an address: it may resolve elsewhere
      {"http://127.0.0.1.example/zoeken", kPlain},
      {"ftp://127.0.0.1/zoeken", kPlain},
      {"file:///etc/passwd", kPlain},
      {"api.example/zoeken", "the address is not a valid absolute URL"},
      {"", "the address is not a valid absolute URL"},
  };
  for (const Case& c : cases) {
    auto answer = send_request({.url = c.url, .headers = {{"apikey", "geheim"}}});
    ASSERT_FALSE(answer) << c.url;
    EXPECT_EQ(answer.error(), c.error) << c.url;
  }
}

TEST(HttpClientTest, AHeaderValueThatWouldSplitTheRequestIsRefusedWithoutShowingIt) {
  StubHttpServer stub;
  for (std::string value :
       {std::string("geheim\r\nX-Injected: 1"), std::string("geheim\nX: 1"), std::string("geh\0eim", 7)}) {
    auto answer = send_request({.url = stub.url("/"), .headers = {{"apikey", value}}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "invalid value of header `apikey`");
  }
  EXPECT_FALSE(send_request({.url = stub.url("/"), .headers = {{"api key", "x"}}}));
  EXPECT_TRUE(stub.requests().empty());
}

TEST(HttpClientTest, AnAnswerOverTheCapFailsWithOrWithoutALength) {
  for (bool with_length : {true, false}) {
    SCOPED_TRACE(with_length ? "with content-length" : "until close");
    StubHttpServer stub({.body = std::string(5000, 'x'), .content_length = with_length});
    auto answer = send_request({.url = stub.url("/")}, {.max_answer_bytes = 4096});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "the answer is larger than 4096 bytes");

    auto fits = send_request({.url = stub.url("/")}, {.max_answer_bytes = 5000});
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_EQ(fits->body.size(), 5000u);
  }
}

TEST(HttpClientTest, ASilentPeerEndsAtTheTimeLimitAndAClosedPortAtOnce) {
  StubHttpServer silent({.silent = true});
  auto answer = send_request({.url = silent.url("/")}, {.time_limit = std::chrono::milliseconds(300)});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "no complete answer within 300 ms");

  std::uint16_t closed = 0;
  {
    StubHttpServer gone;
    closed = gone.port();
  }
  auto refused = send_request({.url = "http://127.0.0.1:" + std::to_string(closed) + "/"});
  EXPECT_FALSE(refused);
}

TEST(ReasonPhraseTest, StatusTextsComeFromOurOwnTable) {
  const std::pair<int, std::string_view> cases[] = {
      {200, "200 OK"},
      {401, "401 Unauthorized"},
      {402, "402 Payment Required"},
      {404, "404 Not Found"},
      {418, "418 I'm a teapot"},
      {429, "429 Too Many Requests"},
      {511, "511 Network Authentication Required"},
      {299, "299 <unknown status code>"},
      {999, "999 <unknown status code>"},
      {0, "0 <unknown status code>"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(status_text(status), text) << status;
}

}  // namespace
}  // namespace mendavor::http_client
