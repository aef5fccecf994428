// The company's fiscal calendar on every road that books a date: each route's booking lands in the
// fiscal year and period its date falls in for a year from January, April or July, with the
// year's periods stored and without them; and the year-end bookings of a year from April are
// dated on its own first and last day.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "core/clock.h"
#include "fiscal_fixture.h"
#include "integrations/context.h"
#include "integrations/registry.h"
#include "ledger/books.h"

namespace mendavor::api::testing {
namespace {

// Keeps one database and router per test, filled with the accounts, journals, template and
// integration that the roads need. The helpers are public because the roads are lambdas outside
// the class and reach the fixture only through a reference.
class FiscalCalendarTest : public FiscalApiTest {
 protected:
  void SetUp() override {
    FiscalApiTest::SetUp();
    key_.fill(0x24);
    // key_ is filled before the context is made from it, and the context is in state_ before
    // build_router() runs, so the router is built from a state that already holds the
    // integrations.
    state_.integrations = std::make_shared<const integrations::IntegrationsContext>(integrations::IntegrationsContext{
        state_.pool, key_, std::make_shared<integrations::Registry>(integrations::build_provider_registry())});
    build_router();
    add_accounts({{"1100", "Balance"},
                  {"1600", "Balance"},
                  {"4000", "ProfitLoss"},
                  {"8000", "ProfitLoss"},
                  // the margin scheme's purchase and sale accounts
                  {"11000", "Balance"},
                  {"13000", "Balance"},
                  {"15030", "Balance"},
                  {"30000", "Balance"},
                  {"30100", "ProfitLoss"},
                  {"80000", "ProfitLoss"}});
    // Journals use INSERT OR IGNORE, so one that already exists stays as it is; the template and
    // the integration are plain inserts and must not exist yet. The template's lines balance,
    // 10.00 debit on 4000 against 10.00 credit on 1100, and carry no date. The row 'int1' is the
    // one add_event() refers to.
    ASSERT_TRUE(pool().execute_batch(
        "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) VALUES ('default', 'MEMO', 'Memo', "
        "'Memorial'), ('default', 'BANK', 'Bank', 'Bank'), ('default', 'INKOOP', 'Inkoop', 'Purchase'), "
        "('default', 'VERKOOP', 'Verkoop', 'Sales'), ('default', 'VERKAE', 'Marge', 'Sales');"
        "INSERT INTO booking_templates (id, company_id, name, journal_id, lines) VALUES ('huur', 'default', 'Huur', "
        R"('MEMO', '[{"account_id":"4000","description":"huur","amount":"10.00","debit_credit":"Debit"},)"
        R"({"account_id":"1100","description":"bank","amount":"10.00","debit_credit":"Credit"}]');)"
        "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, sync_journal_id, "
        "created_at, updated_at) VALUES ('int1', 'default', 'mollie', 'Mollie', x'00', 'MEMO', 'x', 'x');"));
  }
  void TearDown() override {
    // The override is set through a free function and is not held by the fixture, so without this
    // reset a later test in the same process could still run on a day some road chose.
    clock::set_for_testing(std::nullopt);
    FiscalApiTest::TearDown();
  }

 public:
  // What the roads below use.
  std::string id_of(const http::Response& created) { return body_json(created).find("id")->as_string(); }
  // Stores a draft that waits for confirmation, with `suggestion` as its proposed booking. The id
  // also serves as the external id, so each call needs a new one. A failed ASSERT_TRUE returns
  // from this helper only; the calling road still goes on to its request.
  void add_event(std::string_view id, const std::string& suggestion) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integration_events (id, integration_id, company_id, provider, external_id, event_type, "
        "payload_json, processed_at, suggested_lines_json, match_status) VALUES (?1, 'int1', 'default', "
        "'mollie', ?1, 'payment.paid', '{}', '2024-01-01T00:00:00+00:00', ?2, 'pending_review')",
        {id, suggestion}));
  }
  http::Response send(std::string_view target, std::string body) {
    return call_json("POST", target, {admin_}, std::move(body));
  }
  // MAX over an empty table is NULL, which COALESCE turns into 0, so 0 means that nothing has been
  // booked. Callers rely on a newer booking having a higher id.
  std::int64_t last_booking() { return count("SELECT COALESCE(MAX(id), 0) FROM transactions"); }
  // "fiscal_year/period date" of a booking.
  std::string label(std::int64_t id) {
    // A booking of 12 February 2025 in period 11 of 2024 reads "2024/11 2025-02-12". A missing row
    // gives "no booking", so a comparison fails with readable text.
    auto row = pool().fetch_one(
        "SELECT fiscal_year || '/' || period_number || ' ' || date AS l FROM transactions "
        "WHERE company_id = 'default' AND id = ?1",
        {id});
    return row ? row->lenient_text("l").value_or("") : "no booking";
  }
  void today(std::string_view date) {
    // Noon UTC keeps the calendar day the same in time zones less than twelve hours away. The
    // parsed value is dereferenced directly, so `date` must be a valid YYYY-MM-DD.
    clock::set_for_testing(*clock::parse_rfc3339(fmt::format("{}T12:00:00+00:00", date)));
  }

