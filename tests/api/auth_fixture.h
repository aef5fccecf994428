// The login module on a seeded database: the API fixture with a master key, users with real
// password hashes, the login call, a pinned clock and codes from Debian's oathtool.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "api_fixture.h"
#include "core/clock.h"
#include "crypto/password.h"
#include "crypto/random.h"
#include "integrations/context.h"
#include "totp/tool.h"

namespace mendavor::api::testing {

// 2026-01-01T00:00:00Z, a multiple of the 30-second TOTP step.
inline constexpr std::int64_t kPinnedEpoch = 1'767'225'600;

class AuthTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    secrets::MasterKey key{};
    ASSERT_TRUE(crypto::random_bytes(key));
    state_.integrations =
        std::make_shared<const integrations::IntegrationsContext>(integrations::IntegrationsContext{state_.pool, key});
    build_router();
    pin(0);
  }

  // Pins the clock `seconds` after kPinnedEpoch.
  void pin(std::int64_t seconds) {
    now_ = seconds;
    clock::set_for_testing(clock::TimePoint(std::chrono::seconds(kPinnedEpoch + seconds)));
  }
  void advance(std::int64_t seconds) { pin(now_ + seconds); }
  std::string now_text() const { return clock::now_rfc3339(); }

  // A user as add_user makes it, with a real hash of `password`.
  std::string add_login_user(std::string_view username, std::string_view password,
                             std::initializer_list<Grant> groups = {},
                             std::initializer_list<std::string_view> companies = {}, bool active = true) {
    std::string id = add_user(username, groups, companies, active);
    auto hash = crypto::hash_password(password);
    EXPECT_TRUE(hash);
    EXPECT_TRUE(pool().execute("UPDATE users SET password_hash = ?2 WHERE id = ?1", {id, *hash}));
    return id;
  }

  // POST /api/v1/auth/<path> with a JSON body, from `peer`.
  http::Response post(std::string_view path, std::string body,
                      std::initializer_list<std::pair<std::string, std::string>> headers = {},
                      std::string_view peer = "127.0.0.1") {
    http::Request request = make_request("POST", "/api/v1/auth" + std::string(path), headers, std::move(body));
    request.headers.add("content-type", "application/json");
    request.peer_address = std::string(peer);
    return call(std::move(request));
  }
  http::Response get(std::string_view path, std::initializer_list<std::pair<std::string, std::string>> headers = {}) {
    return call("GET", "/api/v1/auth" + std::string(path), headers);
  }

  http::Response login(std::string_view username, std::string_view password, std::string_view peer = "127.0.0.1") {
    json::Value body = json::Value::object();
    body.set("username", std::string(username));
    body.set("password", std::string(password));
    return post("/login", json::to_string(body), {}, peer);
  }

  // The session id of a 200 login answer ("" otherwise).
  static std::string session_of(const http::Response& response) {
    const json::Value value = body_json(response);
    const json::Value* id = value.is_object() ? value.find("session_id") : nullptr;
    return id && id->is_string() ? id->as_string() : std::string();
  }

  // The `error` text of a JSON error answer.
  static std::string error_of(const http::Response& response) {
    const json::Value value = body_json(response);
    const json::Value* error = value.is_object() ? value.find("error") : nullptr;
    return error && error->is_string() ? error->as_string() : response.body;
  }

  // The code of `secret` at the pinned time plus `offset` seconds, by oathtool.
  std::string code_at(std::string_view secret, std::int64_t offset = 0) const {
    auto run = mendavor::testing::run_tool("oathtool --totp -b " + std::string(secret) + " --now @" +
                                           std::to_string(kPinnedEpoch + now_ + offset));
    EXPECT_EQ(run.status, 0) << run.output;
    while (!run.output.empty() && (run.output.back() == '\n' || run.output.back() == '\r')) run.output.pop_back();
    return run.output;
  }

  std::int64_t count(std::string_view sql, const storage::Params& params = {}) {
    auto n = pool().fetch_int(sql, params);
    EXPECT_TRUE(n) << sql;
    return n ? *n : -1;
  }
  std::string text(std::string_view sql, const storage::Params& params = {}) {
    auto row = pool().fetch_optional(sql, params);
    EXPECT_TRUE(row) << sql;
    if (!row || !*row) return "<no row>";
    const storage::SqlValue& v = (*row)->at(0);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    return "NULL";
  }
  // The audit actions written so far, oldest first, as "action entity_id details".
  std::vector<std::string> audit_rows() {
    std::vector<std::string> out;
    auto rows = pool().fetch_all("SELECT action, entity_id, COALESCE(details, '-') AS d FROM audit_log ORDER BY id");
    EXPECT_TRUE(rows);
    if (!rows) return out;
    for (const storage::Row& row : *rows) {
      out.push_back(*row.lenient_text("action") + " " + *row.lenient_text("entity_id") + " " + *row.lenient_text("d"));
    }
    return out;
  }

  std::int64_t now_ = 0;
};

}  // namespace mendavor::api::testing
