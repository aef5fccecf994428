// The year-end routes: the year close with its result booking, periods and opening booking, its
// rerun and refusals; the status of every year; the checklist and its step update.
#include <gtest/gtest.h>

#include <thread>

#include "fiscal_fixture.h"

namespace mendavor::api::testing {
namespace {

class YearEndTest : public FiscalApiTest {
 protected:
  // The chart of the close: bank and the two result accounts as balance accounts, revenue and
  // costs as profit and loss.
  void SetUp() override {
    FiscalApiTest::SetUp();
    add_accounts({{"1000", "Balance"},
                  {"99997", "Balance"},
                  {"99998", "Balance"},
                  {"8000", "ProfitLoss"},
                  {"4000", "ProfitLoss"},
                  {"4999", "ProfitLoss"}});
  }

  // 2024: revenue 1000.00 and costs 600.00, both through the bank.
  void book_2024(std::string_view revenue = "1000.00", std::string_view costs = "600.00") {
    ASSERT_EQ(book(2024, 3, "2024-03-10", {{"1000", "Debit", revenue}, {"8000", "Credit", revenue}}).status, 200);
    ASSERT_EQ(book(2024, 9, "2024-09-10", {{"4000", "Debit", costs}, {"1000", "Credit", costs}}).status, 200);
  }

  std::int64_t id_of(std::string_view description) {
    return count("SELECT id FROM transactions WHERE company_id = 'default' AND description = ?1", {description});
  }

  // Everything a close writes.
  std::string written() {
    return fmt::format("{} bookings, {} lines, {} periods ({} closed), {} journals, number {}",
                       count("SELECT COUNT(*) FROM transactions"), count("SELECT COUNT(*) FROM transaction_lines"),
                       count("SELECT COUNT(*) FROM fiscal_periods"),
                       count("SELECT COUNT(*) FROM fiscal_periods WHERE status = 'Closed'"),
                       count("SELECT COUNT(*) FROM journals"),
                       count("SELECT COALESCE(MAX(value), 0) FROM sequences WHERE name = 'transaction_id'"));
  }
};

TEST_F(YearEndTest, TheCloseBooksTheResultClosesTheYearAndOpensTheNextInBalance) {
  book_2024();
  auto closed = post("/api/v1/yearend/2024/close");
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.body,
            R"({"status":"closed","year":2024,"reused_memo":false,"reused_opening":false,"net_result":"400.00",)"
            R"("result_booking_id":3,"next_year":2025,"opening_balance_generated":true})");

  EXPECT_EQ(lines_of(3),
            (std::vector<std::string>{"99998 Debit 400.00 Result 2024", "99997 Credit 400.00 Result 2024 to equity"}));
  EXPECT_EQ(id_of("Year-end closing 2024 - result to equity"), 3);
  EXPECT_EQ(lines_of(id_of("Opening balance 2025")),
            (std::vector<std::string>{"1000 Debit 400.00 Opening balance", "99997 Credit 400.00 Opening balance"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE journal_id = 'BEGIN' AND fiscal_year = 2025 "
                  "AND period_number = 0 AND date = '2025-01-01' AND is_posted = 1"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM journals WHERE id = 'BEGIN' AND journal_type = 'Opening'"), 1);
  // A year without period rows: its twelve are created and closed, the next year's are open.
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods WHERE fiscal_year = 2024 AND status = 'Closed'"), 12);
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods WHERE fiscal_year = 2025 AND status = 'Open'"), 12);

  auto june = book(2024, 6, "2024-06-15", {{"4000", "Debit", "5.00"}, {"1000", "Credit", "5.00"}});
  EXPECT_EQ(june.status, 403);
  EXPECT_EQ(error_key(june), "error.period_closed");

  const std::string before = written();
  auto again = post("/api/v1/yearend/2024/close");
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.body,
            R"({"status":"already_closed","year":2024,"reused_memo":true,"reused_opening":true,"net_result":"400.00",)"
            R"("result_booking_id":3,"next_year":2025,"opening_balance_generated":false})");
  EXPECT_EQ(written(), before);

  if (state_.audit_writer) state_.audit_writer->flush();
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'year_close' AND entity_type = 'fiscal_year' "
                  "AND entity_id = '2024' AND details = 'Result: 400.00; memo-reused: false; opening-reused: false'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'year_close_rerun' "
                  "AND details = 'Result: 400.00; memo-reused: true; opening-reused: true'"),
            1);
}

// A year without a result books none, and the answer names no booking rather than a number
// that is none.
TEST_F(YearEndTest, AYearWithoutAResultNamesNoResultBooking) {
  ASSERT_EQ(book(2024, 3, "2024-03-10", {{"1000", "Debit", "50.00"}, {"99997", "Credit", "50.00"}}).status, 200);
  auto closed = post("/api/v1/yearend/2024/close");
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.body,
            R"({"status":"closed","year":2024,"reused_memo":false,"reused_opening":false,"net_result":"0",)"
            R"("result_booking_id":null,"next_year":2025,"opening_balance_generated":true})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE description LIKE 'Year-end closing%'"), 0);
}

