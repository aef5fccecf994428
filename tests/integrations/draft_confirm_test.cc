// Confirming drafts into bookings: the states and suggestions that are refused with nothing
// written, the booking that is made, its period, the approval rules, and the one commit of the
// booking and the draft's status.
#include "integrations/draft_confirm.h"

#include "integrations_fixture.h"
#include "support/log_capture.h"

namespace mendavor::integrations::testing {
namespace {

class DraftConfirmTest : public IntegrationsTest {
 protected:
  void SetUp() override {
    IntegrationsTest::SetUp();
    add_integration("int1");
  }
  IntegrationResult<ConfirmOutcome> confirm(std::string_view draft, std::optional<std::string> journal = std::nullopt,
                                            bool auto_booked = false, std::string_view company = "default") {
    return confirm_draft(context_->pool, company, draft, journal, auto_booked, {"jan", nullptr});
  }
  std::string refusal(std::string_view draft, std::optional<std::string> journal = std::nullopt) {
    auto confirmed = confirm(draft, journal);
    EXPECT_FALSE(confirmed) << draft;
    return confirmed ? "" : confirmed.error().message();
  }
  void expect_nothing_written(std::string_view draft) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0) << draft;
    EXPECT_EQ(text("SELECT transaction_id FROM integration_events WHERE id = ?1", {draft}), std::nullopt) << draft;
  }
};

TEST_F(DraftConfirmTest, BooksTheSuggestionInItsPeriodAndMarksTheDraftWithTheBookingNumber) {
  add_draft("d1", suggestion("2024-03-15"));
  auto confirmed = confirm("d1");
  ASSERT_TRUE(confirmed) << confirmed.error().message();
  EXPECT_EQ(confirmed->draft_id, "d1");
  auto booking = context_->pool.get_transaction("default", confirmed->transaction_id);
  ASSERT_TRUE(booking && *booking);
  const Transaction& stored = **booking;
  EXPECT_EQ(stored.journal_id, "BANK");
  EXPECT_EQ(stored.description, "Betaling");
  EXPECT_EQ(stored.fiscal_year, 2024);
  EXPECT_EQ(stored.period_number, 3);
  ASSERT_EQ(stored.lines.size(), 2u);
  EXPECT_EQ(stored.lines[0].debit_credit, DebitCredit::Debit);
  EXPECT_EQ(stored.lines[0].amount.to_string(), "121.00");
  EXPECT_EQ(stored.lines[0].doc_ref, "inv-7");
  EXPECT_EQ(stored.lines[0].invoice_ref, "inv-7");
  EXPECT_EQ(stored.lines[0].base_amount, std::nullopt);
  EXPECT_EQ(stored.lines[1].debit_credit, DebitCredit::Credit);
  EXPECT_EQ(stored.lines[1].relation_id, "R1");
  for (const auto& line : stored.lines) EXPECT_EQ(format_date(line.effective_date), "2024-03-15");
  EXPECT_EQ(text("SELECT match_status FROM integration_events WHERE id = 'd1'"), "confirmed");
  EXPECT_EQ(text("SELECT typeof(transaction_id) || ':' || transaction_id FROM integration_events WHERE id = 'd1'"),
            "text:" + std::to_string(confirmed->transaction_id));

  add_draft("d2", suggestion("2024-03-16"));
  auto automatic = confirm("d2", std::nullopt, true);
  ASSERT_TRUE(automatic);
  EXPECT_EQ(automatic->transaction_id, confirmed->transaction_id + 1);
  EXPECT_EQ(text("SELECT match_status FROM integration_events WHERE id = 'd2'"), "auto_booked");
  EXPECT_EQ(refusal("d2"), "config invalid: draft not in pending_review state") << "a booked draft is not booked twice";
}