 protected:
  secrets::MasterKey key_{};
};

// One road that books a day: books `date` (`year` is the fiscal year a request names, where it
// names one) and answers. The cases book equal bookings on one day: the roads that look for a
// booking made before are told to book anyway.
using Road = std::function<http::Response(FiscalCalendarTest&, std::string_view date, std::int32_t year)>;

struct NamedRoad {
  std::string_view name;
  Road book;
};

// The order matters: the tests below pick kRoads[0] (quick-book) and kRoads[3] (bank/book) by
// index, so new roads belong after those. Doubled braces in the bodies are fmt's escape for a
// literal brace.
const NamedRoad kRoads[] = {
    {"quick-book",
     [](FiscalCalendarTest& t, std::string_view date, std::int32_t) {
       return t.send("/api/v1/transactions/quick-book?force=true",
                     fmt::format(R"({{"kind":"income","amount_inc_vat":"10","vat_rate":0,"date":"{}",)"
                                 R"("category_account_id":"8000","payment_account_id":"1100"}})",
                                 date));
     }},
    {"import-entries",
     [](FiscalCalendarTest& t, std::string_view date, std::int32_t) {
       return t.send("/api/v1/journals/import-entries?force=true",
                     fmt::format(R"({{"entries":[{{"journal_id":"MEMO","date":"{}","description":"x","lines":[)"
                                 R"({{"account_id":"1100","debit":"10"}},{{"account_id":"8000","credit":"10"}}]}}]}})",
                                 date));
     }},
    {"book-batch",
     [](FiscalCalendarTest& t, std::string_view date, std::int32_t) {
       return t.send("/api/v1/journals/book-batch?force=true",
                     fmt::format(R"({{"items":[{{"date":"{}","journal_id":"MEMO","description":"x",)"
                                 R"("expense_account_id":"4000","counter_account_id":"1100","amount":"10"}}]}})",
                                 date));
     }},
    {"bank/book",
     [](FiscalCalendarTest& t, std::string_view date, std::int32_t year) {
       // The one road that uses `year`: the request states its fiscal year next to each line's
       // date, so the two can disagree. The other roads leave the parameter unnamed.
       return t.send("/api/v1/bank/book?force=true",
                     fmt::format(R"({{"journal_id":"BANK","bank_account_id":"1100","fiscal_year":{},"entries":[)"
                                 R"({{"date":"{}","amount":"10","credit_debit":"Credit","description":"x",)"
                                 R"("counter_account_id":"8000"}}]}})",
                                 year, date));
     }},
    {"reverse",
     [](FiscalCalendarTest& t, std::string_view date, std::int32_t) {
       // The reverse request names only an id, so the clock supplies the day of the reversal. The
       // original is booked in June 2020, outside every case, so if no reversal were added the
       // label would show 2020-06-15 and the comparison would fail.
       t.today("2020-06-15");
       auto original = t.send("/api/v1/transactions/quick-book?force=true",
                              R"({"kind":"income","amount_inc_vat":"10","vat_rate":0,"date":"2020-06-15",)"
                              R"("category_account_id":"8000","payment_account_id":"1100"})");
       // EXPECT rather than ASSERT, because ASSERT needs a function that returns void and this
       // lambda returns a response.
       EXPECT_EQ(original.status, 200) << original.body;
       t.today(date);
       return t.send("/api/v1/transactions/reverse", fmt::format(R"({{"id":{}}})", t.last_booking()));
     }},
    {"templates/run-one",
     [](FiscalCalendarTest& t, std::string_view date, std::int32_t) {
       // Neither the request nor the template holds a date, so the day comes from the clock. The
       // clock stays there afterwards; the roads that run later without setting it send their own
       // dates.
       t.today(date);
       return t.send("/api/v1/templates/run-one?force=true", R"({"id":"huur"})");
     }},
    {"margin purchase",
     [](FiscalCalendarTest& t, std::string_view date, std::int32_t) {
       // auto_book asks for the purchase to be booked in the same request that registers the good.
       return t.send("/api/v1/margin/goods?force=true",
                     fmt::format(R"({{"description":"Lamp","purchase_date":"{}","purchase_price":"40",)"
                                 R"("auto_book":true}})",
                                 date));
     }},
    {"margin sale",
     [](FiscalCalendarTest& t, std::string_view date, std::int32_t) {
       // The sale refers to the good by id, so the good is registered first. Both happen on
       // `date`, so a booking from either step would carry the same label.
       auto good = t.send("/api/v1/margin/goods",
                          fmt::format(R"({{"description":"Stoel","purchase_date":"{}","purchase_price":"40"}})", date));
       EXPECT_EQ(good.status, 200) << good.body;
       const std::string id = t.id_of(good);
       return t.send("/api/v1/margin/goods/sell",
                     fmt::format(R"({{"good_id":"{}","sale_date":"{}","sale_price":"100"}})", id, date));
     }},
    {"draft confirm",
     [](FiscalCalendarTest& t, std::string_view date, std::int32_t) {
       // The highest booking id makes the draft id unique: with 41 as the last booking it is
       // "d41", and the booking made by confirming it raises the number for the next draft.
       const std::string id = fmt::format("d{}", t.last_booking());
       const std::string suggestion =
           fmt::format(R"({{"date":"{}","description":"Betaling","lines":[)"
                       R"({{"account_id":"1100","debit":"10.00","credit":"0","description":"Bank"}},)"
                       R"({{"account_id":"8000","debit":"0","credit":"10.00","description":"Omzet"}}],"issues":[]}})",
                       date);
       // The event has to exist before it is confirmed. The confirm request adds only the journal;
       // the date and the two balanced lines come from the stored suggestion.
       t.add_event(id, suggestion);
       return t.send(fmt::format("/api/v1/integrations/drafts/confirm?id={}", id), R"({"journal_id":"MEMO"})");
     }},
};

