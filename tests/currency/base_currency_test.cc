/*
 * Checks how a booking in a foreign currency gets its exchange rate and base amounts, and how one
 * in the company's own currency loses them. Each case stores rates in a migrated database, builds
 * a booking, converts it and compares the result as one line of text. The rate is the booking's
 * own if it has one, else a stored direct rate, else the inverse of a stored opposite rate. The
 * base currency comes from the settings, so changing those between conversions changes the outcome
 * for the same booking. The rounding helpers are tested apart, without a database.
 */
#include "currency/base_currency.h"

#include <gtest/gtest.h>

#include "storage/pool.h"
#include "support/migrated_database.h"

namespace mendavor::currency {
namespace {

// Dereferences without a check, so only readable decimals may be passed. Rates meant to be
// unreadable go into the table as text instead.
Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}

class BaseCurrency : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    // The base class comes first, since the insert below needs its pool and the migrated tables.
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme')"));
  }

  // The value is stored as given, so "n/a" can stand in the table. A failed insert ends only this
  // helper; the test that called it goes on.
  void rate(std::string_view from, std::string_view to, std::string_view date, std::string_view value) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO exchange_rates (from_currency, to_currency, date, rate) VALUES (?1, ?2, ?3, ?4)",
                       {from, to, date, value}));
  }

  // A booking of acme dated 2024-03-31 in `currency`, with one line per amount (and base amount).
  static Transaction booking(std::optional<std::string> currency,
                             std::vector<std::pair<std::string, std::optional<std::string>>> lines = {{"100.00", {}}},
                             std::optional<std::string> exchange_rate = {}) {
    Transaction t;
    t.company_id = "acme";
    t.journal_id = "MEM";
    t.date = *parse_date("2024-03-31");
    t.currency = std::move(currency);
    if (exchange_rate) t.exchange_rate = dec(*exchange_rate);
    // Lines are numbered from 1 in the order of the amounts. A line without a base amount is left
    // for the conversion to fill.
    std::int64_t nr = 1;
    for (const auto& [amount, base] : lines) {
      TransactionLine line;
      line.line_nr = nr++;
      line.account_id = "1000";
      line.amount = dec(amount);
      if (base) line.base_amount = dec(*base);
      t.lines.push_back(line);
    }
    return t;
  }

  // The exchange rate and base amounts after conversion, as texts ("-" for absent), or the error.
  std::string convert(Transaction t) {
    // The booking was taken by value, so the conversion changes this copy and the constant cases
    // in the tables stay as they are.
    auto done = apply_base_currency(pool(), t);
    if (!done) return "error: " + done.error().message();
    std::string out = t.currency.value_or("-") + " @" + (t.exchange_rate ? t.exchange_rate->to_string() : "-");
    for (const auto& line : t.lines) out += " " + (line.base_amount ? line.base_amount->to_string() : "-");
    return out;
  }
};

// All three ways to say base currency, its code, an empty text and no value, end the same:
// currency, rate and base amounts are gone, even those supplied with the booking.
TEST_F(BaseCurrency, ClearsTheCurrencyDataOfABaseCurrencyBooking) {
  EXPECT_EQ(convert(booking("EUR", {{"100.00", "90.00"}, {"5.00", {}}}, "1.1")), "- @- - -");
  EXPECT_EQ(convert(booking("", {{"100.00", "90.00"}}, "1.1")), "- @- -");
  EXPECT_EQ(convert(booking(std::nullopt, {{"100.00", "90.00"}})), "- @- -");
}