TEST_F(DraftConfirmTest, ADraftThatDoesNotWaitForReviewIsRefusedAndLeftAlone) {
  const std::optional<std::string> states[] = {
      std::nullopt, "confirmed", "auto_booked", "rejected", "settlement_pending_bank", "Pending_Review"};
  int n = 0;
  for (const auto& state : states) {
    std::string id = "s" + std::to_string(n++);
    add_draft(id, suggestion(), state);
    EXPECT_EQ(refusal(id), "config invalid: draft not in pending_review state") << state.value_or("NULL");
    expect_nothing_written(id);
    EXPECT_EQ(text("SELECT match_status FROM integration_events WHERE id = ?1", {id}), state);
  }
}

TEST_F(DraftConfirmTest, ADraftOfAnotherCompanyIsNotFound) {
  add_integration("int2", "fake", "other");
  add_draft("theirs", suggestion(), "pending_review", "high", "int2", "other");
  EXPECT_EQ(refusal("theirs"), "integration not found: theirs");
  EXPECT_EQ(refusal("nothing"), "integration not found: nothing");
  EXPECT_EQ(text("SELECT match_status FROM integration_events WHERE id = 'theirs'"), "pending_review");
}

TEST_F(DraftConfirmTest, AStoredSuggestionThatDoesNotReadIsNoSuggestion) {
  const std::string line = R"({"account_id":"1100","debit":"1","credit":"0","description":"x"})";
  const std::optional<std::string> stored[] = {
      std::nullopt,
      "not json",
      R"({"date":"2024-03-15","description":"d","lines":[],"issues":[],"date":"2024-03-16"})",  // a member twice
      R"({"date":"2024-03-15","description":"d","lines":[{"account_id":"1100","debit":1,"credit":"0","description":"x"}],"issues":[]})",
      R"({"date":"2024-03-15","description":"d","lines":[)" + line + "]}",  // no issues
      R"({"date":"2024-03-15","description":"d","lines":[{"account_id":"1100","credit":"1","description":"x"}],"issues":[]})",
      R"({"date":"2024-03-15","description":"d","lines":[)" + line + R"(],"issues":[1]})",
  };
  int n = 0;
  for (const auto& text_stored : stored) {
    std::string id = "b" + std::to_string(n++);
    add_draft(id, text_stored);
    EXPECT_EQ(refusal(id), "config invalid: no valid booking suggestion") << text_stored.value_or("NULL");
    expect_nothing_written(id);
  }
  // Unknown members are skipped, and the optional line members may be null.
  add_draft("ok",
            R"({"extra":1,"date":"2024-03-15","description":"d","issues":[],"lines":[)"
            R"({"account_id":"1100","debit":"5","credit":"0","description":"x","relation_id":null},)"
            R"({"account_id":"8000","debit":"0","credit":"5","description":"y","matched_transaction_id":null}]})");
  EXPECT_TRUE(confirm("ok"));
}

TEST_F(DraftConfirmTest, IssuesAreReportedBeforeTheJournalIsLookedFor) {
  add_integration("nojournal", "fake", "default", "{}", std::nullopt);
  SuggestedBooking with_issues = *parse_suggested_booking(suggestion());
  with_issues.issues = {"a", "b"};
  add_draft("issues", write_suggested_booking(with_issues), "pending_review", "high", "nojournal");
  EXPECT_EQ(refusal("issues"), "config invalid: suggestion has unresolved issues: a, b");

  add_draft("plain", suggestion(), "pending_review", "high", "nojournal");
  EXPECT_EQ(refusal("plain"), "config invalid: no journal configured");
  expect_nothing_written("plain");
  ASSERT_TRUE(
      pool().execute("INSERT INTO journals (company_id, id, description, journal_type) VALUES ('default', "
                     "'MEMO', 'Memoriaal', 'Memorial')"));
  auto chosen = confirm("plain", "MEMO");
  ASSERT_TRUE(chosen) << "an override is used without looking at the integration";
  EXPECT_EQ((*context_->pool.get_transaction("default", chosen->transaction_id))->journal_id, "MEMO");
}