// Eleven cases run over nine roads, once without and once with stored periods. A fiscal year is
// named after the calendar year it starts in: with a start in April, February 2025 comes before
// the start month, so the year is 2024, and counting April as 1 makes February 11.
TEST_F(FiscalCalendarTest, EveryRoadBooksADayInTheYearAndPeriodItFallsIn) {
  // start month, date, the fiscal year and period it falls in
  const std::tuple<std::string_view, std::string_view, std::int32_t, int> cases[] = {
      {"1", "2025-02-12", 2025, 2},  {"1", "2025-12-29", 2025, 12}, {"1", "2025-04-01", 2025, 4},
      {"4", "2025-02-12", 2024, 11}, {"4", "2025-12-29", 2025, 9},  {"4", "2025-03-31", 2024, 12},
      {"4", "2025-04-01", 2025, 1},  {"7", "2025-02-12", 2024, 8},  {"7", "2025-12-29", 2025, 6},
      {"7", "2025-06-30", 2024, 12}, {"7", "2025-07-01", 2025, 1},
  };
  for (std::string_view start_month : {"1", "4", "7"}) {
    set_setting("default", "fiscal_year_start_month", start_month);
    for (bool stored : {false, true}) {
      // Periods left from the previous start month have other boundaries and must go before this
      // pass. Bookings are not deleted, so equal ones pile up between the passes.
      ASSERT_TRUE(pool().execute("DELETE FROM fiscal_periods WHERE company_id = 'default'"));
      if (stored) {
        // These two years cover every expected result in the table. The call takes no start month,
        // so the setting has to be written first.
        ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "default", 2024));
        ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "default", 2025));
      }
      for (const auto& [month, date, year, period] : cases) {
        if (month != start_month) continue;
        for (const NamedRoad& road : kRoads) {
          SCOPED_TRACE(fmt::format("start month {}, {}, {}, stored periods {}", month, date, road.name, stored));
          const std::int64_t before = last_booking();
          auto answer = road.book(*this, date, year);
          ASSERT_EQ(answer.status, 200) << answer.body;
          // A 200 alone is not enough: if a road booked nothing, label() would read the previous
          // road's booking, which has the same year, period and date within a case, and the check
          // would pass.
          ASSERT_GT(last_booking(), before) << answer.body;
          EXPECT_EQ(label(last_booking()), fmt::format("{}/{} {}", year, period, date));
        }
      }
    }
  }
}

