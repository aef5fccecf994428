// Every route that writes a booking, with each kind of reference it carries pointing at nothing:
// refused (or, for the routes that answer per row, reported) and nothing written. The same body
// with every reference known books, so each refusal is for the reference and nothing else.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "api_fixture.h"
#include "ledger/books.h"
#include "support/books.h"

namespace mendavor::api::testing {
namespace {

// The references a request carries; a case replaces one of them with a value the company lacks.
struct Refs {
  std::string journal = "MEMO";
  std::string account = "4000";
  std::string relation = "R1";
  std::string currency = "EUR";
};

enum class Missing { None, Journal, Account, Relation, Currency };

Refs with_missing(Missing missing) {
  Refs refs;
  switch (missing) {
    case Missing::None: break;
    case Missing::Journal: refs.journal = "NOPE"; break;
    case Missing::Account: refs.account = "4999"; break;
    case Missing::Relation: refs.relation = "R404"; break;
    case Missing::Currency: refs.currency = "XYZ"; break;
  }
  return refs;
}

std::string booking_body(const Refs& r, std::int64_t id = 0, std::string_view amount = "10.00") {
  return fmt::format(
      R"({{"company_id":"acme","id":{},"journal_id":"{}","description":"Huur","period_number":3,"fiscal_year":2024,)"
      R"("date":"2024-03-05","currency":"{}","exchange_rate":"1.10","lines":[)"
      R"({{"line_nr":1,"account_id":"{}","effective_date":"2024-03-05","description":"d","amount":"{}",)"
      R"("debit_credit":"Debit"}},{{"line_nr":2,"account_id":"1600","effective_date":"2024-03-05","description":"c",)"
      R"("amount":"{}","debit_credit":"Credit","relation_id":"{}"}}]}})",
      id, r.journal, r.currency, r.account, amount, amount, r.relation);
}

struct Route {
  std::string name;
  std::string method;
  std::string target;
  std::string (*body)(const Refs&);
  std::vector<Missing> carries;                 // the references the route takes from its request
  int refused_status;                           // the status of a refusal (200: the route reports per row)
  std::string (*query)(const Refs&) = nullptr;  // references the route reads from its query
};

const std::vector<Route>& routes() {
  static const std::vector<Route> kRoutes = {
      {"book",
       "POST",
       "/api/v1/journals/book?company_id=acme&force=true",
       [](const Refs& r) { return booking_body(r); },
       {Missing::Journal, Missing::Account, Missing::Relation, Missing::Currency},
       400},
      {"update",
       "PUT",
       "/api/v1/transactions/update?company_id=acme",
       [](const Refs& r) { return booking_body(r, 1, "20.00"); },
       {Missing::Journal, Missing::Account, Missing::Relation, Missing::Currency},
       400},
      {"batch",
       "POST",
       "/api/v1/journals/book-batch?company_id=acme",
       [](const Refs& r) {
         return fmt::format(
             R"({{"company_id":"acme","items":[{{"date":"2024-03-15","journal_id":"{}","description":"Inkoop",)"
             R"("expense_account_id":"{}","counter_account_id":"1100","amount":"12.10","relation_id":"{}"}}]}})",
             r.journal, r.account, r.relation);
       },
       {Missing::Journal, Missing::Account, Missing::Relation},
       200},
      {"import entries",
       "POST",
       "/api/v1/journals/import-entries?company_id=acme",
       [](const Refs& r) {
         return fmt::format(
             R"({{"company_id":"acme","entries":[{{"journal_id":"{}","date":"2024-03-15","description":"Import",)"
             R"("lines":[{{"account_id":"{}","debit":"5.00","relation_id":"{}"}},{{"account_id":"1600","credit":"5.00"}}]}}]}})",
             r.journal, r.account, r.relation);
       },
       {Missing::Journal, Missing::Account, Missing::Relation},
       200},
      {"quick book",
       "POST",
       "/api/v1/transactions/quick-book?company_id=acme",
       [](const Refs& r) {
         return fmt::format(
             R"({{"company_id":"acme","kind":"income","amount_inc_vat":"100","vat_rate":0,"date":"2024-03-15",)"
             R"("category_account_id":"{}","payment_account_id":"1100","relation_id":"{}"}})",
             r.account, r.relation);
       },
       {Missing::Account, Missing::Relation},
       400},
      {"bank book",
       "POST",
       "/api/v1/bank/book?company_id=acme",
       [](const Refs& r) {
         return fmt::format(
             R"({{"company_id":"acme","journal_id":"{}","bank_account_id":"1100","fiscal_year":2024,"entries":[)"
             R"({{"date":"2024-03-01","amount":"1","credit_debit":"Credit","description":"x","counter_account_id":"{}",)"
             R"("relation_id":"{}"}}]}})",
             r.journal, r.account, r.relation);
       },
       {Missing::Journal, Missing::Account, Missing::Relation},
       400},
      {"margin good",
       "POST",
       "/api/v1/margin/goods?company_id=acme",
       [](const Refs& r) {
         return fmt::format(
             R"({{"company_id":"acme","description":"Stoel","purchase_date":"2024-03-01","purchase_price":"100",)"
             R"("auto_book":true,"payment_account":"{}","journal_id":"{}","purchase_relation_id":"{}"}})",
             r.account, r.journal, r.relation);
       },
       {Missing::Journal, Missing::Account, Missing::Relation},
       400},
      {"stock mutation",
       "POST",
       "/api/v1/annual-report/capital-mutations/book-voorraadmutation?company_id=acme",
       [](const Refs& r) {
         return fmt::format(
             R"({{"company_id":"acme","fiscal_year":2024,"voorraad_account_id":"{}","kostprijs_account_id":"7000",)"
             R"("mutation_amount":"10","period_number":3}})",
             r.account);
       },
       {Missing::Account},
       400},
      {"year-end close",
       "POST",
       "/api/v1/yearend/2024/close?company_id=acme",
       [](const Refs&) { return std::string(); },
       {Missing::Account},
       400,
       [](const Refs& r) { return "&result_account_id=" + (r.account == "4000" ? std::string("0500") : r.account); }},
  };
  return kRoutes;
}

std::string_view name_of(Missing missing) {
  switch (missing) {
    case Missing::None: return "nothing";
    case Missing::Journal: return "journal";
    case Missing::Account: return "account";
    case Missing::Relation: return "relation";
    case Missing::Currency: return "currency";
  }
  return "";
}

class BookingReferencesTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    mendavor::testing::Books books(pool(), "acme");
    books.account("1100").account("1600").account("3000").account("30000").account("0500").account("99997");
    books.account("4000", "ProfitLoss").account("7000", "ProfitLoss").account("8000", "ProfitLoss");
    ASSERT_TRUE(
        pool().execute_batch("INSERT INTO relations (company_id, id, name) VALUES ('acme', 'R1', 'Klant');"
                             "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES "
                             "('acme', 'MEMO', 'Memo', 'Memorial'),"
                             " ('acme', 'INKOOP', 'Inkoop', 'Purchase'), ('acme', 'VERKOOP', 'Verkoop', 'Sales');"));
    ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "acme", 2024));
  }

  // Every booking and line of the company, in order: equal before and after means nothing was written.
  std::string books_snapshot() {
    auto rows = pool().fetch_one(
        "SELECT COALESCE(group_concat(x, ';'), '') AS s FROM (SELECT t.id || ':' || t.journal_id || ':' || "
        "l.line_nr || ':' || l.account_id || ':' || l.amount || ':' || COALESCE(l.relation_id, '') AS x "
        "FROM transactions t JOIN transaction_lines l ON l.company_id = t.company_id AND l.transaction_id = t.id "
        "WHERE t.company_id = 'acme' ORDER BY t.id, l.line_nr)");
    EXPECT_TRUE(rows);
    return rows ? rows->lenient_text("s").value_or("") : "";
  }

  http::Response send(const Route& route, const Refs& refs) {
    const std::string target = route.target + (route.query ? route.query(refs) : "");
    return call_json(route.method, target, {admin_}, route.body(refs));
  }

  std::pair<std::string, std::string> admin_;
};