TEST_F(YearEndTest, ALossOnChosenAccountsAndAnOpeningLeftOut) {
  book_2024("500.00", "800.00");
  add_accounts({{"20000", "Balance"}});
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "default", 2025));
  ASSERT_TRUE(
      pool().execute("UPDATE fiscal_periods SET status = 'Closed' WHERE fiscal_year = 2025 AND period_number = 2"));

  auto closed = post(
      "/api/v1/yearend/2024/close?result_account_id=4999&capital_account_id=20000"
      "&skip_opening_balance=true");
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.body,
            R"({"status":"closed","year":2024,"reused_memo":false,"reused_opening":false,"net_result":"-300.00",)"
            R"("result_booking_id":3,"next_year":2025,"opening_balance_generated":false})");
  EXPECT_EQ(lines_of(3),
            (std::vector<std::string>{"20000 Debit 300.00 Loss 2024", "4999 Credit 300.00 Loss 2024 to equity"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE fiscal_year = 2025"), 0);
  // The next year's existing periods keep their state.
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods WHERE fiscal_year = 2025 AND status = 'Closed'"), 1);

  // A later close finds the result booking, whose credit on 4999 now counts in the result, and
  // books the opening in balance: the profit-and-loss accounts hold nothing after that booking.
  auto later = post("/api/v1/yearend/2024/close?capital_account_id=20000");
  ASSERT_EQ(later.status, 200) << later.body;
  EXPECT_EQ(json::to_string(*body_json(later).find("status")), R"("already_closed")");
  EXPECT_EQ(json::to_string(*body_json(later).find("net_result")), R"("0.00")");
  EXPECT_EQ(lines_of(id_of("Opening balance 2025")),
            (std::vector<std::string>{"1000 Credit 300.00 Opening balance", "20000 Debit 300.00 Opening balance"}));
}

// Lines on accounts the chart does not have count in no balance: the opening cannot balance, and
// the close writes nothing at all.
TEST_F(YearEndTest, AnOpeningThatCannotBalanceRefusesTheWholeClose) {
  book_2024();
  // Such a line can no longer be booked; books written before that was checked can hold one.
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) VALUES "
      "('default', 900, 'MEMO', 'Oud', 5, 2024, '2024-05-01');"
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit) VALUES ('default', 900, 1, '1600', '2024-05-01', 'r', '50.00', 'Debit'), "
      "('default', 900, 2, '1000', '2024-05-01', 'r', '50.00', 'Credit');"));
  const std::string before = written();

  auto refused = post("/api/v1/yearend/2024/close");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, R"({"error":"Transaction not balanced: debit 350.00 != credit 400.00",)"
                          R"("error_key":"error.not_balanced","error_params":{"debit":"350.00","credit":"400.00"}})");
  EXPECT_EQ(written(), before);
}

