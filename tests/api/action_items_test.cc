// The start screen's action items: the route (its company, the empty answer), the counted kinds
// and their ranking, the open periods and years, the quiet bank journal, and that a failing
// statement only drops its own item. The VAT quarters by date are tested on the store in
// tests/collaboration/.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"
#include "collaboration/action_items.h"
#include "collaboration/action_items_fixture.h"
#include "support/scoped_time_zone.h"

namespace mendavor::api::testing {
namespace {

using namespace std::chrono;

class ActionItemsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    clock::set_for_testing(clock::TimePoint(sys_days{2025y / April / 15} + 12h));
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    // The journals are the test's own: a quiet bank journal is an item.
    ASSERT_TRUE(pool().execute("DELETE FROM journals"));
    ASSERT_TRUE(pool().execute_batch(collaboration::testing::kActionItemJournals));
  }

  http::Response items(std::string_view query = "") {
    return call("GET", fmt::format("/api/v1/action-items{}", query), {admin_});
  }
  void add_booking(std::string_view company, std::string_view journal, std::string_view date, int year, int period,
                   std::string_view review = "open") {
    collaboration::testing::add_bare_booking(pool(), ++next_booking_, company, journal, date, year, period, review);
  }
  void add_staged(std::string_view company, std::string_view status) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, "
                       "status, dedup_hash) VALUES (?1, '2025-04-01', '1.00', 'Debit', ?2, ?3)",
                       {company, status, fmt::format("h{}", ++next_line_)}));
  }
  void add_message(std::string_view company, std::string_view status) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO mailbox_messages (company_id, imap_uid, received_at, status) "
                       "VALUES (?1, ?2, '2025-04-01', ?3)",
                       {company, ++next_line_, status}));
  }
  // The items of `company` on `today` (the database's date the same day), as "type severity
  // count params" texts.
  std::vector<std::string> shown(const Date& today, std::string_view company = "default") {
    return collaboration::testing::shown_items(pool(), today, company);
  }

  mendavor::testing::ScopedTimeZone utc_{"UTC0"};
  std::pair<std::string, std::string> admin_;
  int next_booking_ = 0;
  int next_line_ = 0;
};

constexpr Date day(int y, unsigned m, unsigned d) {
  return year{y} / month{m} / std::chrono::day{d};
}

TEST_F(ActionItemsTest, ACompanyWithoutDataHasNoItemsAndOneThatDoesNotExistIsNotFound) {
  for (std::string_view query : {"", "?company_id=acme"}) {
    auto answer = items(query);
    ASSERT_EQ(answer.status, 200) << query << ": " << answer.body;
    EXPECT_EQ(answer.body, R"({"items":[],"total":0})") << query;
  }
  EXPECT_EQ(items("?company_id=nope").status, 404);
  // The company the caller reaches, as sent: "default" only when the query names none.
  auto outsider = session_header(add_session(add_user("jan", {{"acme", "Boekhouder"}}, {"acme"})));
  EXPECT_EQ(call("GET", "/api/v1/action-items?company_id=beta", {outsider}).status, 403);
  EXPECT_EQ(call("GET", "/api/v1/action-items?company_id=acme", {outsider}).status, 200);
  EXPECT_EQ(call("GET", "/api/v1/action-items?company_id=%20acme", {outsider}).status, 403);
  EXPECT_EQ(call("GET", "/api/v1/action-items?company_id=acme&company_id=acme", {outsider}).status, 400);
}

