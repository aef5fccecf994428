// The revaluation of open foreign-currency items under /api/v1/currency/revalue: which items are
// open, their deltas, the booking with its sides and counter accounts, and that each change in
// value is booked once.
#include <gtest/gtest.h>

#include "fiscal_fixture.h"

namespace mendavor::api::testing {
namespace {

// Each test writes its bookings and rates straight into the database, calls the preview or apply
// route, and compares the reply or the stored rows. Preview shows the items and their deltas, and
// apply turns the same deltas into a booking. Applied amounts count in later calls, so within a
// test the order of bookings, rates and calls decides the expected numbers. Test bookings take
// their ids from a counter in the fixture, apart from the transaction_id sequence.
struct ForeignLine {
  std::string_view account;
  std::string_view side;
  std::string_view amount;
  std::string_view base_amount;
  std::string_view invoice;  // "" for none
  std::string_view relation = "R1";
};

class RevaluationTest : public FiscalApiTest {
 protected:
  void SetUp() override {
    FiscalApiTest::SetUp();
    // 1300 and 1600 carry the open items, 8000 and 4000 take the other side of the test bookings.
    // A gain is booked against 80090 and a loss against 40090.
    add_accounts({{"1300", "Balance"},
                  {"1600", "Balance"},
                  {"8000", "ProfitLoss"},
                  {"4000", "ProfitLoss"},
                  {"80090", "ProfitLoss"},
                  {"40090", "ProfitLoss"}});
    ASSERT_TRUE(pool().execute("INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Klant')"));
    // The sequence starts at 100, clear of the ids that foreign_booking hands out from 1 upwards.
    ASSERT_TRUE(
        pool().execute("INSERT INTO sequences (company_id, name, value) VALUES ('default', 'transaction_id', 100)"));
  }
  // A booking stored as the booking route stores one in `currency`: amounts and base amounts.
  void foreign_booking(std::int32_t year, int period, std::string_view currency, std::vector<ForeignLine> lines) {
    // A failed ASSERT_TRUE below leaves only this helper, so the calling test still runs on,
    // already marked as failed.
    const int id = ++next_booking_;
    // The date is the 10th of the month with the period's number. Period 0 has no month, so
    // std::max dates it in January: (2024, 0) gives 2024-01-10 with period_number 0.
    ASSERT_TRUE(
        pool().execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, "
                       "date, currency) "
                       "VALUES ('default', ?1, 'MEMO', 'f', ?2, ?3, ?4, ?5)",
                       {id, period, year, fmt::format("{}-{:02}-10", year, std::max(period, 1)), currency}));
    int nr = 0;
    for (const auto& l : lines) {
      // The parameters follow the column list, so the amount comes before the side, the reverse of
      // ForeignLine. An empty relation or invoice is stored as NULL, not as an empty string.
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, "
          "amount, debit_credit, relation_id, invoice_ref, base_amount) VALUES ('default', ?1, ?2, ?3, '2024-01-01', "
          "'l', ?4, ?5, ?6, ?7, ?8)",
          {id, ++nr, l.account, l.amount, l.side,
           l.relation.empty() ? storage::Param(nullptr) : storage::Param(l.relation),
           l.invoice.empty() ? storage::Param(nullptr) : storage::Param(l.invoice), l.base_amount}));
    }
  }
  // One unit of `from` is worth `value` units of `to`: USD to EUR at 0.9234 makes 923.40 of
  // 1000.00.
  void rate(std::string_view from, std::string_view to, std::string_view value, std::string_view date) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO exchange_rates (from_currency, to_currency, rate, date) VALUES (?1, ?2, ?3, ?4)",
                       {from, to, value, date}));
  }
  // The USD receivable of the issue: 1000.00 booked at 900.00, invoice F1, 2024 period 3.
  void receivable_f1() {
    foreign_booking(2024, 3, "USD",
                    {{"1300", "Debit", "1000.00", "900.00", "F1"}, {"8000", "Credit", "1000.00", "900.00", ""}});
    rate("USD", "EUR", "0.9234", "2024-03-31");
  }
  int next_booking_ = 0;
};

