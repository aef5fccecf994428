// The booking routes end to end, in-process on a seeded database: creation with the duplicate
// warning, the currency conversion, posting checks and approval step; list, read and reversal.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "core/clock.h"
#include "support/log_capture.h"

namespace mendavor::api::testing {
namespace {

// A balanced booking of `company`: debit `account` and credit 1600 for `amount`.
// A booking of 2024 in the period of its date (the companies keep the calendar year): its month.
std::string booking_json(std::string_view company = "default", std::string_view date = "2024-03-05",
                         std::string_view amount = "121.00", std::string_view description = "Huur maart",
                         std::string_view extra = "", std::string_view account = "4000") {
  const int period = std::stoi(std::string(date.substr(5, 2)));
  return fmt::format(
      R"({{"company_id":"{0}","id":0,"journal_id":"INK","description":"{3}","period_number":{6},"fiscal_year":2024,)"
      R"("date":"{1}","lines":[)"
      R"({{"line_nr":1,"account_id":"{5}","effective_date":"{1}","description":"d","amount":"{2}","debit_credit":"Debit"}},)"
      R"({{"line_nr":2,"account_id":"1600","effective_date":"{1}","description":"c","amount":"{2}","debit_credit":"Credit"}}])"
      R"({4}}})",
      company, date, amount, description, extra, account, period);
}

class BookingsApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    seed_accounts({"1000", "1600", "4000"});
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    clock::set_for_testing(
        clock::TimePoint(std::chrono::sys_days(std::chrono::year(2024) / 5 / 15).time_since_epoch()) +
        std::chrono::hours(9));
  }

  http::Response book(const std::string& body, std::string_view query = "") {
    return call_json("POST", "/api/v1/journals/book" + std::string(query), {admin_}, body);
  }
  http::Response reverse(const std::string& body) {
    return call_json("POST", "/api/v1/transactions/reverse", {admin_}, body);
  }
  http::Response get(std::string_view target) { return call("GET", target, {admin_}); }

  void set_company_setting(std::string_view company, std::string_view key, std::string_view value) {
    ASSERT_TRUE(pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES (?1, ?2, ?3)",
                               {company, key, value}));
  }

  std::pair<std::string, std::string> admin_;
};

// A bookkeeper of one company books with the company in the body alone, as the guide shows, and
// never into another company that way.
TEST_F(BookingsApiTest, ABookkeeperBooksInTheCompanyTheBodyNames) {
  auto clerk = session_header(add_session(add_user("bea", {{"acme", "Boekhouder"}}, {"acme"})));
  auto booked = call_json("POST", "/api/v1/journals/book", {clerk}, booking_json("acme"));
  EXPECT_EQ(booked.status, 200) << booked.body;
  auto elsewhere = call_json("POST", "/api/v1/journals/book", {clerk}, booking_json("beta"));
  EXPECT_EQ(elsewhere.status, 403) << elsewhere.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'beta'"), 0);
}

TEST_F(BookingsApiTest, ABookingIsCreatedThenFlaggedAsDuplicateUntilForced) {
  auto created = book(booking_json());
  EXPECT_EQ(created.status, 200);
  EXPECT_EQ(created.body, R"({"status":"created","id":1,"warnings":[],"approval":{"count":0,"hard_locked":false}})");

  auto again = book(booking_json("default", "2024-03-08"));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(
      again.body,
      R"({"status":"duplicate_warning","candidates":[{"id":1,"date":"2024-03-05","description":"Huur maart",)"
      R"("journal_id":"INK","amount":"121.00"}],"message":"Lijkt op een eerdere boeking — bevestig om toch op te slaan"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);

  auto forced = book(booking_json(), "?force=true&company_id=default");
  EXPECT_EQ(forced.status, 200);
  EXPECT_EQ(body_json(forced).find("id")->as_i64(), 2);

  auto bad = book(booking_json(), "?force=1");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, "Failed to deserialize query string: provided string was not `true` or `false`");
  auto twice = book(booking_json(), "?force=true&force=true");
  EXPECT_EQ(twice.body, "Failed to deserialize query string: duplicate field `force`");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);

  // Stored in the base currency without currency data; a blank body company books into default.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'default' AND currency = 'EUR'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines WHERE base_amount IS NOT NULL"), 0);
  EXPECT_EQ(book(booking_json("  ", "2024-06-01", "7.00")).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'default'"), 3);
}