TEST_F(YearEndTest, BadPathsAndQueriesAndYearsTheCalendarCannotHoldWriteNothing) {
  book_2024();
  const std::string before = written();
  const ExpectedAnswer cases[] = {
      {"POST", "/api/v1/yearend/abc/close", 400, "Invalid URL: Cannot parse `abc` to a `i32`"},
      {"POST", "/api/v1/yearend/2147483648/close", 400, "Invalid URL: Cannot parse `2147483648` to a `i32`"},
      {"GET", "/api/v1/yearend/2024/close", 405, ""},
      {"POST", "/api/v1/yearend/2024/close?skip_opening_balance=yes", 400,
       "Failed to deserialize query string: provided string was not `true` or `false`"},
      {"POST", "/api/v1/yearend/300000/close", 400,
       R"({"error":"error.invalid_date|year=300000&month=12&day=31","error_key":"error.invalid_date",)"
       R"("error_params":{"year":"300000","month":"12","day":"31"}})"},
      {"POST", "/api/v1/yearend/32767/close", 400,
       R"({"error":"error.invalid_date|year=32768&month=1&day=1","error_key":"error.invalid_date",)"
       R"("error_params":{"year":"32768","month":"1","day":"1"}})"},
      {"POST", "/api/v1/yearend/32000/close", 400,
       R"({"error":"Fiscal year 32001 is out of range","error_key":"error.validation","error_params":{}})"},
      {"POST", "/api/v1/yearend/2024/close?company_id=nope", 404,
       R"({"error":"Company 'nope' not found","error_key":"error.not_found",)"
       R"("error_params":{"entity":"Company","id":"nope"}})"},
  };
  expect_answers(cases);
  EXPECT_EQ(written(), before);
}

// Closes at the same moment run one after the other: only one books the result and the opening.
TEST_F(YearEndTest, ClosesAtTheSameMomentBookOnce) {
  book_2024();
  std::vector<std::string> statuses(4);
  {
    std::vector<std::jthread> closers;
    for (auto& status : statuses) {
      closers.emplace_back([&] {
        auto answer = post("/api/v1/yearend/2024/close");
        status = answer.status == 200 ? json::to_string(*body_json(answer).find("status")) : answer.body;
      });
    }
  }
  std::ranges::sort(statuses);
  EXPECT_EQ(statuses, (std::vector<std::string>{R"("already_closed")", R"("already_closed")", R"("already_closed")",
                                                R"("closed")"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE description LIKE 'Year-end closing 2024%'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE description LIKE 'Opening balance 2025%'"), 1);
}

TEST_F(YearEndTest, TheStatusListsEveryYearWithBookings) {
  EXPECT_EQ(get("/api/v1/yearend/status").body, R"({"years":[]})");
  ASSERT_EQ(book(2026, 1, "2026-01-05", {{"8000", "Credit", "70.5"}, {"1000", "Debit", "70.5"}}).status, 200);
  book_2024("500.00", "800.00");
  ASSERT_EQ(book(2023, 4, "2023-04-05", {{"4000", "Debit", "1.00"}, {"1000", "Credit", "1.00"}}).status, 200);
  ASSERT_TRUE(pool().execute("UPDATE transactions SET is_posted = 0 WHERE fiscal_year = 2023"));
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "default", 2026));
  ASSERT_TRUE(
      pool().execute("UPDATE fiscal_periods SET status = 'Closed' WHERE fiscal_year = 2026 AND period_number < 3"));
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "default", 2030));  // periods, no bookings: not listed
  ASSERT_EQ(post("/api/v1/yearend/2024/close").status, 200);

  auto status = get("/api/v1/yearend/status");
  ASSERT_EQ(status.status, 200);
  EXPECT_EQ(status.body,
            R"({"years":[)"
            R"({"year":2023,"open_periods":0,"closed_periods":0,"is_closed":false,"net_result":"0"},)"
            R"({"year":2024,"open_periods":0,"closed_periods":12,"is_closed":true,"net_result":"-300.00"},)"
            R"({"year":2025,"open_periods":12,"closed_periods":0,"is_closed":false,"net_result":"0"},)"
            R"({"year":2026,"open_periods":10,"closed_periods":2,"is_closed":false,"net_result":"70.5"}]})");
}