TEST_F(BaseCurrency, ConvertsAForeignBooking) {
  struct Case {
    std::string name;
    std::vector<std::array<std::string_view, 4>> rates;  // from, to, date, rate
    Transaction booking;
    std::string expected;
  };
  // One text for every way a rate can be missing or unusable: none stored, only later ones, zero,
  // unreadable, or an inverse such as 1 / 1000000000 that rounds to zero at 8 decimals.
  const std::string usd_missing = "error: Validation error: error.currency.rate_not_found|currency=USD&date=2024-03-31";
  // With the rate 0.9, a line of 7.77 becomes 6.993 and is rounded to 6.99. With a stored opposite
  // rate of 3 the inverse is first rounded to 0.33333333, and 100.00 times that gives 33.33. A
  // base amount already on a line is kept: at rate 0.5 the line of 50.00 stays at 1.00.
  const Case cases[] = {
      {"the newest direct rate on or before the date",
       {{"USD", "EUR", "2024-03-01", "0.9"}, {"USD", "EUR", "2024-04-01", "0.5"}, {"USD", "EUR", "2024-02-01", "0.7"}},
       booking("USD", {{"100.00", {}}, {"7.77", {}}}),
       "USD @0.9 90.00 6.99"},
      {"an inverse rate", {{"EUR", "USD", "2024-03-01", "1.25"}}, booking("USD"), "USD @0.8 80.00"},
      {"an inverse rate to 8 decimals", {{"EUR", "USD", "2024-03-01", "3"}}, booking("USD"), "USD @0.33333333 33.33"},
      {"a direct rate before an inverse one",
       {{"EUR", "USD", "2024-03-30", "2"}, {"USD", "EUR", "2024-01-01", "0.9"}},
       booking("USD"),
       "USD @0.9 90.00"},
      {"the booking's own rate, without a lookup",
       {{"USD", "EUR", "2024-03-01", "0.9"}},
       booking("USD", {{"100.00", {}}, {"50.00", "1.00"}}, "0.5"),
       "USD @0.5 50.00 1.00"},
      {"base amounts round half to even, down", {}, booking("USD", {{"10.005", {}}}, "1"), "USD @1 10.00"},
      {"base amounts round half to even, up", {}, booking("USD", {{"10.015", {}}}, "1"), "USD @1 10.02"},
      {"currency codes compare exactly",
       {{"USD", "EUR", "2024-03-01", "0.9"}, {"eur", "EUR", "2024-03-01", "1"}},
       booking("eur"),
       "eur @1 100.00"},
      {"no rate at all", {}, booking("USD"), usd_missing},
      {"only a later rate",
       {{"USD", "EUR", "2024-04-01", "0.9"}, {"EUR", "USD", "2024-04-01", "1.1"}},
       booking("USD"),
       usd_missing},
      {"lines with base amounts still need a rate", {}, booking("USD", {{"100.00", "90.00"}}), usd_missing},
      {"an unreadable direct rate is not passed over",
       {{"USD", "EUR", "2024-03-01", "n/a"}, {"EUR", "USD", "2024-03-01", "1.25"}},
       booking("USD"),
       usd_missing},
      {"a direct rate of zero", {{"USD", "EUR", "2024-03-01", "0"}}, booking("USD"), usd_missing},
      {"an inverse rate of zero", {{"EUR", "USD", "2024-03-01", "0"}}, booking("USD"), usd_missing},
      {"an unreadable inverse rate", {{"EUR", "USD", "2024-03-01", "x"}}, booking("USD"), usd_missing},
      {"an inverse too small to show in 8 decimals",
       {{"EUR", "USD", "2024-03-01", "1000000000"}},
       booking("USD"),
       usd_missing},
      {"an own rate of zero",
       {},
       booking("USD", {{"1.00", {}}}, "0"),
       "error: Validation error: error.currency.invalid_rate|currency=USD&rate=0"},
      {"a negative own rate",
       {},
       booking("USD", {{"1.00", {}}}, "-1.5"),
       "error: Validation error: error.currency.invalid_rate|currency=USD&rate=-1.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rates of the case before would otherwise be found by this one, and the cases that expect a
    // missing rate would pass or fail by their order.
    ASSERT_TRUE(pool().execute("DELETE FROM exchange_rates"));
    for (const auto& [from, to, date, value] : c.rates) rate(from, to, date, value);
    EXPECT_EQ(convert(c.booking), c.expected);
  }
}

TEST_F(BaseCurrency, TheMissingRateErrorCarriesTheKeyAndLeavesTheBookingAlone) {
  Transaction t = booking("USD");
  // A copy to compare with afterwards: a failed conversion must not leave a half-filled booking,
  // such as one with some base amounts set.
  Transaction before = t;
  auto done = apply_base_currency(pool(), t);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().is(DomainError::Kind::Validation));
  EXPECT_EQ(done.error().text(), "error.currency.rate_not_found|currency=USD&date=2024-03-31");
  EXPECT_EQ(t, before);
}

