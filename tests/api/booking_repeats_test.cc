// Every route that books from a request, sent the same request twice (a client re-sending after a
// dropped answer, a double click): the second books nothing. A route of one booking answers the
// duplicate warning with the earlier booking; a route of many refuses the whole request with 409
// naming the entries booked already; with `force=true` the repeat books. A route whose source
// record is its key (the recurring run's due date) finds nothing left to book.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "api_fixture.h"
#include "bank/staging_store.h"
#include "core/clock.h"
#include "ledger/books.h"
#include "support/books.h"

namespace mendavor::api::testing {
namespace {

// How a route answers the repeat.
enum class Repeat {
  Warning,  // one booking: duplicate_warning with the earlier one; force=true books
  Refused,  // many bookings: 409 naming the entries; force=true books
  Keyed,    // the source record says it is booked: 200, nothing booked
};

struct Route {
  std::string name;
  std::string target;  // without `force`
  std::string body;
  Repeat repeat;
};

const std::vector<Route>& routes() {
  static const std::vector<Route> kRoutes = {
      {"book", "/api/v1/journals/book",
       R"({"company_id":"acme","id":0,"journal_id":"MEMO","description":"Huur","period_number":3,"fiscal_year":2024,)"
       R"("date":"2024-03-05","lines":[)"
       R"({"line_nr":1,"account_id":"4000","effective_date":"2024-03-05","description":"d","amount":"10.00",)"
       R"("debit_credit":"Debit"},{"line_nr":2,"account_id":"1600","effective_date":"2024-03-05","description":"c",)"
       R"("amount":"10.00","debit_credit":"Credit"}]})",
       Repeat::Warning},
      {"quick book", "/api/v1/transactions/quick-book",
       R"({"company_id":"acme","kind":"expense","amount_inc_vat":"24.20","vat_rate":0,"date":"2024-03-15",)"
       R"("category_account_id":"4000","payment_account_id":"1100"})",
       Repeat::Warning},
      {"batch", "/api/v1/journals/book-batch",
       R"({"company_id":"acme","items":[{"date":"2024-03-16","journal_id":"MEMO","description":"Eerste",)"
       R"("expense_account_id":"4000","counter_account_id":"1100","amount":"7.00"},)"
       R"({"date":"2024-03-16","journal_id":"MEMO","description":"Tweede",)"
       R"("expense_account_id":"4000","counter_account_id":"1100","amount":"8.00"}]})",
       Repeat::Refused},
      {"import entries", "/api/v1/journals/import-entries",
       R"({"company_id":"acme","entries":[{"journal_id":"MEMO","date":"2024-03-17","description":"Import",)"
       R"("lines":[{"account_id":"4000","debit":"5.00"},{"account_id":"1600","credit":"5.00"}]}]})",
       Repeat::Refused},
      {"template", "/api/v1/templates/run-one", R"({"company_id":"acme","id":"t1"})", Repeat::Warning},
      {"margin purchase", "/api/v1/margin/goods",
       R"({"company_id":"acme","description":"Lamp","purchase_date":"2024-03-12","purchase_price":"40",)"
       R"("auto_book":true})",
       Repeat::Warning},
      {"recurring run", "/api/v1/templates/run-recurring", R"({"company_id":"acme"})", Repeat::Keyed},
      {"bank book without a staged line", "/api/v1/bank/book",
       R"({"company_id":"acme","journal_id":"MEMO","bank_account_id":"1100","fiscal_year":2024,"entries":[)"
       R"({"date":"2024-03-02","amount":"6.00","credit_debit":"Credit","description":"Contant gestort",)"
       R"("counter_account_id":"8000"}]})",
       Repeat::Refused},
      {"bank book", "/api/v1/bank/book",
       R"({"company_id":"acme","journal_id":"MEMO","bank_account_id":"1100","fiscal_year":2024,"entries":[)"
       R"({"date":"2024-03-01","amount":"9.00","credit_debit":"Credit","description":"Ontvangst",)"
       R"("counter_account_id":"8000"}]})",
       Repeat::Refused},
  };
  return kRoutes;
}

const Route& bank_route() {
  return routes().back();
}

class BookingRepeatsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    mendavor::testing::Books books(pool(), "acme");
    books.account("1100").account("1600").account("4000", "ProfitLoss").account("8000", "ProfitLoss");
    books.account("30000").account("11000");  // the margin goods' stock and payment accounts
    ASSERT_TRUE(
        pool().execute_batch("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES "
                             "('acme', 'MEMO', 'Memo', 'Memorial'), ('acme', 'INKOOP', 'Inkoop', 'Purchase'),"
                             " ('acme', 'VERKOOP', 'Verkoop', 'Sales');"));
    ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "acme", 2024));
    // A template books today.
    clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2024} / 3 / 20)));
    ASSERT_TRUE(pool().execute(
        "INSERT INTO booking_templates (id, company_id, name, journal_id, lines) VALUES ('t1', 'acme', 'Huur', 'MEMO', "
        "'[{\"account_id\":\"4000\",\"description\":\"\",\"amount\":\"12.00\",\"debit_credit\":\"Debit\"},"
        "{\"account_id\":\"1600\",\"description\":\"\",\"amount\":\"12.00\",\"debit_credit\":\"Credit\"}]')"));
    ASSERT_TRUE(pool().execute(
        "INSERT INTO booking_templates (id, company_id, name, journal_id, lines, is_recurring, recurrence_interval, "
        "next_run_date) VALUES ('r1', 'acme', 'Abonnement', 'MEMO', "
        "'[{\"account_id\":\"4000\",\"description\":\"\",\"amount\":\"3.00\",\"debit_credit\":\"Debit\"},"
        "{\"account_id\":\"1600\",\"description\":\"\",\"amount\":\"3.00\",\"debit_credit\":\"Credit\"}]', 1, "
        "'monthly', "
        "'2024-03-20')"));
  }

  // The staged line the bank route's entry books.
  void stage_bank_line() {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, description, dedup_hash) "
        "VALUES ('acme', '2024-03-01', '9.00', 'Credit', 'Ontvangst', ?1)",
        {bank::staging_dedup_hash("acme", "2024-03-01", "9.00", "Credit", "Ontvangst")}));
  }

  std::int64_t bookings() { return count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'"); }

  http::Response send(const Route& route, std::string_view force = "") {
    return call_json("POST", route.target + "?company_id=acme" + std::string(force), {admin_}, route.body);
  }

  std::pair<std::string, std::string> admin_;
};