// The nine steps of a year without any data, in catalogue order.
constexpr std::string_view kEmptyChecklist =
    R"({"year":2030,"steps":[)"
    R"({"key":"bank_imported","completed_at":null,"completed_by":null,"completed_by_name":null,"marked_na":false,"notes":null,"auto_status":true,"auto_detail":{"pending":0}},)"
    R"({"key":"invoices_booked","completed_at":null,"completed_by":null,"completed_by_name":null,"marked_na":false,"notes":null,"auto_status":true,"auto_detail":{"pending":0}},)"
    R"({"key":"inventory","completed_at":null,"completed_by":null,"completed_by_name":null,"marked_na":false,"notes":null,"auto_status":null,"auto_detail":null},)"
    R"({"key":"private_drawings","completed_at":null,"completed_by":null,"completed_by_name":null,"marked_na":false,"notes":null,"auto_status":null,"auto_detail":{"account_balance":"0"}},)"
    R"({"key":"depreciation","completed_at":null,"completed_by":null,"completed_by_name":null,"marked_na":false,"notes":null,"auto_status":null,"auto_detail":{"no_assets":true}},)"
    R"({"key":"prepayments","completed_at":null,"completed_by":null,"completed_by_name":null,"marked_na":false,"notes":null,"auto_status":null,"auto_detail":null},)"
    R"({"key":"vat_returns_filed","completed_at":null,"completed_by":null,"completed_by_name":null,"marked_na":false,"notes":null,"auto_status":false,"auto_detail":{"quarters_filed":0,"months_filed":0}},)"
    R"({"key":"annual_report_approved","completed_at":null,"completed_by":null,"completed_by_name":null,"marked_na":false,"notes":null,"auto_status":null,"auto_detail":null},)"
    R"({"key":"periods_closed","completed_at":null,"completed_by":null,"completed_by_name":null,"marked_na":false,"notes":null,"auto_status":false,"auto_detail":{"closed":0,"total":0}}]})";

TEST_F(YearEndTest, AnEmptyYearsChecklistAndTheStepKeyCheck) {
  auto checklist = get("/api/v1/yearend/2030/checklist");
  ASSERT_EQ(checklist.status, 200);
  EXPECT_EQ(checklist.body, kEmptyChecklist);

  for (std::string_view key : {"Inventory", "inventory2", "bank%5Fimported%20"}) {
    SCOPED_TRACE(key);
    auto refused = call_json("PUT", fmt::format("/api/v1/yearend/2030/checklist/{}", key), {admin_}, "{}");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(error_key(refused), "error.invalid_step_key");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM year_end_checklist"), 0);
}

TEST_F(YearEndTest, StepUpdatesAreStoredAndShownWithTheCompletersName) {
  clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year(2025) / 1 / 15).time_since_epoch()) +
                         std::chrono::hours(10) + std::chrono::minutes(30));
  ASSERT_TRUE(pool().execute("UPDATE users SET display_name = 'Anna Admin' WHERE id = 'user-admin'"));
  auto put = [&](std::string_view key, std::string_view body) {
    return call_json("PUT", fmt::format("/api/v1/yearend/2024/checklist/{}", key), {admin_}, std::string(body));
  };

  auto completed = put("inventory", R"({"completed":true,"notes":"geteld"})");
  ASSERT_EQ(completed.status, 200) << completed.body;
  EXPECT_EQ(completed.body,
            R"({"step_key":"inventory","completed_at":"2025-01-15 10:30:00","completed_by":"user-admin",)"
            R"("completed_by_name":"Anna Admin","marked_na":false,"notes":"geteld"})");
  // An empty body on a step without a row stores the row with its defaults.
  EXPECT_EQ(put("prepayments", "{}").body,
            R"({"step_key":"prepayments","completed_at":null,"completed_by":null,"completed_by_name":null,)"
            R"("marked_na":false,"notes":null})");
  EXPECT_EQ(put("inventory", R"({"marked_na":true,"notes":null})").body,
            R"({"step_key":"inventory","completed_at":null,"completed_by":null,"completed_by_name":null,)"
            R"("marked_na":true,"notes":"geteld"})");
  ASSERT_EQ(put("depreciation", R"({"company_id":" default ","completed":true})").status, 200);
  ASSERT_TRUE(pool().execute("UPDATE users SET display_name = 'Anna B.' WHERE id = 'user-admin'"));

  auto steps = body_json(get("/api/v1/yearend/2024/checklist")).find("steps")->as_array();
  EXPECT_EQ(json::to_string(*steps[2].find("marked_na")), "true");
  EXPECT_EQ(json::to_string(*steps[4].find("completed_by_name")), R"("Anna B.")");  // names are looked up anew
  EXPECT_EQ(count("SELECT COUNT(*) FROM year_end_checklist WHERE company_id = 'default' AND fiscal_year = 2024"), 3);

  // Refusals of the body come before anything is read or written.
  EXPECT_EQ(put("inventory", R"({"completed":"yes"})").status, 422);
  EXPECT_EQ(call("PUT", "/api/v1/yearend/2024/checklist/inventory", {admin_}, "{}").status, 415);
}