TEST_F(BookingsApiTest, AForeignBookingNeedsARate) {
  auto refused = book(booking_json("default", "2024-03-31", "100.00", "USD", R"(,"currency":"USD")"));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(error_key(refused), "error.currency.rate_not_found");
  EXPECT_EQ(json::to_string(*body_json(refused).find("error_params")), R"({"currency":"USD","date":"2024-03-31"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);

  ASSERT_TRUE(pool().execute(
      "INSERT INTO exchange_rates (from_currency, to_currency, date, rate) VALUES ('EUR', 'USD', '2024-03-01', '3')"));
  auto created = book(booking_json("default", "2024-03-31", "100.00", "USD", R"(,"currency":"USD")"));
  ASSERT_EQ(created.status, 200) << created.body;
  auto stored = get("/api/v1/transactions/get?id=1");
  auto booking = body_json(stored);
  EXPECT_EQ(booking.find("currency")->as_string(), "USD");
  EXPECT_EQ(booking.find("exchange_rate")->as_string(), "0.33333333");
  EXPECT_EQ(booking.find("lines")->as_array()[0].find("base_amount")->as_string(), "33.33");

  // A rate of the client's own must be positive.
  auto zero = book(booking_json("default", "2024-04-30", "100.00", "USD", R"(,"currency":"USD","exchange_rate":"0")"));
  EXPECT_EQ(error_key(zero), "error.currency.invalid_rate");
  // The acting company's own base currency counts, not default's.
  set_company_setting("acme", "base_currency", "USD");
  auto acme = book(booking_json("acme", "2024-03-31", "100.00", "USD", R"(,"currency":"USD")"));
  ASSERT_EQ(acme.status, 200) << acme.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme' AND currency = 'EUR' "
                  "AND exchange_rate IS NULL"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);
}

TEST_F(BookingsApiTest, PostingChecksReportFindingsUnlessSwitchedOff) {
  auto created = book(booking_json("default", "2024-03-05", "12.50", "Lunch PRIVÉ"));
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.body,
            R"({"status":"created","id":1,"warnings":[{"check_name":"private_account","severity":"critical",)"
            R"("message_key":"check.private_account.explicit","params":{"keyword":"privé"}}],)"
            R"("approval":{"count":0,"hard_locked":false}})");

  set("checks_enabled", "false");
  auto quiet = book(booking_json("default", "2024-04-20", "13.50", "Lunch PRIVÉ"));
  EXPECT_EQ(quiet.body, R"({"status":"created","id":2,"warnings":[],"approval":{"count":0,"hard_locked":false}})");
}

TEST_F(BookingsApiTest, RefusalsOfBookingCreation) {
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "default", 2024));
  ASSERT_TRUE(state_.pool.close_fiscal_period("default", 2024, 2));
  std::string clerk = add_session(add_user("acme-clerk", {{"acme", "Boekhouder"}}, {"acme"}));
  std::string client = add_session(add_user("acme-client", {{"acme", "Klant"}}, {"acme"}));

  struct Case {
    std::string name;
    http::Response response;
    int status;
    std::string key;
  };
  std::string unbalanced = booking_json();
  unbalanced.replace(unbalanced.rfind("121.00"), 6, "120.00");
  const Case cases[] = {
      {"not balanced", book(unbalanced), 400, "error.not_balanced"},
      {"closed period", book(booking_json("default", "2024-02-10")), 403, "error.period_closed"},
      {"no lines",
       book(
           R"({"company_id":"default","id":0,"journal_id":"INK","description":"x","period_number":3,"fiscal_year":2024,"date":"2024-03-05","lines":[]})"),
       400, "error.validation"},
      {"company not reached",
       call_json("POST", "/api/v1/journals/book?company_id=acme", {session_header(clerk)}, booking_json("beta")), 403,
       "error.access_denied"},
      {"client may not book",
       call_json("POST", "/api/v1/journals/book?company_id=acme", {session_header(client)}, booking_json("acme")), 400,
       "error.permission_denied"},
      {"bookkeeper books",
       call_json("POST", "/api/v1/journals/book?company_id=acme", {session_header(clerk)}, booking_json("acme")), 200,
       ""},
      {"not json", call("POST", "/api/v1/journals/book", {admin_}, booking_json()), 415, ""},
      {"GET on /book", get("/api/v1/journals/book"), 405, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.response.status, c.status) << c.name << ": " << c.response.body;
    if (!c.key.empty()) {
      EXPECT_EQ(error_key(c.response), c.key) << c.name;
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);  // the bookkeeper's
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'"), 1);
}