TEST_F(BookingReferencesTest, EveryBookingRouteRefusesWhatDoesNotExistAndWritesNothing) {
  for (const Route& route : routes()) {
    for (Missing missing : route.carries) {
      SCOPED_TRACE(fmt::format("{} with a missing {}", route.name, name_of(missing)));
      ASSERT_TRUE(pool().execute_batch("DELETE FROM transactions; DELETE FROM sequences; DELETE FROM margin_goods;"));
      // The update needs a booking to change; the close a result to book.
      ASSERT_EQ(
          call_json("POST", "/api/v1/journals/book?company_id=acme&force=true", {admin_}, booking_body({})).status,
          200);
      const std::string before = books_snapshot();
      auto refused = send(route, with_missing(missing));
      EXPECT_EQ(refused.status, route.refused_status) << refused.body;
      EXPECT_EQ(books_snapshot(), before);
      if (route.refused_status == 400) {
        EXPECT_TRUE(error_key(refused).starts_with("error.booking.unknown_")) << refused.body;
      }
      EXPECT_EQ(count("SELECT COUNT(*) FROM margin_goods"), 0);
    }
  }
}

TEST_F(BookingReferencesTest, TheSameRequestsWithEveryReferenceKnownBook) {
  for (const Route& route : routes()) {
    SCOPED_TRACE(route.name);
    ASSERT_TRUE(pool().execute_batch("DELETE FROM transactions; DELETE FROM sequences; DELETE FROM margin_goods;"));
    ASSERT_EQ(call_json("POST", "/api/v1/journals/book?company_id=acme&force=true", {admin_}, booking_body({})).status,
              200);
    const std::string before = books_snapshot();
    auto booked = send(route, {});
    EXPECT_EQ(booked.status, 200) << booked.body;
    EXPECT_NE(books_snapshot(), before);
  }
}