TEST_F(ActionItemsTest, CountedKindsAreRankedByCountAndKeepTheirOrderOnATie) {
  for (int i = 0; i < 3; ++i) add_staged("default", "unbooked");
  add_staged("default", "booked");
  add_staged("default", "dismissed");
  add_staged("acme", "unbooked");
  for (int i = 0; i < 7; ++i) add_message("default", "pending");
  for (std::string_view status : {"processed", "dismissed", "error"}) add_message("default", status);

  auto answer = items();
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body,
            R"({"items":[{"type":"mailbox","severity":"attention","count":7,"title_key":"action.mailbox.title",)"
            R"("title_params":{"count":7},"action_url":"/mailbox.html","expandable":true},)"
            R"({"type":"bank_staging","severity":"attention","count":3,"title_key":"action.bank_staging.title",)"
            R"("title_params":{"count":3},"action_url":"/bank.html","expandable":true}],"total":2})");

  // Three of each: the order in which the kinds are looked at.
  ASSERT_TRUE(
      pool().execute("UPDATE mailbox_messages SET status = 'processed' WHERE id IN "
                     "(SELECT id FROM mailbox_messages WHERE status = 'pending' LIMIT 4)"));
  for (int i = 0; i < 3; ++i) add_booking("default", "MEMO", "2020-01-05", 2020, 1, "question");
  add_booking("default", "MEMO", "2020-01-05", 2020, 1, "approved");
  EXPECT_EQ(shown(day(2025, 4, 15)),
            (std::vector<std::string>{"bank_staging attention 3 count=3", "mailbox attention 3 count=3",
                                      "review attention 3 count=3"}));
  const json::Value body = body_json(items());
  EXPECT_EQ(json::to_string(body.find("items")->as_array().back()),
            R"({"type":"review","severity":"attention","count":3,"title_key":"action.review.title",)"
            R"("title_params":{"count":3},"action_url":"/boekingen.html","expandable":false})");
}

TEST_F(ActionItemsTest, TheAnomalyItemCountsWhatTheAnomalyListShows) {
  ASSERT_TRUE(
      pool().execute_batch("INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
                           "('default', '4000', 'Kosten', 'ProfitLoss');"
                           "INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Janssen');"
                           "INSERT INTO vat_return_status (company_id, fiscal_year, period_type, period_number) "
                           "VALUES ('default', 2025, 'quarter', 1);"));
  // Two bookings of R1 with the same total three days apart: each is a possible duplicate.
  for (std::string_view date : {"2025-02-03", "2025-02-06"}) {
    add_booking("default", "MEMO", date, 2025, 2);
    ASSERT_TRUE(
        pool().execute("INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, "
                       "effective_date, description, amount, debit_credit, relation_id) "
                       "VALUES ('default', ?1, 1, '4000', ?2, 'r', '90', 'Debit', 'R1')",
                       {next_booking_, date}));
  }
  // The quarter is filed, so the detection has no candidates; unfiled, both bookings show.
  EXPECT_EQ(shown(day(2025, 4, 15)), std::vector<std::string>{});
  ASSERT_TRUE(pool().execute("DELETE FROM vat_return_status"));
  auto anomalies = body_json(call("GET", "/api/v1/anomalies", {admin_}));
  EXPECT_EQ(json::to_string(*anomalies.find("total")), "2");
  // Both want attention: the one with a count ranks first.
  EXPECT_EQ(shown(day(2025, 4, 15)), (std::vector<std::string>{"anomaly_check attention 2 count=2",
                                                               "vat_not_filed attention - year=2025 quarter=1"}));
}