TEST_F(BookingsApiTest, ApprovalRulesHoldBookingsAndAFailingEngineNeverLeavesOnePosted) {
  ASSERT_TRUE(pool().execute(
      "INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode) "
      R"(VALUES ('r1', 'default', 'Groot', '{"type":"amount_over","amount":"1000","side":"debit"}', 'g', 'hard'))"));
  auto held = book(booking_json("default", "2024-03-05", "5000.00"));
  EXPECT_EQ(held.body, R"({"status":"created","id":1,"warnings":[],"approval":{"count":1,"hard_locked":true}})");
  EXPECT_EQ(count("SELECT is_posted FROM transactions WHERE id = 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE transaction_id = 1 AND mode = 'hard'"), 1);

  ASSERT_TRUE(pool().execute_batch("ALTER TABLE approval_rules RENAME TO approval_rules_gone"));
  mendavor::testing::LogCapture captured;
  auto failed = book(booking_json("default", "2024-04-05", "10.00"));
  EXPECT_EQ(failed.status, 200);
  EXPECT_EQ(failed.body, R"({"status":"created","id":2,"warnings":[],"approval":null,"is_posted":false})");
  EXPECT_EQ(count("SELECT is_posted FROM transactions WHERE id = 2"), 0);
  EXPECT_TRUE(captured.contains(log::Level::error, "approval engine error on tx 2: load rules: "));
}

TEST_F(BookingsApiTest, AReversalMirrorsTheBookingOnceAndNeverItself) {
  ASSERT_EQ(book(booking_json("default", "2024-03-02", "100.00", "Huur")).status, 200);
  auto reversed = reverse(R"({"id":1})");
  EXPECT_EQ(reversed.status, 200);
  EXPECT_EQ(
      reversed.body,
      R"({"status":"reversed","original_id":1,"reversal_id":2,"date":"2024-05-15","reason":"Storno van boeking #1"})");

  auto stored = body_json(get("/api/v1/transactions/get?id=2"));
  EXPECT_EQ(stored.find("reverses_id")->as_i64(), 1);
  EXPECT_EQ(stored.find("period_number")->as_i64(), 5);
  EXPECT_EQ(stored.find("fiscal_year")->as_i64(), 2024);
  const auto& lines = stored.find("lines")->as_array();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(
      json::to_string(lines[0]),
      R"({"line_nr":1,"account_id":"4000","doc_ref":null,"effective_date":"2024-05-15","description":"Storno — d",)"
      R"("amount":"100.00","debit_credit":"Credit","relation_id":null,"invoice_ref":null})");
  EXPECT_EQ(lines[1].find("debit_credit")->as_string(), "Debit");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'reverse' AND entity_id = '1' "
                  "AND details = 'Storno geboekt als #2: Storno van boeking #1'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'reversed_from' AND entity_id = '2' "
                  "AND details = 'Draait boeking #1 terug'"),
            1);

  auto again = reverse(R"({"id":1,"reason":"nog eens"})");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(error_key(again), "error.already_reversed");
  auto of_reversal = reverse(R"({"company_id":"default","id":2})");
  EXPECT_EQ(error_key(of_reversal), "error.cannot_reverse_reversal");
  auto missing = reverse(R"({"id":99})");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(reverse(R"({"reason":"x"})").body,
            "Failed to deserialize the JSON body into the target type: missing field `id` at line 1 column 14");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);

  // Once the reversal is gone the booking can be reversed again, with a reason kept as sent.
  ASSERT_TRUE(pool().execute("DELETE FROM transactions WHERE id = 2"));
  auto with_reason = reverse(R"({"id":1,"reason":" Dubbel geboekt "})");
  EXPECT_EQ(body_json(with_reason).find("reason")->as_string(), " Dubbel geboekt ");

  // Today's period closed: refused, nothing written.
  ASSERT_TRUE(pool().execute("DELETE FROM transactions WHERE id = 3"));
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "default", 2024));
  ASSERT_TRUE(state_.pool.close_fiscal_period("default", 2024, 5));
  auto closed = reverse(R"({"id":1})");
  EXPECT_EQ(closed.status, 403);
  EXPECT_EQ(error_key(closed), "error.period_closed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
}