TEST_F(RevaluationTest, AReceivableIsRevaluedAndBookedOnce) {
  receivable_f1();
  // 1000.00 at 0.9234 is 923.40, less the booked 900.00 leaves 23.40. The 8000 line has no invoice
  // and gives no item. Comparing the whole body also fixes the key order and amounts sent as
  // strings.
  EXPECT_EQ(
      get("/api/v1/currency/revalue/preview?year=2024&period=3").body,
      R"({"as_of":"2024-03-31","year":2024,"period":3,"count":1,"total_delta":"23.40","items":[)"
      R"({"account_id":"1300","relation_id":"R1","invoice_ref":"F1","currency":"USD","original_amount":"1000.00",)"
      R"("historical_base":"900.00","current_base":"923.40","delta":"23.40"}]})");
  auto posted = body_json(post("/api/v1/currency/revalue/apply?year=2024&period=3"));
  EXPECT_EQ(posted.find("status")->as_string(), "posted");
  EXPECT_EQ(posted.find("total_gain")->as_string(), "23.40");
  EXPECT_EQ(posted.find("total_loss")->as_string(), "0");
  const std::int64_t id = *posted.find("transaction_id")->as_i64();
  EXPECT_EQ(lines_of(id), (std::vector<std::string>{"1300 Debit 23.40 Koersverschil USD factuur F1",
                                                    "80090 Credit 23.40 Koersverschil USD factuur F1"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id = ?1 AND journal_id = 'MEMO' AND date = '2024-03-31' "
                  "AND description = 'Herwaardering vreemde valuta — periode 3/2024'",
                  {id}),
            1);

  // The first apply raised the booked value to 900.00 + 23.40 = 923.40, which equals the current
  // value, so nothing is left to book.
  EXPECT_EQ(post("/api/v1/currency/revalue/apply?year=2024&period=3").body, R"({"status":"no_adjustments","count":0})");
  // A later period books only the further change: 0.95 gives 950.00, of which 923.40 is booked.
  rate("USD", "EUR", "0.95", "2024-04-30");
  auto later = get("/api/v1/currency/revalue/preview?year=2024&period=4");
  EXPECT_NE(later.body.find(R"("historical_base":"923.40","current_base":"950.00","delta":"26.60")"), std::string::npos)
      << later.body;
  // Once the revaluation booking is gone, its delta no longer counts.
  ASSERT_TRUE(pool().execute("DELETE FROM transactions WHERE company_id = 'default' AND id = ?1", {id}));
  // Period 3 is valued at 2024-03-31, so the April rate of 0.95 plays no part and the delta is
  // again 923.40 less 900.00.
  EXPECT_NE(get("/api/v1/currency/revalue/preview?year=2024&period=3").body.find(R"("delta":"23.40")"),
            std::string::npos);
}

// `item` and `counter` hold only the start of a line, since the description follows the amount.
// `gain` and `loss` are compared in full, with zero written as "0".
struct SideCase {
  std::string_view account;
  std::string_view side;      // of the invoice line
  std::string_view currency;  // each case its own, so earlier cases have nothing further to book
  std::string_view rate;      // to EUR
  std::string_view item;      // the item account's line
  std::string_view counter;   // the counter line
  std::string_view gain, loss;
};

TEST_F(RevaluationTest, CounterAccountAndTotalsFollowTheEconomicEffect) {
  // The sign of the change alone does not decide gain or loss. CHF goes from 900.00 to 905.00 on a
  // payable, so the debt grows and 5.00 is a loss, while JPY falls to 897.00 and the 3.00 is a
  // gain.
  const SideCase cases[] = {
      {"1300", "Debit", "USD", "0.9234", "1300 Debit 23.40", "80090 Credit 23.40", "23.40",
       "0"},  // receivable grew: gain
      {"1300", "Debit", "GBP", "0.895", "1300 Credit 5.00", "40090 Debit 5.00", "0",
       "5.00"},  // receivable shrank: loss
      {"1600", "Credit", "CHF", "0.905", "1600 Credit 5.00", "40090 Debit 5.00", "0", "5.00"},  // payable grew: loss
      {"1600", "Credit", "JPY", "0.897", "1600 Debit 3.00", "80090 Credit 3.00", "3.00", "0"},  // payable shrank: gain
  };
  int year = 2030;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // The cases run in 2031 to 2034, each with its own rate date. Items of earlier years stay in
    // view, and those already booked must add nothing here.
    ++year;
    std::string_view other_side = c.side == "Debit" ? "Credit" : "Debit";
    foreign_booking(year, 3, c.currency,
                    {{c.account, c.side, "1000.00", "900.00", "F1"},
                     {c.account == "1300" ? "8000" : "4000", other_side, "1000.00", "900.00", ""}});
    rate(c.currency, "EUR", c.rate, fmt::format("{}-03-31", year));
    auto posted = body_json(post(fmt::format("/api/v1/currency/revalue/apply?year={}&period=3", year)));
    // find gives a pointer that is null when the key is absent, as in a no_adjustments reply, so
    // this must stop the test before the next line reads through it.
    ASSERT_TRUE(posted.find("transaction_id")) << c.item;
    auto lines = lines_of(*posted.find("transaction_id")->as_i64());
    // Exactly two lines shows that no earlier case was booked again, and it guards the indexing
    // below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with(c.item)) << lines[0];
    EXPECT_TRUE(lines[1].starts_with(c.counter)) << lines[1];
    EXPECT_EQ(posted.find("total_gain")->as_string(), c.gain);
    EXPECT_EQ(posted.find("total_loss")->as_string(), c.loss);
  }
}

