// The booking change routes end to end, in-process on a seeded database: update, delete, review
// and bulk actions, batch and quick booking, and the entry import.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"
#include "ledger/books.h"

namespace mendavor::api::testing {
namespace {

std::string booking_json(std::int64_t id, std::string_view date, int period, std::string_view amount = "50.00") {
  return fmt::format(
      R"({{"company_id":"default","id":{0},"journal_id":"MEM","description":"x","period_number":{2},"fiscal_year":2024,)"
      R"("date":"{1}","lines":[)"
      R"({{"line_nr":1,"account_id":"4000","effective_date":"{1}","description":"d","amount":"{3}","debit_credit":"Debit"}},)"
      R"({{"line_nr":2,"account_id":"1600","effective_date":"{1}","description":"c","amount":"{3}","debit_credit":"Credit"}}]}})",
      id, date, period, amount);
}

class BookingChangesApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    seed_accounts({"1100", "1510", "1520", "1600", "4000", "8000"});
    admin_id_ = add_user("admin", {{"default", "Admin"}});
    admin_ = session_header(add_session(admin_id_));
  }
  http::Response post(std::string_view path, std::string body) {
    return call_json("POST", path, {admin_}, std::move(body));
  }
  std::int64_t book(std::string_view date, int period) {
    auto created = post("/api/v1/journals/book?force=true", booking_json(0, date, period));
    EXPECT_EQ(created.status, 200) << created.body;
    return body_json(created).find("id")->as_i64().value_or(-1);
  }

  std::string admin_id_;
  std::pair<std::string, std::string> admin_;
};

TEST_F(BookingChangesApiTest, UpdateRefusesClosedPeriodsAndMissingBookings) {
  auto id = book("2024-03-05", 3);
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "default", 2024));
  ASSERT_TRUE(state_.pool.close_fiscal_period("default", 2024, 2));

  auto into_closed = call_json("PUT", "/api/v1/transactions/update", {admin_}, booking_json(id, "2024-02-05", 2));
  EXPECT_EQ(into_closed.status, 403);
  EXPECT_EQ(error_key(into_closed), "error.period_closed");

  auto missing = call_json("PUT", "/api/v1/transactions/update", {admin_}, booking_json(777, "2024-03-05", 3));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);

  auto updated = call_json("PUT", "/api/v1/transactions/update", {admin_}, booking_json(id, "2024-04-05", 4, "75"));
  EXPECT_EQ(updated.status, 200);
  EXPECT_EQ(updated.body, R"({"status":"updated","approval":{"count":0,"hard_locked":false}})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines WHERE amount = '75'"), 2);
}

