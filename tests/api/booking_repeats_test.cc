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
  Keyed,    // what the booking is made from says it is booked: the route's own answer, nothing booked
};

// Rows are brace-initialised by position, so the order of these members is part of every row in
// the table. A new member belongs at the end with a default, otherwise the existing rows shift
// their values into the wrong fields.
struct Route {
  std::string name;
  // May carry a query string of its own, as the revaluation row does; send() picks the joining
  // character accordingly.
  std::string target;  // without `company_id` and `force`
  std::string body;
  // Selects the branch of checks that the second request goes through, and whether a forced third
  // request follows.
  Repeat repeat;
  // What the route books from, written before the first request.
  std::string setup = {};
  // A keyed repeat's answer: its status, and its "status" member (200) or its error key.
  int keyed_status = 200;
  // Left empty, only the status and the unchanged booking count are checked, as for the recurring
  // run.
  std::string keyed_answer = {};
};

// The order of the rows matters to callers: bank_route() takes the last one and the refused-batch
// test takes index 2. Insert new rows after "batch" and before "bank book".
const std::vector<Route>& routes() {
  // Built on the first call and shared by the tests, so rows must stay constant. Setups run one
  // after another in the same database, and only bookings and staged lines are cleared in between;
  // ids of assets, stakeholders and goods therefore have to differ between rows, as s1 and s2 do.
  // A setup must also leave the first request something to book: 1000.00 USD at 0.9234 is 923.40
  // against a base amount of 900.00, a difference of 23.40 to revalue.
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
      // The opening correction the trial-balance upload proposes, booked as it comes.
      {"opening balance proposal", "/api/v1/journals/book",
       R"({"company_id":"acme","id":0,"journal_id":"MEMO","description":"Correctie beginbalans 2024",)"
       R"("period_number":1,"fiscal_year":2024,"date":"2024-01-01","lines":[)"
       R"({"line_nr":1,"account_id":"0100","effective_date":"2024-01-01","description":"Gebouwen",)"
       R"("amount":"300.00","debit_credit":"Debit"},{"line_nr":2,"account_id":"1000","effective_date":"2024-01-01",)"
       R"("description":"Kas","amount":"50.00","debit_credit":"Credit"},{"line_nr":3,"account_id":"99997",)"
       R"("effective_date":"2024-01-01","description":"Correctie","amount":"250.00","debit_credit":"Credit"}]})",
       Repeat::Warning},
      {"revaluation", "/api/v1/currency/revalue/apply?year=2024&period=3", "{}", Repeat::Keyed,
       "INSERT INTO relations (company_id, id, name) VALUES ('acme', 'R1', 'Klant');"
       "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
       "currency) VALUES ('acme', 900, 'MEMO', 'Factuur', 3, 2024, '2024-03-10', 'USD');"
       "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
       "amount, debit_credit, relation_id, invoice_ref, base_amount) VALUES "
       "('acme', 900, 1, '1300', '2024-03-10', 'f', '1000.00', 'Debit', 'R1', 'F1', '900.00'), "
       "('acme', 900, 2, '8000', '2024-03-10', 'f', '1000.00', 'Credit', NULL, NULL, '900.00');"
       "INSERT INTO exchange_rates (from_currency, to_currency, rate, date) VALUES ('USD', 'EUR', '0.9234', "
       "'2024-03-31');",
       200, "no_adjustments"},
      {"depreciation", "/api/v1/annual-report/fixed-assets/post-depreciation?year=2024", "{}", Repeat::Keyed,
       "INSERT INTO fixed_assets (id, company_id, description, purchase_date, purchase_price) VALUES "
       "('a1', 'acme', 'Camera', '2023-01-01', '9000');",
       200, "already_posted"},
      {"capital correction", "/api/v1/annual-report/capital-mutations/book-correction",
       R"({"company_id":"acme","fiscal_year":2024,"stakeholder_id":"s1","target_opening_balance":"1500.00",)"
       R"("offset_account_id":"0999"})",
       Repeat::Keyed,
       "INSERT INTO stakeholders (id, company_id, name, capital_account_id) VALUES ('s1', 'acme', 'Vennoot A', "
       "'0600');",
       200, "no-op"},
      // The offset is the partner's current account: the opening figure over both accounts does
      // not move, so the balance cannot tell that the correction is booked.
      {"capital correction between the partner's own accounts",
       "/api/v1/annual-report/capital-mutations/book-correction",
       R"({"company_id":"acme","fiscal_year":2024,"stakeholder_id":"s2","target_opening_balance":"1500.00",)"
       R"("offset_account_id":"0610"})",
       Repeat::Warning,
       "INSERT INTO stakeholders (id, company_id, name, capital_account_id, current_account_id) VALUES "
       "('s2', 'acme', 'Vennoot B', '0600', '0610');"},
      {"inventory mutation to a closing balance", "/api/v1/annual-report/capital-mutations/book-voorraadmutation",
       R"({"company_id":"acme","fiscal_year":2024,"voorraad_account_id":"3000","kostprijs_account_id":"7000",)"
       R"("target_closing_balance":"25.00"})",
       Repeat::Keyed, "", 200, "no-op"},
      {"inventory mutation of an amount", "/api/v1/annual-report/capital-mutations/book-voorraadmutation",
       R"({"company_id":"acme","fiscal_year":2024,"voorraad_account_id":"3000","kostprijs_account_id":"7000",)"
       R"("mutation_amount":"25.00"})",
       Repeat::Warning},
      {"margin sale", "/api/v1/margin/goods/sell",
       R"({"company_id":"acme","good_id":"g1","sale_date":"2024-03-10","sale_price":"100","journal_id":"VERKOOP"})",
       Repeat::Keyed,
       "INSERT INTO margin_goods (id, company_id, description, purchase_date, purchase_price) VALUES "
       "('g1', 'acme', 'Stoel', '2024-03-01', '40');",
       400, "error.validation"},
      // The last of the keyed rows: the year it closes stays closed.
      {"year-end close", "/api/v1/yearend/2023/close", "{}", Repeat::Keyed,
       "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
       "VALUES ('acme', 901, 'MEMO', 'Omzet', 6, 2023, '2023-06-10');"
       "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
       "amount, debit_credit) VALUES ('acme', 901, 1, '1100', '2023-06-10', 'o', '100.00', 'Debit'), "
       "('acme', 901, 2, '8000', '2023-06-10', 'o', '100.00', 'Credit');",
       200, "already_closed"},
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

// Found by position, not by name. Its entry has the date, amount, side and description that
// stage_bank_line() inserts, which the test of equal staged lines depends on.
const Route& bank_route() {
  return routes().back();
}

class BookingRepeatsTest : public ApiTest {
 protected:
  // Runs before each test and creates what the request bodies refer to by id: accounts, journals
  // and templates. The base SetUp comes first because the session and the pool used below come
  // from the fixture. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    mendavor::testing::Books books(pool(), "acme");
    // A body that names a new account needs it added in this block. Accounts given without a type
    // get the default of the Books helper.
    books.account("1100").account("1600").account("4000", "ProfitLoss").account("8000", "ProfitLoss");
    books.account("30000").account("11000");  // the margin goods' stock and payment accounts
    books.account("0100").account("1000").account("99997").account("99998");  // an opening, the close's result
    books.account("1300").account("80090", "ProfitLoss").account("40090", "ProfitLoss");  // a revaluation
    books.account("44400", "ProfitLoss").account("00400");                                // a depreciation
    books.account("0600").account("0610").account("0999");                                // capital
    books.account("3000").account("7000", "ProfitLoss");                                  // inventory
    books.account("13000").account("80000", "ProfitLoss").account("15030").account("30100", "ProfitLoss");  // a sale
    // OR REPLACE lets this succeed even when a journal with the same key is present already, and
    // gives it the type listed here.
    ASSERT_TRUE(
        pool().execute_batch("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES "
                             "('acme', 'MEMO', 'Memo', 'Memorial'), ('acme', 'INKOOP', 'Inkoop', 'Purchase'),"
                             " ('acme', 'VERKOOP', 'Verkoop', 'Sales');"));
    // The request bodies date their bookings in 2024. The year-end row closes 2023 instead, and
    // its setup inserts the 2023 booking directly with SQL.
    ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "acme", 2024));
    // A template books today.
    clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2024} / 3 / 20)));
    // Both lines are 12.00, one debit and one credit, so the template balances. It has no next run
    // date, unlike the recurring template below, and is run by its id.
    ASSERT_TRUE(pool().execute(
        "INSERT INTO booking_templates (id, company_id, name, journal_id, lines) VALUES ('t1', 'acme', 'Huur', 'MEMO', "
        "'[{\"account_id\":\"4000\",\"description\":\"\",\"amount\":\"12.00\",\"debit_credit\":\"Debit\"},"
        "{\"account_id\":\"1600\",\"description\":\"\",\"amount\":\"12.00\",\"debit_credit\":\"Credit\"}]')"));
    // The next run date equals the day the clock is set to, so the first recurring run finds this
    // template due. Moving one of the two dates without the other can leave that first run with
    // nothing to book, and the test requires it to book.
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
    // The hash is computed from the same five values as the inserted columns. Changing one of them
    // means changing it in the row, in the hash arguments and in the "bank book" request body. A
    // failed ASSERT returns from this helper only, which is also why it has to return void.
    ASSERT_TRUE(pool().execute(
        "INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, description, dedup_hash) "
        "VALUES ('acme', '2024-03-01', '9.00', 'Credit', 'Ontvangst', ?1)",
        {bank::staging_dedup_hash("acme", "2024-03-01", "9.00", "Credit", "Ontvangst")}));
  }

  // Counts bookings inserted by a row's setup as well, so callers compare it with an earlier count
  // instead of expecting a fixed number.
  std::int64_t bookings() { return count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'"); }

  // Sends the same bytes on each call, so a repeat differs from the first request only by the
  // force text. That text is appended as it is and must bring its own ampersand.
  http::Response send(const Route& route, std::string_view force = "") {
    // "/api/v1/journals/book" becomes "/api/v1/journals/book?company_id=acme", while a target
    // ending in "?year=2024" continues with "&company_id=acme".
    const char* joint = route.target.contains('?') ? "&" : "?";
    return call_json("POST", route.target + joint + "company_id=acme" + std::string(force), {admin_}, route.body);
  }

  // The answer's "status", "" when it has none.
  static std::string status_of(const http::Response& response) {
    const json::Value answer = body_json(response);
    // Points into the parsed answer above, which must stay alive until the text has been copied
    // into the returned string. An answer that is not an object, or whose status is not a string,
    // also gives "".
    const json::Value* status = answer.is_object() ? answer.find("status") : nullptr;
    return status && status->is_string() ? status->as_string() : "";
  }

  // Header name and value of the admin session, sent with each request of these tests.
  std::pair<std::string, std::string> admin_;
};

