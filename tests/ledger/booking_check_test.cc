// The shared booking check: every way a booking can name what does not exist or hold what the
// books cannot, each refused with the field and value, and a sound booking let through.
#include "ledger/booking_check.h"
#include "ledger/booking_service.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "ledger/books.h"
#include "storage/pool.h"
#include "support/migrated_database.h"

namespace mendavor::ledger {
namespace {

// Dereferences the parse result without a test, so the text must be a well-formed decimal. The
// places are kept as written and show up in error texts, as in value=1000000000000000000.00.
Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}

Date day(std::string_view text) {
  return *parse_date(text);
}

TransactionLine line(std::int64_t nr, std::string account, std::string_view amount, DebitCredit side) {
  TransactionLine l;
  l.line_nr = nr;
  l.account_id = std::move(account);
  // Stays at 10 March 2025 when a test moves the booking's own date, so the cases on year and
  // period turn on Transaction::date alone.
  l.effective_date = day("2025-03-10");
  l.description = "line";
  l.amount = dec(amount);
  l.debit_credit = side;
  return l;
}

// A sound booking of acme: 100.00 from the bank to revenue, with a relation, in March 2025.
Transaction sound_booking() {
  Transaction t;
  t.company_id = "acme";
  t.journal_id = "MEMO";
  t.description = "sale";
  t.fiscal_year = 2025;
  t.period_number = 3;
  t.date = day("2025-03-10");
  t.lines = {line(1, "1000", "100.00", DebitCredit::Debit), line(2, "8000", "100.00", DebitCredit::Credit)};
  t.lines[1].relation_id = "R1";
  return t;
}

// Sets up two companies so that a name can exist and still be wrong: acme owns journal MEMO,
// accounts 1000 and 8000 and relation R1, while beta owns BANK, 9000 and R2. A lookup that left
// out the company would let beta's names through in a booking of acme.
class BookingCheckTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute_batch(
        "INSERT INTO companies (id, name) VALUES ('acme', 'Acme'), ('beta', 'Beta');"
        "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'MEMO', 'Memo', 'Memorial'),"
        " ('beta', 'BANK', 'Bank', 'Bank');"
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES"
        " ('acme', '1000', 'Bank', 'Balance'), ('acme', '8000', 'Revenue', 'ProfitLoss'),"
        " ('beta', '9000', 'Elsewhere', 'Balance');"
        "INSERT INTO relations (company_id, id, name) VALUES ('acme', 'R1', 'Klant'), ('beta', 'R2', 'Other');"
        "INSERT OR IGNORE INTO currencies (code, name, symbol, decimals) VALUES ('JPY', 'Yen', 'Y', 0);"));
  }

  ledger::Books storage() { return ledger::Books(pool_); }

  // The error key and parameters of a refusal, or "ok".
  std::string verdict(const Transaction& booking, BookingRules rules = {}) {
    auto checked = check_booking(pool(), booking, rules);
    if (checked) return "ok";
    const DomainError& error = checked.error();
    // For validation errors text() leaves off the "Validation error: " that message() puts in
    // front, so the tables can list the bare key and parameters.
    return error.is(DomainError::Kind::Validation) ? error.text() : error.message();
  }
};

// One row of the table: change is applied to a fresh sound booking, and expected is what verdict()
// must then return.
struct Case {
  std::string name;
  std::function<void(Transaction&)> change;
  std::string expected;
};