TEST_F(BookingChangesApiTest, DeleteNeedsThePermissionAndAnswersNotFoundForUnknownIds) {
  auto unknown = call("DELETE", "/api/v1/transactions/delete?id=4242", {admin_});
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, R"({"error":"Transaction '4242' not found","error_key":"error.not_found",)"
                          R"("error_params":{"entity":"Transaction","id":"4242"}})");

  auto id = book("2024-03-05", 3);
  auto clerk = session_header(add_session(add_user("clerk", {{"default", "Boekhouder"}})));
  auto refused = call("DELETE", fmt::format("/api/v1/transactions/delete?id={}", id), {clerk});
  EXPECT_NE(refused.status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
  EXPECT_EQ(call("DELETE", fmt::format("/api/v1/transactions/delete?id={}", id), {admin_}).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

// A blank or padded company names no company: it must not fall back to `default`.
TEST_F(BookingChangesApiTest, DeleteActsOnTheQueryCompanyExactlyAsSent) {
  auto id = book("2024-03-05", 3);
  for (std::string_view company : {"", "%20default%20", "+default"}) {
    SCOPED_TRACE(company);
    auto refused =
        call("DELETE", fmt::format("/api/v1/transactions/delete?company_id={}&id={}", company, id), {admin_});
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(body_json(refused).find("error_params")->find("entity")->as_string(), "Company");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
  EXPECT_EQ(call("DELETE", fmt::format("/api/v1/transactions/delete?company_id=default&id={}", id), {admin_}).status,
            200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

TEST_F(BookingChangesApiTest, ReviewAndBulkRecordTheActingUser) {
  auto id = book("2024-03-05", 3);
  auto review = post("/api/v1/transactions/review", fmt::format(R"({{"id":{},"status":"question","note":"?"}})", id));
  EXPECT_EQ(review.body, R"({"status":"ok","review_status":"question"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE reviewed_by = ?1 AND review_note = '?'", {admin_id_}), 1);
  EXPECT_EQ(error_key(post("/api/v1/transactions/review", R"({"id":1,"status":"Approved"})")),
            "error.review.invalid_status");
  EXPECT_EQ(post("/api/v1/transactions/review", R"({"id":999,"status":"open"})").status, 404);

  // An API key acts for its user, not for "system".
  auto key_user = add_user("robot", {{"default", "Admin"}}, {"default"});
  auto token = add_api_key(key_user, "default");
  auto bulk = call_json("POST", "/api/v1/transactions/bulk", {bearer(token)},
                        fmt::format(R"({{"ids":[{0},{0},999],"action":"approve"}})", id));
  EXPECT_EQ(bulk.status, 200) << bulk.body;
  EXPECT_EQ(bulk.body,
            fmt::format(R"({{"status":"ok","action":"approve","succeeded":[{0},{0}],)"
                        R"("failed":[{{"id":999,"error":"not_found"}}],"succeeded_count":2,"failed_count":1}})",
                        id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE review_status = 'approved' AND reviewed_by = ?1 "
                  "AND review_note IS NULL",
                  {key_user}),
            1);

  std::string ids;
  for (int i = 1; i <= 501; ++i) ids += (i > 1 ? "," : "") + std::to_string(i);
  auto too_many = post("/api/v1/transactions/bulk", R"({"ids":[)" + ids + R"(],"action":"approve"})");
  EXPECT_EQ(too_many.status, 400);
  EXPECT_EQ(error_key(too_many), "error.bulk.too_many");
  EXPECT_EQ(json::to_string(*body_json(too_many).find("error_params")), R"({"max":"500"})");
  EXPECT_EQ(error_key(post("/api/v1/transactions/bulk", R"({"ids":[],"action":"approve"})")), "error.bulk.no_ids");
  EXPECT_EQ(error_key(post("/api/v1/transactions/bulk", R"({"ids":[1],"action":"approved"})")),
            "error.bulk.invalid_action");
}

TEST_F(BookingChangesApiTest, BatchRowsBecomeBalancedBookings) {
  auto answer = post("/api/v1/journals/book-batch",
                     R"({"items":[)"
                     R"({"date":"2024-03-15","journal_id":"INK","description":"Inkoop","expense_account_id":"4000",)"
                     R"("counter_account_id":"1600","amount":"121.00","vat_rate":21,"vat_account_id":"1520"},)"
                     R"(["2024-02-30","INK","x","4000","1600","10"]]})");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body,
            R"({"status":"done","total":2,"success":1,"failed":1,"items":[)"
            R"({"index":0,"status":"ok","id":1,"date":"2024-03-15"},)"
            R"({"index":1,"status":"failed","error":"invalid date '2024-02-30': input is out of range"}]})");
  auto lines = pool().fetch_all(
      "SELECT account_id, amount, debit_credit, description FROM transaction_lines WHERE transaction_id = 1 "
      "ORDER BY line_nr");
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 3u);
  const char* expected[][4] = {{"4000", "100.00", "Debit", "Inkoop"},
                               {"1520", "21.00", "Debit", "BTW 21%"},
                               {"1600", "121.00", "Credit", "Inkoop"}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& line = (*lines)[i];
    EXPECT_EQ(line.lenient_text("account_id"), expected[i][0]);
    EXPECT_EQ(line.lenient_text("amount"), expected[i][1]);
    EXPECT_EQ(line.lenient_text("debit_credit"), expected[i][2]);
    EXPECT_EQ(line.lenient_text("description"), expected[i][3]);
  }
}

TEST_F(BookingChangesApiTest, QuickBookingSplitsTheVatAndBalancesOddAmounts) {
  // VAT with nowhere to go is refused, naming what the books lack; it is never booked as cost.
  const std::string income = R"({"kind":"income","amount_inc_vat":"100","vat_rate":21,"date":"2024-03-15",)"
                             R"("category_account_id":"8000","payment_account_id":"1100"})";
  auto no_code = post("/api/v1/transactions/quick-book", income);
  EXPECT_EQ(no_code.status, 400) << no_code.body;
  EXPECT_EQ(no_code.body, R"({"error":"error.quickbook.no_vat_code|rate=21","error_key":"error.quickbook.no_vat_code",)"
                          R"("error_params":{"rate":"21"}})");
  ASSERT_TRUE(
      pool().execute("INSERT INTO vat_codes (company_id, id, description, rate, to_pay_account_id, "
                     "to_claim_account_id) VALUES ('default', 'H21', 'hoog', '21', NULL, '1520')"));
  auto no_account = post("/api/v1/transactions/quick-book", income);
  EXPECT_EQ(no_account.status, 400) << no_account.body;
  EXPECT_EQ(json::to_string(*body_json(no_account).find("error_params")),
            R"({"rate":"21","vat_code":"H21","column":"to_pay_account_id"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);

  ASSERT_TRUE(pool().execute("UPDATE vat_codes SET to_pay_account_id = '1510' WHERE id = 'H21'"));
  auto booked = post("/api/v1/transactions/quick-book", income);
  ASSERT_EQ(booked.status, 200) << booked.body;
  EXPECT_EQ(booked.body,
            R"({"status":"created","id":1,"vat_amount":"17.36","net_amount":"82.64","vat_account_used":"1510"})");
  // An amount with more places than the books keep is refused; nothing is written.
  auto odd = post("/api/v1/transactions/quick-book",
                  R"({"kind":"expense","amount_inc_vat":"10.005","vat_rate":21,"date":"2024-03-15",)"
                  R"("category_account_id":"4000","payment_account_id":"1100"})");
  EXPECT_EQ(odd.status, 400) << odd.body;
  EXPECT_EQ(error_key(odd), "error.booking.amount_places");
  auto cents = post("/api/v1/transactions/quick-book",
                    R"({"kind":"expense","amount_inc_vat":"10.01","vat_rate":21,"date":"2024-03-15",)"
                    R"("category_account_id":"4000","payment_account_id":"1100"})");
  ASSERT_EQ(cents.status, 200) << cents.body;
  EXPECT_EQ(cents.body,
            R"({"status":"created","id":2,"vat_amount":"1.74","net_amount":"8.27","vat_account_used":"1520"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE journal_id = 'INKOOP' AND description = 'Uitgave'"), 1);

  EXPECT_EQ(error_key(post("/api/v1/transactions/quick-book",
                           R"({"kind":"Income","amount_inc_vat":"1","vat_rate":0,"date":"2024-03-15",)"
                           R"("category_account_id":"8000","payment_account_id":"1100"})")),
            "error.quickbook.invalid_kind");
}

TEST_F(BookingChangesApiTest, QuickBookingRunsTheApprovalRules) {
  ASSERT_TRUE(
      pool().execute("INSERT INTO approval_rules (id, company_id, name, trigger_json, mode, enabled) "
                     "VALUES ('r', 'default', 'Verkoop', ?1, 'hard', 1)",
                     {R"({"type":"journal","journal_id":"VERKOOP"})"}));
  auto income = post("/api/v1/transactions/quick-book",
                     R"({"kind":"income","amount_inc_vat":"50","vat_rate":0,"date":"2024-03-15",)"
                     R"("category_account_id":"8000","payment_account_id":"1100"})");
  ASSERT_EQ(income.status, 200) << income.body;
  EXPECT_EQ(count("SELECT is_posted FROM transactions WHERE id = 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE transaction_id = 1 AND status = 'pending'"), 1);
}

TEST_F(BookingChangesApiTest, AnEmptyImportIsAValidationError) {
  auto answer = post("/api/v1/journals/import-entries", R"({"entries":[]})");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body,
            R"({"status":"validation_error","errors":[{"entry_index":0,"message":"no entries provided"}]})");
}

}  // namespace
}  // namespace mendavor::api::testing