// Takes each row through a first request, an identical second one and, unless the row is keyed, a
// forced third, comparing booking counts after each. A failed ASSERT ends the whole test, so the
// rows after it are not tried; a failed EXPECT lets the loop go on.
TEST_F(BookingRepeatsTest, TheSameRequestTwiceBooksOnceUntilForced) {
  for (const Route& route : routes()) {
    SCOPED_TRACE(route.name);
    // Bookings of an earlier row could count as duplicates or shift balances for this one. The two
    // inventory rows, for example, use the same accounts and the same 25.00.
    ASSERT_TRUE(pool().execute_batch("DELETE FROM transactions; DELETE FROM bank_staging_lines;"));
    // Staged again for each row because the line above removed it. The row "without a staged line"
    // still fits its name: it books 6.00, and the staged line is 9.00.
    stage_bank_line();
    ASSERT_TRUE(pool().execute_batch(route.setup));
    // Taken after the setup, which may insert bookings itself: the revaluation row starts from 1,
    // not 0.
    const std::int64_t before = bookings();
    auto first = send(route);
    ASSERT_EQ(first.status, 200) << first.body;
    // A duplicate warning is also answered with 200, so the status alone does not show that the
    // first request was accepted.
    EXPECT_EQ(first.body.find("duplicate_warning"), std::string::npos) << first.body;
    const std::int64_t booked = bookings();
    // Greater than, not one more, because a request may book several at once; the batch row
    // carries two items.
    ASSERT_GT(booked, before) << first.body;

    auto again = send(route);
    // Checked for every kind of repeat before the answers are told apart: whatever the route says,
    // the count may not move.
    EXPECT_EQ(bookings(), booked) << again.body;
    if (route.repeat == Repeat::Refused) {
      EXPECT_EQ(again.status, 409) << again.body;
      EXPECT_EQ(error_key(again), "error.booking.already_booked") << again.body;
      EXPECT_NE(again.body.find("\"entries\""), std::string::npos) << again.body;
    } else if (route.repeat == Repeat::Warning) {
      EXPECT_EQ(again.status, 200) << again.body;
      EXPECT_EQ(status_of(again), "duplicate_warning") << again.body;
      const json::Value answer = body_json(again);
      // Points into the answer above, so that value has to outlive the checks on it. A missing or
      // non-array member stops at the ASSERT instead of being dereferenced.
      const json::Value* candidates = answer.is_object() ? answer.find("candidates") : nullptr;
      ASSERT_TRUE(candidates && candidates->is_array()) << again.body;
      // Exactly one, the booking of the first request. This relies on the clearing at the top of
      // the loop and on warning rows whose setup inserts no bookings.
      EXPECT_EQ(candidates->as_array().size(), 1u) << again.body;
    } else {
      EXPECT_EQ(again.status, route.keyed_status) << again.body;
      if (!route.keyed_answer.empty()) {
        // The expected text is read from a different place per status: "no-op" from the "status"
        // member of a 200, "error.validation" from the error key of the margin sale's 400.
        EXPECT_EQ(again.status == 200 ? status_of(again) : error_key(again), route.keyed_answer) << again.body;
      }
      continue;  // nothing left to book, forced or not
    }

    auto forced = send(route, "&force=true");
    EXPECT_EQ(forced.status, 200) << forced.body;
    // The forced request must add as many bookings as the first did. Starting from 0 with 2
    // booked, the total has to become 4.
    EXPECT_EQ(bookings(), booked + (booked - before)) << forced.body;
  }
}