TEST_F(BookingCheckTest, RefusesWhatTheBooksCannotHoldNamingFieldAndValue) {
  // Fields are named by zero-based index, not by line_nr: lines[1].account_id belongs to the line
  // numbered 2. Where an amount changes, both lines mostly change together, so the booking stays
  // balanced and the refusal comes from the rule under test. With 1.005 on both lines only
  // lines[0] is named, since the check returns one error.
  const std::vector<Case> cases = {
      {"sound", [](Transaction&) {}, "ok"},
      {"unknown account", [](Transaction& t) { t.lines[1].account_id = "8001"; },
       "error.booking.unknown_account|field=lines[1].account_id&value=8001"},
      {"account of another company", [](Transaction& t) { t.lines[0].account_id = "9000"; },
       "error.booking.unknown_account|field=lines[0].account_id&value=9000"},
      {"unknown journal", [](Transaction& t) { t.journal_id = "BANK"; },
       "error.booking.unknown_journal|field=journal_id&value=BANK"},
      {"unknown relation", [](Transaction& t) { t.lines[1].relation_id = "R2"; },
       "error.booking.unknown_relation|field=lines[1].relation_id&value=R2"},
      {"unknown currency", [](Transaction& t) { t.currency = "XYZ"; },
       "error.booking.unknown_currency|field=currency&value=XYZ"},
      {"stored currency", [](Transaction& t) { t.currency = "USD"; }, "ok"},
      {"base currency by name", [](Transaction& t) { t.currency = "EUR"; }, "ok"},
      {"three decimals", [](Transaction& t) { t.lines[0].amount = t.lines[1].amount = dec("1.005"); },
       "error.booking.amount_places|field=lines[0].amount&value=1.005&decimals=2"},
      {"tiny fraction", [](Transaction& t) { t.lines[0].amount = t.lines[1].amount = dec("0.0000000001"); },
       "error.booking.amount_places|field=lines[0].amount&value=0.0000000001&decimals=2"},
      {"trailing zeros are the same value", [](Transaction& t) { t.lines[0].amount = dec("100.000"); }, "ok"},
      {"a currency without decimals",
       [](Transaction& t) {
         // 1.5 would fit a currency of two decimals; the refusal shows that the limit follows the
         // booking's own currency.
         t.currency = "JPY";
         t.lines[0].amount = t.lines[1].amount = dec("1.5");
       },
       "error.booking.amount_places|field=lines[0].amount&value=1.5&decimals=0"},
      {"base amount with three decimals",
       [](Transaction& t) {
         t.currency = "USD";
         t.lines[0].base_amount = dec("90.123");
       },
       "error.booking.amount_places|field=lines[0].base_amount&value=90.123&decimals=2"},
      {"every line zero", [](Transaction& t) { t.lines[0].amount = t.lines[1].amount = dec("0.00"); },
       "error.booking.all_lines_zero|field=lines&value=0"},
      {"fiscal year 0", [](Transaction& t) { t.fiscal_year = 0; },
       "error.booking.fiscal_year_out_of_range|field=fiscal_year&value=0"},
      {"negative fiscal year", [](Transaction& t) { t.fiscal_year = -2025; },
       "error.booking.fiscal_year_out_of_range|field=fiscal_year&value=-2025"},
      {"period 13", [](Transaction& t) { t.period_number = 13; },
       "error.booking.unknown_period|field=period_number&value=13&fiscal_year=2025"},
      {"period 255", [](Transaction& t) { t.period_number = 255; },
       "error.booking.unknown_period|field=period_number&value=255&fiscal_year=2025"},
      {"opening period 0",
       [](Transaction& t) {
         // Date and period move together: period 0 takes dates of the first period, so the default
         // 10 March would be refused here.
         t.period_number = 0;
         t.date = day("2025-01-01");
       },
       "ok"},
      {"date in another year", [](Transaction& t) { t.date = day("2024-12-31"); },
       "error.booking.date_outside_fiscal_year|field=date&value=2024-12-31&fiscal_year=2025"},
      {"unbalanced", [](Transaction& t) { t.lines[0].amount = dec("99.00"); },
       "Transaction not balanced: debit 99.00 != credit 100.00"},
  };
  // Some changes break more than one rule, so the table also fixes the order of the checks. With
  // fiscal year 0 the date in 2025 lies outside the year as well, yet the range error is expected;
  // period 13 is reported as unknown, not as a mismatch with the date in March.
  for (const Case& c : cases) {
    Transaction booking = sound_booking();
    c.change(booking);
    EXPECT_EQ(verdict(booking), c.expected) << c.name;
  }
}

TEST_F(BookingCheckTest, APeriodBeyondTwelveIsOneTheCompanyHas) {
  Transaction booking = sound_booking();
  booking.period_number = 13;
  booking.date = day("2025-12-31");
  // Without stored rows period 13 is unknown, as the table above shows; the added row makes it
  // valid. Its single day, 31 December, also lies in period 12, and the label 13 is still
  // accepted.
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "acme", 2025));
  ASSERT_TRUE(pool().execute(
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date) "
      "VALUES ('acme', 2025, 13, 'Afsluiting', '2025-12-31', '2025-12-31')"));
  EXPECT_EQ(verdict(booking), "ok");
}

