// The auto-confirm pass: which modes book which confidences, and what makes it book nothing.
#include "integrations/auto_confirm.h"

#include "integrations_fixture.h"
#include "support/log_capture.h"

namespace mendavor::integrations::testing {
namespace {

TEST(AutoConfirmMode, OnlyTheExactTextsOfAnObjectsKeyChooseAMode) {
  const std::pair<std::string_view, AutoConfirmMode> cases[] = {
      {R"({"auto_confirm_mode":"green_only"})", AutoConfirmMode::GreenOnly},
      {R"({"x":1,"auto_confirm_mode":"always"})", AutoConfirmMode::Always},
      {R"({"auto_confirm_mode":"never"})", AutoConfirmMode::Never},
      {R"({"auto_confirm_mode":"Always"})", AutoConfirmMode::Never},
      {R"({"auto_confirm_mode":"ALWAYS"})", AutoConfirmMode::Never},
      {R"({"auto_confirm_mode":" always"})", AutoConfirmMode::Never},
      {R"({"auto_confirm_mode":1})", AutoConfirmMode::Never},
      {R"({"auto_confirm_mode":null})", AutoConfirmMode::Never},
      {"{}", AutoConfirmMode::Never},
      {R"(["always"])", AutoConfirmMode::Never},
      {"not json", AutoConfirmMode::Never},
  };
  for (const auto& [config, mode] : cases) EXPECT_EQ(read_auto_confirm_mode(config), mode) << config;
}

class AutoConfirmTest : public IntegrationsTest {
 protected:
  // Drafts of every confidence class, all confirmable.
  void add_every_confidence(std::string_view integration = "int1") {
    const std::optional<std::string> confidences[] = {"high", "medium", "low", "none", std::nullopt, "High"};
    int n = 0;
    for (const auto& confidence : confidences) {
      add_draft(std::string(integration) + "-" + confidence.value_or("null") + std::to_string(n++),
                suggestion("2024-03-15"), "pending_review", confidence, integration);
    }
  }
  std::vector<std::string> booked() {
    std::vector<std::string> out;
    auto rows = pool().fetch_all(
        "SELECT match_confidence FROM integration_events WHERE match_status = "
        "'auto_booked' ORDER BY match_confidence");
    for (const auto& row : *rows) out.push_back(row.lenient_text("match_confidence").value_or("NULL"));
    return out;
  }
};

TEST_F(AutoConfirmTest, GreenOnlyBooksOnlyHighAndAlwaysBooksEveryRatedDraft) {
  add_integration("int1", "fake", "default", R"({"auto_confirm_mode":"green_only"})");
  add_every_confidence();
  EXPECT_EQ(auto_confirm_drafts(*context_, "int1", "default"), 1u);
  EXPECT_EQ(booked(), (std::vector<std::string>{"high"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);

  ASSERT_TRUE(pool().execute(R"(UPDATE integrations SET config_json = '{"auto_confirm_mode":"always"}')"));
  EXPECT_EQ(auto_confirm_drafts(*context_, "int1", "default"), 2u);
  EXPECT_EQ(booked(), (std::vector<std::string>{"high", "low", "medium"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events WHERE match_status = 'pending_review'"), 3)
      << "none, NULL and High stay for review";
}

TEST_F(AutoConfirmTest, WithoutASyncJournalOrAModeOrTheRowNothingIsBooked) {
  add_integration("int1", "fake", "default", R"({"auto_confirm_mode":"always"})", std::nullopt);
  add_integration("int2", "fake", "default", "{}");
  add_every_confidence("int1");
  add_every_confidence("int2");
  EXPECT_EQ(auto_confirm_drafts(*context_, "int1", "default"), 0u);
  EXPECT_EQ(auto_confirm_drafts(*context_, "int2", "default"), 0u);
  EXPECT_EQ(auto_confirm_drafts(*context_, "int1", "other"), 0u);
  EXPECT_EQ(auto_confirm_drafts(*context_, "missing", "default"), 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

TEST_F(AutoConfirmTest, AFailingDraftIsLoggedAndTheNextIsBooked) {
  mendavor::testing::LogCapture log;
  add_integration("int1", "fake", "default", R"({"auto_confirm_mode":"always"})");
  SuggestedBooking with_issues = *parse_suggested_booking(suggestion());
  with_issues.issues = {"unknown relation"};
  add_draft("a-first", write_suggested_booking(with_issues));
  add_draft("b-second", suggestion());
  EXPECT_EQ(auto_confirm_drafts(*context_, "int1", "default"), 1u);
  EXPECT_EQ(text("SELECT match_status FROM integration_events WHERE id = 'a-first'"), "pending_review");
  EXPECT_EQ(text("SELECT match_status FROM integration_events WHERE id = 'b-second'"), "auto_booked");
  EXPECT_TRUE(log.contains(log::Level::warn,
                           "auto-confirm: draft a-first for integration int1 failed: config invalid: suggestion has "
                           "unresolved issues: unknown relation"));
}

}  // namespace
}  // namespace mendavor::integrations::testing