TEST_F(BookingRepeatsTest, TheSameRequestTwiceBooksOnceUntilForced) {
  for (const Route& route : routes()) {
    SCOPED_TRACE(route.name);
    ASSERT_TRUE(pool().execute_batch("DELETE FROM transactions; DELETE FROM bank_staging_lines;"));
    stage_bank_line();
    auto first = send(route);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.body.find("duplicate_warning"), std::string::npos) << first.body;
    const std::int64_t booked = bookings();
    ASSERT_GT(booked, 0);

    auto again = send(route);
    EXPECT_EQ(bookings(), booked) << again.body;
    if (route.repeat == Repeat::Refused) {
      EXPECT_EQ(again.status, 409) << again.body;
      EXPECT_EQ(error_key(again), "error.booking.already_booked") << again.body;
      EXPECT_NE(again.body.find("\"entries\""), std::string::npos) << again.body;
    } else if (route.repeat == Repeat::Warning) {
      EXPECT_EQ(again.status, 200) << again.body;
      auto answer = body_json(again);
      EXPECT_EQ(answer.find("status")->as_string(), "duplicate_warning") << again.body;
      EXPECT_EQ(answer.find("candidates")->as_array().size(), 1u) << again.body;
    } else {
      EXPECT_EQ(again.status, 200) << again.body;
      continue;  // nothing left to book, forced or not
    }

    auto forced = send(route, "&force=true");
    EXPECT_EQ(forced.status, 200) << forced.body;
    EXPECT_EQ(bookings(), 2 * booked) << forced.body;
  }
}

// A batch that repeats one row of an earlier one names that row, and books none of the others.
TEST_F(BookingRepeatsTest, ARefusedBatchNamesTheRepeatedRowsAndBooksNoneOfTheRest) {
  auto first = call_json("POST", "/api/v1/journals/book-batch?company_id=acme", {admin_},
                         R"({"company_id":"acme","items":[{"date":"2024-03-16","journal_id":"MEMO",)"
                         R"("description":"Tweede","expense_account_id":"4000","counter_account_id":"1100",)"
                         R"("amount":"8.00"}]})");
  ASSERT_EQ(first.status, 200) << first.body;
  auto again = send(routes()[2]);
  EXPECT_EQ(again.status, 409) << again.body;
  EXPECT_NE(again.body.find(R"("error_params")"), std::string::npos) << again.body;
  EXPECT_NE(again.body.find(R"("entries":"1")"), std::string::npos) << again.body;
  EXPECT_NE(again.body.find(R"("bookings":"1")"), std::string::npos) << again.body;
  EXPECT_EQ(bookings(), 1);
}

// Two equal lines of one statement are two payments: each books, and only a third request that
// finds both booked is refused.
TEST_F(BookingRepeatsTest, EqualStagedLinesOfOneStatementBookOneByOne) {
  stage_bank_line();
  ASSERT_TRUE(pool().execute(
      "INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, description, dedup_hash, "
      "repeat_of) SELECT company_id, statement_date, amount, debit_credit, description, dedup_hash || '-2', dedup_hash "
      "FROM bank_staging_lines WHERE company_id = 'acme'"));
  EXPECT_EQ(send(bank_route()).status, 200);
  EXPECT_EQ(send(bank_route()).status, 200);
  EXPECT_EQ(bookings(), 2);
  EXPECT_EQ(send(bank_route()).status, 409);
  EXPECT_EQ(bookings(), 2);
}

}  // namespace
}  // namespace mendavor::api::testing