// A bank line's year is the request's: a day the company's calendar puts in another year is
// refused, not booked in a period of the wrong year.
TEST_F(FiscalCalendarTest, ABankLineOutsideTheRequestsFiscalYearIsRefused) {
  set_setting("default", "fiscal_year_start_month", "4");
  // With a start in April, 11 February 2026 falls in period 11 of 2025, while the request says
  // 2026.
  auto refused = kRoads[3].book(*this, "2026-02-11", 2026);
  EXPECT_EQ(refused.status, 400) << refused.body;
  EXPECT_EQ(error_key(refused), "error.booking.date_outside_fiscal_year");
  // Zero shows that the refused request left no booking behind.
  EXPECT_EQ(last_booking(), 0);
}

// The year from April 2024 to March 2025: the close's result on its last day, the next year's
// opening on its first; depreciation on the last day, a capital correction on the first, an
// inventory mutation in its period's own days.
TEST_F(FiscalCalendarTest, TheYearEndBookingsOfAYearFromAprilLieInItsOwnDays) {
  set_setting("default", "fiscal_year_start_month", "4");
  add_accounts({{"99997", "Balance"},
                {"99998", "Balance"},
                {"0600", "Balance"},
                {"0999", "Balance"},
                {"3000", "Balance"},
                {"7000", "ProfitLoss"},
                {"44400", "ProfitLoss"},
                {"00400", "Balance"}});
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO stakeholders (id, company_id, name, capital_account_id) VALUES ('sh1', 'default', 'Vennoot', "
      "'0600');"
      "INSERT INTO fixed_assets (id, company_id, description, purchase_date, purchase_price) VALUES ('fa1', "
      "'default', 'Bus', '2024-04-01', '5000');"));
  // quick-book ignores the year argument; the date alone puts this income in 2024, where it gives
  // the close a result to work on.
  ASSERT_EQ(kRoads[0].book(*this, "2025-02-12", 2024).status, 200);  // income of 10 in period 11 of 2024

  auto correction = send("/api/v1/annual-report/capital-mutations/book-correction",
                         R"({"fiscal_year":2024,"stakeholder_id":"sh1","target_opening_balance":"100",)"
                         R"("offset_account_id":"0999"})");
  ASSERT_EQ(correction.status, 200) << correction.body;
  EXPECT_EQ(label(last_booking()), "2024/0 2024-04-01");
  // The fragment starts with its own comma, so an empty one still leaves valid JSON. Without a
  // period the booking lands in period 12 on the year's last day. Period 3 counted from April is
  // June 2024, and the expected day is the 28th, not the month's last day.
  for (const auto& [period, expected] :
       {std::pair{"", "2024/12 2025-03-31"}, std::pair{R"(,"period_number":3)", "2024/3 2024-06-28"}}) {
    auto inventory = send("/api/v1/annual-report/capital-mutations/book-voorraadmutation",
                          fmt::format(R"({{"fiscal_year":2024,"voorraad_account_id":"3000",)"
                                      R"("kostprijs_account_id":"7000","mutation_amount":"5"{}}})",
                                      period));
    ASSERT_EQ(inventory.status, 200) << inventory.body;
    EXPECT_EQ(label(last_booking()), expected);
  }
  auto depreciation = send("/api/v1/annual-report/fixed-assets/post-depreciation?year=2024", "{}");
  ASSERT_EQ(depreciation.status, 200) << depreciation.body;
  // The booking before this one is the inventory mutation in period 3, so this label can only
  // match if the depreciation added a booking of its own. Swapping the pairs above would lose
  // that.
  EXPECT_EQ(label(last_booking()), "2024/12 2025-03-31");

  // The close comes after the other 2024 bookings and makes entries in two fiscal years, so the
  // checks below find them by description instead of by last_booking().
  auto closed = send("/api/v1/yearend/2024/close?result_account_id=99998&capital_account_id=99997", "{}");
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE description LIKE 'Year-end closing 2024%' "
                  "AND fiscal_year = 2024 AND period_number = 12 AND date = '2025-03-31'"),
            1);
  // The opening lies in period 0 of the new year, dated on the first day of that year, the day
  // after the closing entry.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE description = 'Opening balance 2025' "
                  "AND fiscal_year = 2025 AND period_number = 0 AND date = '2025-04-01'"),
            1);
  // This test never stores periods itself, so the row for 2025 has to come from the requests
  // above, and it must begin in April rather than January.
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods WHERE fiscal_year = 2025 AND period_number = 1 "
                  "AND start_date = '2025-04-01'"),
            1);
}

}  // namespace
}  // namespace mendavor::api::testing