TEST_F(BookingCheckTest, TheYearAndPeriodAreTheOnesTheDateFallsInByTheCompanysCalendar) {
  // The year now runs from July to June and takes the number of the calendar year it starts in, so
  // 10 March 2025 belongs to 2024.
  ASSERT_TRUE(
      pool().execute("INSERT INTO settings (company_id, key, value) VALUES ('acme', 'fiscal_year_start_month', '7')"));
  Transaction march = sound_booking();  // 2025-03-10 lies in period 9 of the year from July 2024
  EXPECT_EQ(verdict(march), "error.booking.date_outside_fiscal_year|field=date&value=2025-03-10&fiscal_year=2025");
  // With the year right, the period is refused next: counting from July, March is the ninth month,
  // and period 3 would be September 2024.
  march.fiscal_year = 2024;
  EXPECT_EQ(verdict(march),
            "error.booking.period_not_of_date|field=period_number&value=3&fiscal_year=2024&date=2025-03-10"
            "&date_fiscal_year=2024&date_period=9");
  march.period_number = 9;
  EXPECT_EQ(verdict(march), "ok");

  // Stored periods are the calendar where the company has them.
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "acme", 2026));
  // Fiscal year 2026 runs from 1 July 2026 to 30 June 2027. The first date is its last day, in
  // period 12, and the second is one day too late.
  Transaction late = sound_booking();
  late.fiscal_year = 2026;
  late.period_number = 12;
  late.date = day("2027-06-30");
  EXPECT_EQ(verdict(late), "ok");
  late.date = day("2027-07-01");
  EXPECT_EQ(verdict(late), "error.booking.date_outside_fiscal_year|field=date&value=2027-07-01&fiscal_year=2026");
}

// Period 0 opens a year and a closing period above 12 ends it; any other label names its date's
// period. Where stored periods overlap, the label of either stored period holding the date fits.
TEST_F(BookingCheckTest, APeriodOtherThanItsDatesIsRefusedNamingBoth) {
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "acme", 2025));
  // This period 13 spans the whole of December and so overlaps period 12; both labels must pass
  // for a day in that month.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date) "
      "VALUES ('acme', 2025, 13, 'Afsluiting', '2025-12-01', '2025-12-31')"));
  const auto mismatch = [](unsigned period, std::string_view date, unsigned date_period) {
    return fmt::format(
        "error.booking.period_not_of_date|field=period_number&value={}&fiscal_year=2025&date={}"
        "&date_fiscal_year=2025&date_period={}",
        period, date, date_period);
  };
  // Period 0 fits the days of period 1: 31 January passes, while 1 February is refused with
  // date_period=2. Period 13 is held to its own dates too, so 30 November is refused with
  // date_period=11.
  const std::tuple<unsigned, std::string_view, std::string> cases[] = {
      {1, "2025-01-10", "ok"},  {7, "2025-01-10", mismatch(7, "2025-01-10", 1)},    {0, "2025-01-01", "ok"},
      {0, "2025-01-31", "ok"},  {0, "2025-02-01", mismatch(0, "2025-02-01", 2)},    {12, "2025-12-31", "ok"},
      {13, "2025-12-28", "ok"}, {13, "2025-11-30", mismatch(13, "2025-11-30", 11)},
  };
  for (const auto& [period, date, expected] : cases) {
    Transaction booking = sound_booking();
    // Narrowed only here: the table keeps unsigned, because a std::uint8_t would be streamed as a
    // character in the failure text.
    booking.period_number = static_cast<std::uint8_t>(period);
    booking.date = day(date);
    EXPECT_EQ(verdict(booking), expected) << period << " " << date;
  }
}