// A batch that repeats one row of an earlier one names that row, and books none of the others.
TEST_F(BookingRepeatsTest, ARefusedBatchNamesTheRepeatedRowsAndBooksNoneOfTheRest) {
  // Books only the item that comes second in the table's batch row; date, journal, description,
  // accounts and amount all have to match that item for it to count as a repeat.
  auto first = call_json("POST", "/api/v1/journals/book-batch?company_id=acme", {admin_},
                         R"({"company_id":"acme","items":[{"date":"2024-03-16","journal_id":"MEMO",)"
                         R"("description":"Tweede","expense_account_id":"4000","counter_account_id":"1100",)"
                         R"("amount":"8.00"}]})");
  ASSERT_EQ(first.status, 200) << first.body;
  // Index 2 is the "batch" row, whose items are "Eerste" for 7.00 and "Tweede" for 8.00.
  auto again = send(routes()[2]);
  EXPECT_EQ(again.status, 409) << again.body;
  EXPECT_NE(again.body.find(R"("error_params")"), std::string::npos) << again.body;
  // Entries are numbered from zero: the repeated item is the second of the batch, hence "1". The
  // parameters are JSON strings, so the quotes belong to the match.
  EXPECT_NE(again.body.find(R"("entries":"1")"), std::string::npos) << again.body;
  EXPECT_NE(again.body.find(R"("bookings":"1")"), std::string::npos) << again.body;
  // Still only the booking of the first call. The new 7.00 item was held back together with the
  // repeated one.
  EXPECT_EQ(bookings(), 1);
}

// Two equal lines of one statement are two payments: each books, and only a third request that
// finds both booked is refused.
TEST_F(BookingRepeatsTest, EqualStagedLinesOfOneStatementBookOneByOne) {
  stage_bank_line();
  // Copies the single line staged above. The copy gets its own hash by the suffix "-2" and keeps
  // the original hash in repeat_of, which marks it as a repeat of that line.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, description, dedup_hash, "
      "repeat_of) SELECT company_id, statement_date, amount, debit_credit, description, dedup_hash || '-2', dedup_hash "
      "FROM bank_staging_lines WHERE company_id = 'acme'"));
  EXPECT_EQ(send(bank_route()).status, 200);
  EXPECT_EQ(send(bank_route()).status, 200);
  // Shows that the second request really booked; its status of 200 would not prove that.
  EXPECT_EQ(bookings(), 2);
  EXPECT_EQ(send(bank_route()).status, 409);
  EXPECT_EQ(bookings(), 2);
}

}  // namespace
}  // namespace mendavor::api::testing