TEST_F(ActionItemsTest, OpenPeriodsAndYearsCountOnlyOnceTheCompanyHasClosedOne) {
  for (int year : {2023, 2024, 2025}) {
    for (unsigned m = 1; m <= (year == 2025 ? 3u : 12u); ++m) {
      ASSERT_TRUE(pool().execute(
          "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date) "
          "VALUES ('default', ?1, ?2, 'p', ?3, ?4)",
          {year, static_cast<int>(m), format_date(day(year, m, 1)), format_date(last_day_of_month(year, m))}));
    }
  }
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO fiscal_years (company_id, year, start_date, end_date) VALUES "
      "('default', 2022, '2022-01-01', '2022-12-31'), ('default', 2023, '2023-01-01', '2023-12-31'), "
      "('default', 2024, '2024-01-01', '2024-12-31'), ('default', 2025, '2025-01-01', '2025-12-31');"
      // Every quarter filed, so that only the periods and years speak.
      "INSERT INTO vat_return_status (company_id, fiscal_year, period_type, period_number) VALUES "
      "('default', 2023, 'quarter', 4), ('default', 2024, 'quarter', 4), ('default', 2025, 'quarter', 1);"));
  add_booking("default", "MEMO", "2023-12-05", 2023, 12);
  add_booking("default", "MEMO", "2024-12-05", 2024, 12);
  add_booking("default", "MEMO", "2025-01-05", 2025, 1);
  // Nothing closed yet: no item however much is open.
  EXPECT_EQ(shown(day(2025, 4, 15)), std::vector<std::string>{});

  // With one period closed: the open periods of 2024 and later that ended before 1 March 2025
  // (the month before April): February to December 2024 and January and February 2025.
  ASSERT_TRUE(
      pool().execute("UPDATE fiscal_periods SET status = 'Closed' WHERE company_id = 'default' AND fiscal_year = 2024 "
                     "AND period_number = 1"));
  EXPECT_EQ(shown(day(2025, 4, 15)), std::vector<std::string>{"open_periods info 13 count=13"});
  // On 1 April (local) the database may still be in March: its date sets the cutoff.
  EXPECT_EQ(collaboration::action_items::collect_action_items(pool(), "default", day(2025, 4, 1), day(2025, 3, 31))
                .front()
                .count,
            12);

  // With a year closed: the oldest open year before this one that holds a booking.
  ASSERT_TRUE(pool().execute("UPDATE fiscal_years SET closed = 1 WHERE company_id = 'default' AND year = 2022"));
  auto answer = items();
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body,
            R"({"items":[{"type":"year_not_closed","severity":"urgent","title_key":"action.year_not_closed.title",)"
            R"("title_params":{"year":2023},"action_url":"/jaarafsluiting.html","expandable":false},)"
            R"({"type":"open_periods","severity":"info","count":13,"title_key":"action.open_periods.title",)"
            R"("title_params":{"count":13},"action_url":"/periodes.html","expandable":false}],"total":2})");
  ASSERT_TRUE(pool().execute("DELETE FROM transactions WHERE fiscal_year = 2023"));
  EXPECT_EQ(shown(day(2025, 4, 15)).front(), "year_not_closed urgent - year=2024");
  // The current year itself is never reported, however open and booked.
  ASSERT_TRUE(pool().execute("UPDATE fiscal_years SET closed = 1 WHERE company_id = 'default' AND year = 2024"));
  EXPECT_EQ(shown(day(2025, 4, 15)), std::vector<std::string>{"open_periods info 13 count=13"});
}

TEST_F(ActionItemsTest, ABankJournalQuietFor46DaysOrMoreIsReported) {
  add_booking("default", "BNK", "2025-02-28", 2000, 1);
  add_booking("default", "BNK2", "2025-01-10", 2000, 1);
  add_booking("default", "MEMO", "2025-04-10", 2000, 1);  // not a bank journal
  add_booking("acme", "BNK", "2025-04-14", 2000, 1);      // another company's

  auto answer = items();
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body,
            R"({"items":[{"type":"dormant_bank","severity":"info","title_key":"action.dormant_bank.title",)"
            R"("title_params":{"days":46,"date":"2025-02-28"},"action_url":"/bank.html","expandable":false}],)"
            R"("total":1})");
  EXPECT_EQ(shown(day(2025, 4, 14)), std::vector<std::string>{});  // 45 days
  EXPECT_EQ(shown(day(2025, 2, 1)), std::vector<std::string>{});   // a date in the future
  EXPECT_EQ(shown(day(2026, 1, 1)), std::vector<std::string>{"dormant_bank info - days=307 date=2025-02-28"});

  // A latest date that does not read as a date gives no item.
  add_booking("default", "BNK2", "28-02-2025", 2000, 1);
  EXPECT_EQ(shown(day(2026, 1, 1)), std::vector<std::string>{});
}

TEST_F(ActionItemsTest, AFailingStatementDropsOnlyItsOwnItem) {
  add_staged("default", "unbooked");
  add_message("default", "pending");
  add_booking("default", "BNK", "2024-01-02", 2000, 1);
  ASSERT_TRUE(
      pool().execute_batch("ALTER TABLE mailbox_messages RENAME TO mailbox_messages_gone;"
                           "ALTER TABLE journals RENAME TO journals_gone;"));
  auto answer = items();
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(shown(day(2025, 4, 15)), std::vector<std::string>{"bank_staging attention 1 count=1"});
}

}  // namespace
}  // namespace mendavor::api::testing
