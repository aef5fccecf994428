// The version route and the update check against a stub release manifest on 127.0.0.1: the
// version comparison, the three answers, and manifests that fail without an error status.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>

#include "api/api_fixture.h"
#include "support/stub_http_server.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;
class UpdateCheckTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    user_ = session_header(add_session(add_user("reader", {{"default", "Readonly"}})));
  }
  // The manifest server answers every request with `reply`.
  void serve(StubReply reply) {
    stub_ = std::make_unique<StubHttpServer>(std::move(reply));
    set("update_check_url", stub_->url("/latest.json"));
  }
  http::Response check() { return call("GET", "/api/v1/settings/version-check", {user_}); }
  std::string source() const { return stub_->url("/latest.json"); }

  std::pair<std::string, std::string> user_;
  std::unique_ptr<StubHttpServer> stub_;
};

TEST_F(UpdateCheckTest, TheVersionRouteIsPublic) {
  auto version = call("GET", "/api/v1/settings/version");
  EXPECT_EQ(version.status, 200);
  EXPECT_EQ(version.body, R"({"current":"0.94.0"})");
}

TEST_F(UpdateCheckTest, AManifestIsFetchedWithTheAgentAndComparedWithTheRunningVersion) {
  serve({.body = R"({"latest":"v0.95","download_url":"https://x/d","notes":"Nieuw","released_at":"2026-01-02"})"});
  auto answer = check();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, fmt::format(R"({{"current":"0.94.0","latest":"v0.95","released_at":"2026-01-02",)"
                                     R"("download_url":"https://x/d","notes":"Nieuw","update_available":true,)"
                                     R"("enabled":true,"source":"{}"}})",
                                     source()));
  ASSERT_EQ(stub_->requests().size(), 1u);
  EXPECT_EQ(stub_->requests()[0].method, "GET");
  EXPECT_EQ(stub_->requests()[0].target, "/latest.json");
  EXPECT_EQ(stub_->requests()[0].header("user-agent"), "Mendavor/0.94.0");

  const std::pair<std::string_view, bool> latest[] = {
      {R"("0.95.0")", true},       {R"("0.94.10")", true},   {R"("0.94.0")", false}, {R"("0.94")", false},
      {R"("0.94.0-beta")", false}, {R"("0.94.0.7")", false}, {R"("V1.0.0")", false}, {R"(" 1.0.0 ")", true},
  };
  for (const auto& [text, newer] : latest) {
    serve({.body = fmt::format(R"({{"latest":{}}})", text)});
    auto body = body_json(check());
    EXPECT_EQ(body.find("update_available")->as_bool(), newer) << text;
    EXPECT_EQ(json::to_string(*body.find("latest")), text) << "published untrimmed";
  }
}

TEST_F(UpdateCheckTest, MembersThatAreNoStringsCountAsAbsent) {
  for (std::string_view manifest :
       {R"({"download_url":1,"notes":true,"released_at":{},"latest":2})", "[1]", R"("0.99")"}) {
    serve({.body = std::string(manifest)});
    EXPECT_EQ(check().body, fmt::format(R"({{"current":"0.94.0","latest":"","released_at":null,"download_url":null,)"
                                        R"("notes":null,"update_available":false,"enabled":true,"source":"{}"}})",
                                        source()))
        << manifest;
  }
}

TEST_F(UpdateCheckTest, OnlyFalseSwitchesTheCheckOff) {
  serve({.body = R"({"latest":"9.0.0"})"});
  set("update_check_enabled", "false");
  EXPECT_EQ(check().body, R"({"current":"0.94.0","enabled":false,"update_available":false})");
  EXPECT_TRUE(stub_->requests().empty());
  for (std::string_view value : {"False", "0", "no"}) {
    set("update_check_enabled", value);
    EXPECT_EQ(body_json(check()).find("update_available")->as_bool(), true) << value;
  }
}

TEST_F(UpdateCheckTest, AFailedFetchIsAnAnswerWithItsReason) {
  struct Case {
    StubReply reply;
    std::string_view reason;  // the whole reason, or its start when it ends in ": "
  };
  const Case cases[] = {
      {{.status = 500, .body = "{}"}, "HTTP 500 Internal Server Error"},
      {{.status = 404}, "HTTP 404 Not Found"},
      {{.status = 599}, "HTTP 599 <unknown status code>"},
      {{.status = 301, .headers = {{"Location", "https://elsewhere"}}}, "HTTP 301 Moved Permanently"},
      {{.body = "<html>not json</html>"}, "parse: "},
      {{.body = R"({"latest":"0.95")"}, "parse: "},
      {{.body = std::string(1024 * 1024 + 1, ' ')}, "fetch: "},
  };
  for (const Case& c : cases) {
    serve(c.reply);
    auto answer = check();
    EXPECT_EQ(answer.status, 200);
    auto body = body_json(answer);
    std::string reason = body.find("reason")->as_string();
    if (c.reason.ends_with(": ")) {
      EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
      body.set("reason", std::string(c.reason));
    }
    EXPECT_EQ(json::to_string(body),
              fmt::format(R"({{"current":"0.94.0","enabled":true,"update_available":false,"check_failed":true,)"
                          R"("reason":"{}","source":"{}"}})",
                          c.reason, source()));
  }
  // Not an address the client will ask.
  set("update_check_url", "ftp://127.0.0.1/latest.json");
  EXPECT_TRUE(body_json(check()).find("reason")->as_string().starts_with("fetch: "));
}

TEST_F(UpdateCheckTest, AManifestThatNeverComesEndsTheCheckAfterFiveSeconds) {
  serve({.silent = true});
  const auto started = std::chrono::steady_clock::now();
  auto body = body_json(check());
  EXPECT_EQ(body.find("check_failed")->as_bool(), true);
  EXPECT_EQ(body.find("reason")->as_string(), "fetch: no complete answer within 5000 ms");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

}  // namespace
}  // namespace mendavor::api::testing