TEST_F(DraftConfirmTest, DatesAndLinesThatCannotBeBookedAreRefusedWithNothingWritten) {
  struct Case {
    std::string date;
    std::vector<std::pair<std::string, std::string>> lines;  // debit, credit on accounts 1100, 8000, ...
    std::string expected;
  };
  const Case cases[] = {
      {"2024-13-01", {{"1", "0"}, {"0", "1"}}, "config invalid: invalid date 2024-13-01"},
      {"01-02-2024", {{"1", "0"}, {"0", "1"}}, "config invalid: invalid date 01-02-2024"},
      {"2024-03-15", {{"1", "0"}, {"0", "0"}}, "config invalid: zero-amount line"},
      {"2024-03-15", {{"100", "0"}, {"0", "90"}}, "config invalid: transaction not balanced"},
      {"2024-03-15", {}, "config invalid: Transaction must have at least one line"},
      {"2024-03-15", {{"1", "0"}, {"0", "1"}, {"", ""}}, "config invalid: zero-amount line"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SuggestedBooking booking{c.date, "x", {}, {}};
    const char* accounts[] = {"1100", "8000", "1100"};
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      auto amount = [](const std::string& text) { return text.empty() ? Decimal(0) : *Decimal::parse(text); };
      booking.lines.push_back(
          {accounts[i], amount(c.lines[i].first), amount(c.lines[i].second), "l", std::nullopt, std::nullopt});
    }
    std::string id = "c" + std::to_string(n++);
    add_draft(id, write_suggested_booking(booking));
    EXPECT_EQ(refusal(id), c.expected) << c.date;
    expect_nothing_written(id);
    EXPECT_EQ(text("SELECT match_status FROM integration_events WHERE id = ?1", {id}), "pending_review");
  }
  SuggestedBooking blank = *parse_suggested_booking(suggestion());
  blank.lines[1].account_id = "  ";
  add_draft("blank", write_suggested_booking(blank));
  EXPECT_EQ(refusal("blank"), "config invalid: Line 2 has empty account_id");
}

TEST_F(DraftConfirmTest, AnUnbalancedBookingIsLoggedWithTheJournalsText) {
  mendavor::testing::LogCapture log;
  SuggestedBooking booking{"2024-03-15", "x", {}, {}};
  booking.lines.push_back({"1100", Decimal(100), Decimal(0), "", std::nullopt, std::nullopt});
  booking.lines.push_back({"8000", Decimal(0), Decimal(90), "", std::nullopt, std::nullopt});
  add_draft("u", write_suggested_booking(booking));
  EXPECT_EQ(refusal("u"), "config invalid: transaction not balanced");
  EXPECT_TRUE(
      log.contains(log::Level::warn, "confirm_draft journal error: Transaction not balanced: debit 100 != credit 90"));
}

TEST_F(DraftConfirmTest, ToJournalLineTakesThePositiveSide) {
  const Date date{std::chrono::year{2024}, std::chrono::March, std::chrono::day{15}};
  struct Case {
    std::string debit, credit;
    std::optional<DebitCredit> side;
    std::string amount;
  };
  const Case cases[] = {
      {"10.00", "5.00", DebitCredit::Debit, "10.00"},
      {"-3", "7.50", DebitCredit::Credit, "7.50"},
      {"0", "0", std::nullopt, ""},
      {"-1", "-1", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SuggestedLine line{"1100", *Decimal::parse(c.debit), *Decimal::parse(c.credit), "d", std::nullopt, "m"};
    auto converted = to_journal_line(4, line, date);
    if (!c.side) {
      ASSERT_FALSE(converted);
      EXPECT_EQ(converted.error(), IntegrationError::config("zero-amount line"));
      continue;
    }
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->line_nr, 4);
    EXPECT_EQ(converted->debit_credit, *c.side);
    EXPECT_EQ(converted->amount.to_string(), c.amount);
  }
}