TEST_F(RevaluationTest, OnlyOpenForeignItemsUpToThePeriodCount) {
  // Paid in full: no item. Base currency, no invoice, other account, later period: never lines.
  foreign_booking(2024, 1, "USD", {{"1300", "Debit", "500.00", "450.00", "P1"}});
  // The foreign amounts cancel out, 500.00 against 500.00, so the invoice is closed even though
  // its base amounts differ by 10.00.
  foreign_booking(2024, 2, "USD", {{"1300", "Credit", "500.00", "460.00", "P1"}});
  foreign_booking(2024, 1, "EUR", {{"1300", "Debit", "100.00", "100.00", "E1"}});
  foreign_booking(2024, 1, "USD", {{"1300", "Debit", "100.00", "90.00", ""}});
  foreign_booking(2024, 1, "USD", {{"8000", "Debit", "100.00", "90.00", "X1"}});
  foreign_booking(2024, 4, "USD", {{"1300", "Debit", "100.00", "90.00", "L1"}});
  // One invoice with and without a relation: two items; an open 0.004 is settled.
  foreign_booking(2023, 12, "USD",
                  {{"1300", "Debit", "10.00", "9.00", "F2"}, {"1300", "Debit", "10.00", "9.00", "F2", ""}});
  foreign_booking(2024, 0, "USD", {{"1300", "Debit", "0.004", "0.00", "S1"}});
  // GBP has only the opposite rate: 1 / 0.9 to 8 places; CHF has no rate.
  foreign_booking(2024, 2, "GBP", {{"1300", "Debit", "100.00", "100.00", "G1"}});
  foreign_booking(2024, 2, "CHF", {{"1300", "Debit", "100.00", "90.00", "C1"}});
  // This rate is dated before the valuation date of 2024-03-31 and still applies, so a rate need
  // not fall on that day.
  rate("USD", "EUR", "0.95", "2024-03-01");
  rate("EUR", "GBP", "0.9", "2024-01-01");
  auto preview = body_json(get("/api/v1/currency/revalue/preview?year=2024&period=3"));
  std::vector<std::string> items;
  for (const auto& item : preview.find("items")->as_array()) {
    // An item without a relation still has the relation_id key, with a JSON null as its value.
    const json::Value* relation = item.find("relation_id");
    items.push_back(fmt::format("{} {} {} {}", item.find("invoice_ref")->as_string(),
                                relation->is_null() ? "-" : relation->as_string(),
                                item.find("current_base")->as_string(), item.find("delta")->as_string()));
  }
  // F2 was booked in 2023 and is still open in 2024. Its item without a relation sorts before R1.
  // G1 is 100.00 at 1.11111111, so 111.11, and the CHF item drops out without failing the request.
  // The deltas add up to 0.50 + 0.50 + 11.11 = 12.11.
  EXPECT_EQ(items, (std::vector<std::string>{"F2 - 9.50 0.50", "F2 R1 9.50 0.50", "G1 R1 111.11 11.11"}));
  EXPECT_EQ(preview.find("total_delta")->as_string(), "12.11");
}

