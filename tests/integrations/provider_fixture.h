// The fixture of the provider tests that run a provider against a stub service on loopback: mock
// addresses allowed, a configuration pointing at the stub, the SyncContext of integration "int1"
// of company "default", and readers of the event rows and drafts a sync stored.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integrations_fixture.h"
#include "json/json.h"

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

  json::Value config_ = json::Value::object();
  json::Value credentials_ = json::Value::object();
  bool sandbox_ = false;
};

}  // namespace mendavor::integrations::testing