// The audit file holds amounts of twenty digits, two of them decimals: the check refuses what the
// export of the year would.
TEST_F(BookingCheckTest, AnAmountTheAuditFileCannotHoldIsRefusedNamingTheLimit) {
  // Twenty digits less two decimals leave 18 before the point. 999999999999999999.99 uses all 18;
  // one cent more makes 19 and is refused. In the last row the amount itself is small, so the
  // error must name base_amount.
  const std::tuple<std::string_view, std::string_view, std::string> cases[] = {
      {"999999999999999999.99", "", "ok"},
      {"1000000000000000000.00", "",
       "error.booking.amount_too_large|field=lines[0].amount&value=1000000000000000000.00&integer_digits=18"},
      {"99999999999999999999.99", "",
       "error.booking.amount_too_large|field=lines[0].amount&value=99999999999999999999.99&integer_digits=18"},
      {"100.00", "1000000000000000000",
       "error.booking.amount_too_large|field=lines[0].base_amount&value=1000000000000000000&integer_digits=18"},
  };
  for (const auto& [amount, base, expected] : cases) {
    Transaction booking = sound_booking();
    booking.lines[0].amount = booking.lines[1].amount = dec(amount);
    // An empty base leaves the booking in the base currency without base amounts. Otherwise both
    // lines get the same base amount, so debit and credit stay equal in that currency as well.
    if (!base.empty()) {
      booking.currency = "USD";
      booking.lines[0].base_amount = booking.lines[1].base_amount = dec(base);
    }
    EXPECT_EQ(verdict(booking), expected) << amount;
  }
}

TEST_F(BookingCheckTest, AClosedPeriodIsRefusedLastAndOnlyTheYearEndCloseMayWriteIntoOne) {
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "acme", 2025));
  ASSERT_TRUE(
      pool().execute("UPDATE fiscal_periods SET status = 'Closed' WHERE company_id = 'acme' AND fiscal_year = 2025 "
                     "AND period_number = 3"));
  EXPECT_EQ(verdict(sound_booking()), DomainError::period_closed(2025, 3).message());
  // This booking breaks two rules, an unknown journal and the closed period 3. The journal is the
  // one reported, so the closed period is tested after it.
  Transaction unknown = sound_booking();
  unknown.journal_id = "NONE";
  EXPECT_EQ(verdict(unknown), "error.booking.unknown_journal|field=journal_id&value=NONE");
  EXPECT_EQ(verdict(sound_booking(), {.into_closed_period = true}), "ok");
}

TEST_F(BookingCheckTest, CreateWritesNothingForARefusedBookingAndTheBookingForASoundOne) {
  Transaction refused = sound_booking();
  refused.lines[0].account_id = "1001";
  auto failed = create_transaction(storage(), refused);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "error.booking.unknown_account|field=lines[0].account_id&value=1001");
  EXPECT_EQ(*pool().fetch_int("SELECT COUNT(*) FROM transactions"), 0);
  // A count of 0 means the refusal came before a booking number was drawn, so it leaves no gap in
  // the numbering.
  EXPECT_EQ(*pool().fetch_int("SELECT COUNT(*) FROM sequences WHERE company_id = 'acme'"), 0);

  auto created = create_transaction(storage(), sound_booking());
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_EQ(*pool().fetch_int("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'acme'"), 2);
}

TEST_F(BookingCheckTest, ManyBookingsAreCheckedTogetherInChunksUnderTheParameterLimit) {
  std::vector<Transaction> bookings(2, sound_booking());
  bookings[1].journal_id = "NONE";
  bookings[1].lines.clear();
  // The lines name 1203 different accounts, 10000 to 11202. Those with an even i are inserted, 602
  // in all, which leaves 601 unknown. All lines are debits, which does not matter here: the search
  // looks at references, not at the balance.
  for (int i = 0; i < 1203; ++i) {
    const std::string account = std::to_string(10000 + i);
    bookings[1].lines.push_back(line(i + 1, account, "1.00", DebitCredit::Debit));
    if (i % 2 == 0) {
      ASSERT_TRUE(
          pool().execute("INSERT INTO ledger_accounts (company_id, id, description, account_type) "
                         "VALUES ('acme', ?1, 'x', 'Balance')",
                         {account}));
    }
  }
  auto problems = find_reference_problems(pool(), "acme", bookings);
  ASSERT_TRUE(problems) << problems.error().message();
  // One problem for the journal and one per missing account. Unlike check_booking(), the search
  // does not stop at the first problem, and it lists the journal ahead of the lines.
  ASSERT_EQ(problems->size(), 1u + 601u);
  EXPECT_EQ(problems->front().booking, 1u);
  EXPECT_EQ(problems->front().message, "journal 'NONE' does not exist");
  // Line indexes count from zero: index 0 holds account 10000, which exists, so the first unknown
  // account is 10001 at index 1.
  EXPECT_EQ((*problems)[1].line, std::optional<std::size_t>(1));
  EXPECT_EQ((*problems)[1].message, "account '10001' does not exist");
}

}  // namespace
}  // namespace mendavor::ledger