TEST_F(BookingsApiTest, ListAndReadWithTheReviewMark) {
  for (const char* description : {"Huur jan", "Koffie 100%", "Huur feb"}) {
    ASSERT_EQ(book(booking_json("default", "2024-03-05", "1.00", description), "?force=true").status, 200);
  }
  auto ids = [&](std::string_view query) {
    std::string out;
    auto page = body_json(get("/api/v1/transactions" + std::string(query)));
    for (const auto& item : page.find("items")->as_array()) out += std::to_string(*item.find("id")->as_i64());
    return out + " total=" + std::to_string(*page.find("total")->as_i64()) +
           " page=" + std::to_string(*page.find("page")->as_i64()) +
           " per_page=" + std::to_string(*page.find("per_page")->as_i64());
  };
  EXPECT_EQ(ids(""), "321 total=3 page=1 per_page=50");
  EXPECT_EQ(ids("?sort_dir=asc"), "123 total=3 page=1 per_page=50");
  EXPECT_EQ(ids("?search=huur&per_page=1&page=2"), "1 total=2 page=2 per_page=1");
  EXPECT_EQ(ids("?search=100%25"), "2 total=1 page=1 per_page=50");
  EXPECT_EQ(ids("?journal_id=MEM&fiscal_year=-1"), " total=0 page=1 per_page=50");
  EXPECT_EQ(ids("?sort_dir=desc&sort_by=id"), "321 total=3 page=1 per_page=50");
  EXPECT_EQ(error_key(get("/api/v1/transactions?sort_dir=ASC")), "error.query_value");
  for (std::string_view bad : {"?page=-1", "?per_page=1.5", "?period_number=256"}) {
    auto refused = get("/api/v1/transactions" + std::string(bad));
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_EQ(refused.body.rfind("Failed to deserialize query string: ", 0), 0u) << refused.body;
  }
  EXPECT_EQ(get("/api/v1/transactions/get?id=1&id=2").body, "Failed to deserialize query string: duplicate field `id`");

  // Never reviewed: "open" and nulls. Reviewed by a known user: the display name; by an unknown
  // id: the id itself.
  EXPECT_EQ(
      get("/api/v1/transactions/get?id=1").body,
      R"({"company_id":"default","id":1,"journal_id":"INK","description":"Huur jan","period_number":3,)"
      R"("fiscal_year":2024,"date":"2024-03-05","lines":[)"
      R"({"line_nr":1,"account_id":"4000","doc_ref":null,"effective_date":"2024-03-05","description":"d","amount":"1.00","debit_credit":"Debit","relation_id":null,"invoice_ref":null},)"
      R"({"line_nr":2,"account_id":"1600","doc_ref":null,"effective_date":"2024-03-05","description":"c","amount":"1.00","debit_credit":"Credit","relation_id":null,"invoice_ref":null}],)"
      R"("review_status":"open","review_note":null,"reviewed_at":null,"reviewed_by":null,"reviewed_by_name":null})");
  ASSERT_TRUE(
      pool().execute("UPDATE transactions SET review_status = 'approved', review_note = 'ok', "
                     "reviewed_at = '2024-05-01T10:00:00+00:00', reviewed_by = 'user-admin' WHERE id = 2"));
  ASSERT_TRUE(pool().execute("UPDATE transactions SET review_status = 'question', reviewed_by = 'gone' WHERE id = 3"));
  auto reviewed = body_json(get("/api/v1/transactions/get?id=2"));
  EXPECT_EQ(reviewed.find("review_status")->as_string(), "approved");
  EXPECT_EQ(reviewed.find("review_note")->as_string(), "ok");
  EXPECT_EQ(reviewed.find("reviewed_by_name")->as_string(), "admin");
  EXPECT_EQ(body_json(get("/api/v1/transactions/get?id=3")).find("reviewed_by_name")->as_string(), "gone");

  auto missing = get("/api/v1/transactions/get");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(json::to_string(*body_json(missing).find("error_params")), R"({"entity":"Transaction","id":"0"})");
}

TEST_F(BookingsApiTest, ReadsStayWithinTheCompany) {
  ASSERT_EQ(book(booking_json("beta")).status, 200);  // beta's booking 1
  std::string clerk = session_header(add_session(add_user("acme-clerk", {{"acme", "Boekhouder"}}, {"acme"}))).second;
  auto as_clerk = [&](std::string_view target) { return call("GET", target, {session_header(clerk)}); };
  EXPECT_EQ(as_clerk("/api/v1/transactions/get?company_id=acme&id=1").status, 404);
  EXPECT_EQ(body_json(as_clerk("/api/v1/transactions?company_id=acme")).find("total")->as_i64(), 0);
  EXPECT_EQ(as_clerk("/api/v1/transactions/get?company_id=beta&id=1").status, 403);
  EXPECT_EQ(call_json("POST", "/api/v1/transactions/reverse?company_id=acme", {session_header(clerk)},
                      R"({"company_id":"beta","id":1})")
                .status,
            403);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
}

}  // namespace
}  // namespace mendavor::api::testing