TEST_F(BaseCurrency, TheBaseCurrencyIsTheCompanysOwn) {
  // The same two rows serve all the lookups below; which one is used, and in which direction,
  // depends on the base currency of the moment.
  rate("EUR", "USD", "2024-01-01", "1.25");
  rate("USD", "GBP", "2024-01-01", "0.75");
  EXPECT_EQ(convert(booking("USD")), "USD @0.8 80.00");  // base EUR: no row anywhere
  set("base_currency", "GBP");                           // company default's row reaches acme
  // USD to GBP is now stored directly, so 0.75 is used as it is and not inverted.
  EXPECT_EQ(convert(booking("USD")), "USD @0.75 75.00");
  EXPECT_EQ(convert(booking("GBP")), "- @- -");
  // A setting of acme itself goes before the one of the default company, which keeps GBP, as the
  // last check shows.
  ASSERT_TRUE(pool().execute("INSERT INTO settings (company_id, key, value) VALUES ('acme', 'base_currency', 'USD')"));
  EXPECT_EQ(convert(booking("USD", {{"100.00", "1.00"}})), "- @- -");
  // With USD as base the first row is a direct rate, 1.25, where the first conversion had to
  // invert it.
  EXPECT_EQ(convert(booking("EUR")), "EUR @1.25 125.00");
  EXPECT_EQ(base_currency(pool(), "default"), "GBP");
}

TEST_F(BaseCurrency, ADatabaseFailureIsAStorageError) {
  ASSERT_TRUE(pool().execute("DROP TABLE exchange_rates"));
  Transaction t = booking("USD");
  auto done = apply_base_currency(pool(), t);
  ASSERT_FALSE(done);
  // A failing query must not be taken for a missing rate, which would tell the user to enter a
  // rate when the database is at fault.
  EXPECT_TRUE(done.error().is(DomainError::Kind::Storage)) << done.error().message();
  EXPECT_NE(done.error().text().find("no such table"), std::string::npos) << done.error().text();
}

TEST(BaseCurrencyHelpers, RoundHalfToEven) {
  EXPECT_EQ(invert_rate(dec("3"))->to_string(), "0.33333333");
  EXPECT_EQ(invert_rate(dec("1.6"))->to_string(), "0.625");  // rounding never pads
  // The smallest rate of 8 decimals still inverts exactly, and a whole result carries no decimals.
  EXPECT_EQ(invert_rate(dec("0.00000001"))->to_string(), "100000000");
  EXPECT_FALSE(invert_rate(dec("0")));
  EXPECT_FALSE(invert_rate(dec("-2")));
  // A tie goes to the even digit: 0.125 lies between 0.12 and 0.13 and becomes 0.12, while 0.135
  // becomes 0.14.
  EXPECT_EQ(to_base_amount(dec("0.125"), dec("1"))->to_string(), "0.12");
  EXPECT_EQ(to_base_amount(dec("0.135"), dec("1"))->to_string(), "0.14");
  EXPECT_EQ(to_base_amount(dec("100"), dec("0.9"))->to_string(), "90.0");
  // The product is too large for the decimal type, so there is no amount rather than a wrong one.
  EXPECT_FALSE(to_base_amount(dec("70000000000000000000000000000"), dec("2")));
  EXPECT_TRUE(is_base_currency(std::nullopt, "EUR"));
  EXPECT_TRUE(is_base_currency("", "EUR"));
  EXPECT_FALSE(is_base_currency("eur", "EUR"));
}

}  // namespace
}  // namespace mendavor::currency