TEST_F(BookingReferencesTest, AStoredTemplateWhoseAccountOrJournalWentIsRefusedWhenRun) {
  for (const auto& [journal, account] : {std::pair{"NOPE", "4000"}, std::pair{"MEMO", "4999"}}) {
    SCOPED_TRACE(fmt::format("{} {}", journal, account));
    ASSERT_TRUE(pool().execute(
        "INSERT OR REPLACE INTO booking_templates (id, company_id, name, journal_id, lines) VALUES ('tpl', 'acme', "
        "'Huur', ?1, ?2)",
        {journal,
         fmt::format(R"([{{"account_id":"{}","description":"huur","amount":"10.00","debit_credit":"Debit"}},)"
                     R"({{"account_id":"1100","description":"bank","amount":"10.00","debit_credit":"Credit"}}])",
                     account)}));
    auto run = call_json("POST", "/api/v1/templates/run-one", {admin_}, R"({"company_id":"acme","id":"tpl"})");
    EXPECT_EQ(run.status, 400) << run.body;
    EXPECT_TRUE(error_key(run).starts_with("error.booking.unknown_")) << run.body;
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'"), 0);
  }
}

// Amounts, periods and years the books (and the audit file) cannot hold: refused through the JSON
// routes with the field and value, the way the body reader refuses any other unreadable decimal.
TEST_F(BookingReferencesTest, AmountsPeriodsAndYearsTheBooksCannotHoldAreRefused) {
  struct Case {
    std::string amount;
    int period;
    int year;
    int status;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"1.005", 3, 2024, 400, "error.booking.amount_places"},
      {"0.0000000001", 3, 2024, 400, "error.booking.amount_places"},
      {"0.00", 3, 2024, 400, "error.booking.all_lines_zero"},
      {"1e3", 3, 2024, 422, ""},
      {"+5.00", 3, 2024, 422, ""},
      {".5", 3, 2024, 422, ""},
      {"5.", 3, 2024, 422, ""},
      {"10.00", 13, 2024, 400, "error.booking.unknown_period"},
      {"10.00", 255, 2024, 400, "error.booking.unknown_period"},
      {"10.00", 3, 0, 400, "error.booking.fiscal_year_out_of_range"},
      {"10.00", 3, -1, 400, "error.booking.fiscal_year_out_of_range"},
      {"10.00", 3, 2023, 400, "error.booking.date_outside_fiscal_year"},
      {"10.00", 0, 2024, 400, "error.booking.period_not_of_date"},
      {"10.00", 7, 2024, 400, "error.booking.period_not_of_date"},
      {"99999999999999999999.99", 3, 2024, 400, "error.booking.amount_too_large"},
      {"999999999999999999.99", 3, 2024, 200, ""},
      {"10.00", 3, 2024, 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.amount, c.period, c.year));
    const std::string body = fmt::format(
        R"({{"company_id":"acme","id":0,"journal_id":"MEMO","description":"x","period_number":{},"fiscal_year":{},)"
        R"("date":"2024-03-05","lines":[)"
        R"({{"line_nr":1,"account_id":"4000","effective_date":"2024-03-05","description":"d","amount":"{}",)"
        R"("debit_credit":"Debit"}},{{"line_nr":2,"account_id":"1600","effective_date":"2024-03-05","description":"c",)"
        R"("amount":"{}","debit_credit":"Credit"}}]}})",
        c.period, c.year, c.amount, c.amount);
    const std::int64_t before = count("SELECT COUNT(*) FROM transactions");
    auto answer = call_json("POST", "/api/v1/journals/book?company_id=acme&force=true", {admin_}, body);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    if (!c.key.empty()) {
      EXPECT_EQ(error_key(answer), c.key);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), before + (c.status == 200 ? 1 : 0));
  }
}

TEST_F(BookingReferencesTest, TheYearEndCloseBooksNothingForAYearWithoutBookings) {
  auto closed = call("POST", "/api/v1/yearend/2023/close?company_id=acme&result_account_id=0500", {admin_});
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'acme'"), 0);
}

}  // namespace
}  // namespace mendavor::api::testing
