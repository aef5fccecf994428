// The restart route in-process: who may ask for it, its answer, and that the process restart is
// handed over only after the checks (the real restart is in tests/e2e/settings_test.cc).
#include <gtest/gtest.h>

#include "api/api_fixture.h"
#include "support/log_capture.h"

namespace mendavor::api::testing {
namespace {

class RestartTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    state_.restart_process = [this] { ++restarts_; };
    build_router();
  }
  http::Response restart(const std::pair<std::string, std::string>& who) {
    return call("POST", "/api/v1/settings/restart", {who});
  }
  int restarts_ = 0;
};

TEST_F(RestartTest, AnAdministratorGetsTheAnswerAndTheRestartStarts) {
  mendavor::testing::LogCapture log;
  auto admin = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  auto answer = restart(admin);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body,
            R"({"status":"restarting","message":"Server-proces sluit af; zelf-respawn-helper is gestart. UI ververst )"
            R"(zichzelf zodra de server weer reageert."})");
  EXPECT_EQ(restarts_, 1);
  EXPECT_TRUE(log.contains(log::Level::info, "restart_app: admin requested process restart"));
}

TEST_F(RestartTest, EveryoneElseIsRefusedAndNothingStarts) {
  mendavor::testing::LogCapture log;
  // admin.users alone, admin.settings alone, a bookkeeper, the administrator of another company,
  // and an API key of an administrator.
  ASSERT_TRUE(
      pool().execute_batch("INSERT INTO groups (id, company_id, name) VALUES ('g-users', 'default', 'Users'), "
                           "('g-settings', 'default', 'Settings');"
                           "INSERT INTO group_permissions (company_id, group_id, permission_key) VALUES "
                           "('default', 'g-users', 'admin.users'), ('default', 'g-settings', 'admin.settings');"));
  const std::pair<std::string, std::string> callers[] = {
      session_header(add_session(add_user("users", {{"default", "Users"}}))),
      session_header(add_session(add_user("settings", {{"default", "Settings"}}))),
      session_header(add_session(add_user("keeper", {{"default", "Boekhouder"}}))),
      session_header(add_session(add_user("acme-admin", {{"acme", "Admin"}}, {"acme"}))),
      bearer(add_api_key(add_user("key-admin", {{"default", "Admin"}}), "")),
  };
  for (const auto& caller : callers) {
    auto refused = restart(caller);
    EXPECT_TRUE(refused.status == 401 || refused.status == 403) << refused.status << " " << refused.body;
  }
  EXPECT_EQ(call("POST", "/api/v1/settings/restart").status, 401);
  EXPECT_EQ(restarts_, 0);
  EXPECT_FALSE(log.contains(log::Level::info, "restart_app"));
}

}  // namespace
}  // namespace mendavor::api::testing