TEST_F(DraftConfirmTest, AClosedPeriodRefusesAndAMissingPeriodBooks) {
  add_draft("open", suggestion("2024-03-15"));
  ASSERT_TRUE(confirm("open")) << "no fiscal period exists for the date";
  ASSERT_TRUE(pool().execute(
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date, status) "
      "VALUES ('default', 2024, 4, 'April', '2024-04-01', '2024-04-30', 'Closed')"));
  add_draft("closed", suggestion("2024-04-10"));
  EXPECT_EQ(refusal("closed"), "config invalid: period closed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
}

TEST_F(DraftConfirmTest, ACompanyWhoseYearStartsInAprilBooksMarchInThePreviousYear) {
  ASSERT_TRUE(pool().execute(
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date, status) "
      "VALUES ('default', 2023, 12, 'Maart', '2024-03-01', '2024-03-31', 'Open')"));
  add_draft("d", suggestion("2024-03-15"));
  auto confirmed = confirm("d");
  ASSERT_TRUE(confirmed);
  auto stored = *context_->pool.get_transaction("default", confirmed->transaction_id);
  EXPECT_EQ(stored->fiscal_year, 2023);
  EXPECT_EQ(stored->period_number, 12);
}

TEST_F(DraftConfirmTest, AHardRuleHoldsTheBookingAndTheDraftIsStillBooked) {
  ASSERT_TRUE(
      pool().execute("INSERT INTO approval_rules (id, company_id, name, trigger_json, mode, enabled) "
                     "VALUES ('r', 'default', 'Bank', ?1, 'hard', 1)",
                     {R"({"type":"journal","journal_id":"BANK"})"}));
  add_draft("d", suggestion());
  auto confirmed = confirm("d");
  ASSERT_TRUE(confirmed);
  const std::int64_t id = confirmed->transaction_id;
  EXPECT_EQ(count("SELECT is_posted FROM transactions WHERE id = ?1", {id}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE transaction_id = ?1 AND status = 'pending' "
                  "AND requested_by = 'jan'",
                  {id}),
            1);
  EXPECT_EQ(text("SELECT match_status FROM integration_events WHERE id = 'd'"), "confirmed");
}

TEST_F(DraftConfirmTest, AFailingApprovalEngineHoldsTheBookingAndTheDraftIsStillBooked) {
  ASSERT_TRUE(
      pool().execute("INSERT INTO approval_rules (id, company_id, name, trigger_json, mode, enabled) "
                     "VALUES ('r', 'default', 'Bank', ?1, 'soft', 1)",
                     {R"({"type":"journal","journal_id":"BANK"})"}));
  ASSERT_TRUE(pool().execute_batch(
      "CREATE TRIGGER fail_requests BEFORE INSERT ON approval_requests BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
  add_draft("d", suggestion());
  auto confirmed = confirm("d");
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(count("SELECT is_posted FROM transactions WHERE id = ?1", {confirmed->transaction_id}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests"), 0);
  EXPECT_EQ(text("SELECT match_status FROM integration_events WHERE id = 'd'"), "confirmed");
}

// Another confirm that books the draft between this one's read and its write (here: a trigger
// that marks the draft when the booking row goes in) makes this one undo its booking.
TEST_F(DraftConfirmTest, ADraftBookedMeanwhileIsNotBookedTwice) {
  add_draft("d", suggestion());
  ASSERT_TRUE(pool().execute_batch(
      "CREATE TRIGGER other_confirm AFTER INSERT ON transactions BEGIN "
      "UPDATE integration_events SET match_status = 'confirmed', transaction_id = 'other' WHERE id = 'd'; END;"));
  EXPECT_EQ(refusal("d"), "config invalid: draft not in pending_review state");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines"), 0);
  EXPECT_EQ(text("SELECT match_status FROM integration_events WHERE id = 'd'"), "pending_review");
}

}  // namespace
}  // namespace mendavor::integrations::testing