TEST_F(RevaluationTest, TheRateDateIsTheLastDayOfThePeriodsMonthUnlessSent) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"year=2024&period=2", "2024-02-29"},
      {"year=2023&period=2", "2023-02-28"},
      {"year=2024&period=12", "2024-12-31"},
      {"year=2024&period=3&as_of=2024-06-15", "2024-06-15"},
  };
  for (const auto& [query, as_of] : cases) {
    // The first 22 characters run from the opening brace to the comma after the date. In the
    // format string the doubled brace stands for a single one.
    EXPECT_EQ(get(fmt::format("/api/v1/currency/revalue/preview?{}", query)).body.substr(0, 22),
              fmt::format(R"({{"as_of":"{}",)", as_of))
        << query;
  }
  EXPECT_EQ(post("/api/v1/currency/revalue/apply?year=2024&period=2").body, R"({"status":"no_adjustments","count":0})");
  EXPECT_NE(
      get("/api/v1/currency/revalue/preview?year=2024&period=2").body.find(R"("count":0,"total_delta":"0","items":[])"),
      std::string::npos);
}

TEST_F(RevaluationTest, BadInputAndClosedPeriodsWriteNothing) {
  receivable_f1();
  struct Case {
    std::string_view query;
    int status;
    std::string_view key;
  };
  const Case cases[] = {
      {"year=2024&period=13&as_of=2024-13-01", 400, "error.validation"},  // as_of is read first
      {"year=2024&period=13", 400, "error.invalid_period"},
      {"year=2024&period=0", 400, "error.invalid_period"},
      {"year=-5&period=3", 400, "error.invalid_date"},
      {"year=2024&period=300", 400, ""},
  };
  // Preview and apply must refuse the same input alike. An empty key means that only the status is
  // checked.
  for (const auto& c : cases) {
    for (std::string_view method : {"GET", "POST"}) {
      auto refused =
          call(method, fmt::format("/api/v1/currency/revalue/{}?{}", method == "GET" ? "preview" : "apply", c.query),
               {admin_});
      EXPECT_EQ(refused.status, c.status) << c.query;
      if (!c.key.empty()) {
        EXPECT_EQ(error_key(refused), c.key) << c.query << refused.body;
      }
    }
  }
  auto as_of = body_json(post("/api/v1/currency/revalue/apply?year=2024&period=3&as_of=2024-13-01"));
  EXPECT_TRUE(as_of.find("error")->as_string().starts_with("Invalid as_of: "));
  auto period = body_json(post("/api/v1/currency/revalue/apply?year=2024&period=13"));
  EXPECT_EQ(period.find("error_params")->find("period")->as_string(), "13");

  // F1 still has 23.40 to book in this period, so the refusal below comes from the closed status
  // and not from a lack of items.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date, status) "
      "VALUES ('default', 2024, 3, 'maart', '2024-03-01', '2024-03-31', 'Closed')"));
  auto closed = post("/api/v1/currency/revalue/apply?year=2024&period=3");
  EXPECT_EQ(closed.status, 403) << closed.body;
  EXPECT_EQ(error_key(closed), "error.period_closed");
  // The one transaction is the booking of receivable_f1. The counts come last, so they cover the
  // refused POST calls above as well as the closed period.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'default'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM fx_revaluations"), 0);
}

}  // namespace
}  // namespace mendavor::api::testing
