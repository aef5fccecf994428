// The fixture of the provider tests that run a provider against a stub service on loopback: mock
// addresses allowed, a configuration pointing at the stub, the SyncContext of integration "int1"
// of company "default", readers of the event rows and drafts a sync stored, and the loops that
// check a provider's refusals and failures case by case.
#pragma once

#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "integrations_fixture.h"
#include "json/json.h"
#include "stub_service.h"

namespace mendavor::integrations::testing {

class ProviderTest : public IntegrationsTest {
 protected:
  void SetUp() override {
    IntegrationsTest::SetUp();
    ::setenv("MENDAVOR_ALLOW_MOCK_BASE_URL", "1", 1);
  }
  void TearDown() override {
    ::unsetenv("MENDAVOR_ALLOW_MOCK_BASE_URL");
    IntegrationsTest::TearDown();
  }

  // {"mock_base_url": base, members...}.
  void set_config(std::string_view base, std::string_view members) {
    config_ = *json::parse(fmt::format(R"({{"mock_base_url":"{}"{}{}}})", base, members.empty() ? "" : ",", members));
  }
  SyncContext context(std::optional<std::string_view> cursor = std::nullopt) {
    return {pool(), "int1", "default", config_, credentials_, cursor, sandbox_, &key_};
  }

  // "external_id event_type match_status match_confidence" of every event row, NULL written out.
  std::vector<std::string> rows() {
    auto found = pool().fetch_all(
        "SELECT external_id, event_type, COALESCE(match_status, 'NULL') AS s, COALESCE(match_confidence, 'NULL') AS c "
        "FROM integration_events ORDER BY external_id, event_type");
    EXPECT_TRUE(found);
    std::vector<std::string> out;
    for (const auto& row : found.value_or(std::vector<storage::Row>{})) {
      out.push_back(fmt::format("{} {} {} {}", *row.text("external_id"), *row.text("event_type"), *row.text("s"),
                                *row.text("c")));
    }
    return out;
  }
  // The stored draft of one event row, when it has one that reads.
  std::optional<SuggestedBooking> draft_of(std::string_view external_id, std::string_view type) {
    auto stored = text("SELECT suggested_lines_json FROM integration_events WHERE external_id = ?1 AND event_type = ?2",
                       {external_id, type});
    return stored ? parse_suggested_booking(*stored) : std::nullopt;
  }

  // "kind: text" of an error.
  static std::string error_of(const IntegrationError& error) {
    return fmt::format("{}: {}", error.kind_name(), error.text());
  }

  // {status, kind, text}: `target` answering `status` makes the connection test fail with that error.
  void expect_connection_refusals(const IntegrationProvider& provider, StubService& stub, const std::string& target,
                                  std::span<const std::tuple<int, std::string_view, std::string_view>> refusals) {
    for (const auto& [status, kind, text] : refusals) {
      stub.answer(target, mendavor::testing::StubReply{.status = status, .body = "down"});
      auto tested = provider.test_connection(context());
      ASSERT_FALSE(tested) << status;
      EXPECT_EQ(tested.error().kind_name(), kind);
      EXPECT_EQ(tested.error().text(), text);
    }
  }
  // {credentials, sandbox, "kind: text"}: both the connection test and a sync refuse them so.
  void expect_keys_refused(const IntegrationProvider& provider,
                           std::span<const std::tuple<std::string_view, bool, std::string_view>> cases) {
    for (const auto& [credentials, sandbox, want] : cases) {
      credentials_ = *json::parse(credentials);
      sandbox_ = sandbox;
      for (bool sync : {false, true}) {
        const IntegrationError error =
            sync ? provider.sync(context()).error() : provider.test_connection(context()).error();
        EXPECT_EQ(error_of(error), want) << credentials;
      }
    }
  }

  // A run whose `target` answers `reply` fails with an error text that starts with `want`.
  struct Failure {
    std::string_view name;
    std::string target;
    mendavor::testing::StubReply reply;
    std::string want;
  };
  // Each failure on its own, with `page_target` answering `page` (a page whose cursor comes back).
  void expect_failures(const IntegrationProvider& provider, StubService& stub, std::span<const Failure> failures,
                       const std::string& page_target, const std::string& page) {
    for (const Failure& c : failures) {
      SCOPED_TRACE(c.name);
      stub.clear();
      stub.answer(c.target, c.reply);
      stub.answer(page_target, page);
      auto run = provider.sync(context());
      ASSERT_FALSE(run);
      const std::string got = error_of(run.error());
      EXPECT_TRUE(got.starts_with(c.want)) << got;
    }
  }

  json::Value config_ = json::Value::object();
  json::Value credentials_ = json::Value::object();
  bool sandbox_ = false;
};

}  // namespace mendavor::integrations::testing