TEST_F(YearEndTest, TheChecklistFiguresComeFromTheBooks) {
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO vat_return_status (company_id, fiscal_year, period_type, period_number) VALUES "
      "('default', 2024, 'quarter', 1), ('default', 2024, 'quarter', 2), ('default', 2024, 'quarter', 3), "
      "('default', 2024, 'quarter', 4), ('default', 2023, 'month', 1);"
      "INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, status, dedup_hash) VALUES "
      "('default', '2024-05-01', '1', 'Debit', 'unbooked', 'a'), ('default', '2023-05-01', '1', 'Debit', 'unbooked', "
      "'b'), "
      "('default', '2024-06-01', '1', 'Debit', 'booked', 'c');"
      "INSERT INTO fixed_assets (id, company_id, description, purchase_date, purchase_price, expense_account_id) "
      "VALUES "
      "('a1', 'default', 'Bus', '2022-01-01', '30000', '4800'), ('a2', 'default', 'Pc', '2024-02-01', '1500', '4810'), "
      "('a3', 'default', 'Later', '2025-02-01', '1500', '4810');"
      "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
      "('default', '21000', 'Privé', 'Balance'), ('default', '4800', 'Afschrijving', 'ProfitLoss');"));
  ASSERT_EQ(book(2024, 11, "2024-11-30", {{"4800", "Debit", "6000.00"}, {"1000", "Credit", "6000.00"}}).status, 200);
  ASSERT_EQ(book(2024, 7, "2024-07-01", {{"21000", "Debit", "250.00"}, {"1000", "Credit", "250.00"}}).status, 200);
  ASSERT_EQ(book(2024, 8, "2024-08-01", {{"1000", "Debit", "100.5"}, {"21000", "Credit", "100.5"}}).status, 200);

  auto steps = body_json(get("/api/v1/yearend/2024/checklist")).find("steps")->as_array();
  auto automatic = [&](std::size_t i) {
    return json::to_string(*steps[i].find("auto_status")) + " " + json::to_string(*steps[i].find("auto_detail"));
  };
  EXPECT_EQ(automatic(0), R"(false {"pending":1})");
  EXPECT_EQ(automatic(3), R"(null {"account_balance":"149.50"})");
  EXPECT_EQ(automatic(4), R"(false {"assets_total":3,"assets_missing_depreciation":1})");
  EXPECT_EQ(automatic(6), R"(true {"quarters_filed":4,"months_filed":0})");

  // A figure that cannot be counted is unknown, not a success.
  ASSERT_TRUE(pool().execute("DROP TABLE bank_staging_lines"));
  steps = body_json(get("/api/v1/yearend/2024/checklist")).find("steps")->as_array();
  EXPECT_EQ(automatic(0), R"(null {"pending":null})");
}

}  // namespace
}  // namespace mendavor::api::testing
