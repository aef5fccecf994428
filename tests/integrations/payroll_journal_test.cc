// The payroll journal the three payroll providers share: the month a run asks for, the month's
// last day, the draft's description and lines, the exact reading of JSON totals, and the one
// stored row per month with the run's outcome.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "integrations/payroll/payroll_journal.h"
#include "integrations_fixture.h"
#include "json/json.h"

namespace mendavor::integrations::testing {
namespace {

Date day(int y, unsigned m, unsigned d) {
  return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

// The text must be a valid decimal, because the result is used without a check.
Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}

// A text that doesn't parse is reported with its content, and the test goes on with a default
// value.
json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value.value_or(json::Value());
}

// "account D amount" or "account C amount", one per line of the draft.
std::vector<std::string> lines_of(const SuggestedBooking& booking) {
  std::vector<std::string> out;
  for (const auto& line : booking.lines) {
    // The side is taken from the debit alone, so a negative credit is printed as a credit: 1840
    // with -6600.00 gives "1840 C -6600.00 Netto loon te betalen". A line with zero on both sides
    // would also be printed as C.
    out.push_back(line.debit.is_zero() ? fmt::format("{} C {} {}", line.account_id, line.credit, line.description)
                                       : fmt::format("{} D {} {}", line.account_id, line.debit, line.description));
  }
  return out;
}

// Totals of a month with the given count; amounts zero.
PayrollTotals month_totals(std::int32_t year, std::uint8_t month, std::uint32_t employees = 0) {
  PayrollTotals totals;
  totals.year = year;
  totals.month = month;
  totals.employee_count = employees;
  return totals;
}

// The cursor names the last month that was handled, so the run asks for the next one, and December
// rolls into January of the next year. A cursor that can't be used doesn't fail the run but counts
// as no cursor at all.
TEST(PayrollPeriod, TheMonthAfterTheCursorOrElseTheMonthBeforeToday) {
  // A day in January makes the fallback cross a year boundary: the month before is December 2024.
  const Date today = day(2025, 1, 15);
  // Plus signs and extra leading zeros are accepted, spaces, a minus sign and trailing text are
  // not. The large numbers guard against wrapping: 4294967296 would become 0 in 32 bits and 256
  // would become 0 in 8 bits. 2147483647-12 has no following month whose year fits in 32 signed
  // bits, so it falls back as well.
  const struct {
    std::optional<std::string_view> cursor;
    PayrollPeriod want;
  } cases[] = {
      {"2025-03", {2025, 4}},
      {"2024-12", {2025, 1}},
      {"2025-01", {2025, 2}},
      {"+2025-+03", {2025, 4}},
      {"0999-12", {1000, 1}},
      {"2025-003", {2025, 4}},
      // None of these reads: the month before 15 January 2025.
      {std::nullopt, {2024, 12}},
      {"", {2024, 12}},
      {"2025-13", {2024, 12}},
      {"2025-00", {2024, 12}},
      {"2025/03", {2024, 12}},
      {" 2025-03", {2024, 12}},
      {"2025-03-01", {2024, 12}},
      {"2025-", {2024, 12}},
      {"-2025-03", {2024, 12}},
      {"2025-256", {2024, 12}},
      {"4294967296-01", {2024, 12}},
      {"2147483648-01", {2024, 12}},
      {"2147483647-12", {2024, 12}},
      {"2025-+", {2024, 12}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_payroll_period(c.cursor, today), c.want) << c.cursor.value_or("<none>");
  }
  // Only the month of today counts: on the first of March the answer is already February.
  EXPECT_EQ(choose_payroll_period(std::nullopt, day(2025, 3, 1)), (PayrollPeriod{2025, 2}));
  // The last cursor that can still move forward: its next month lies in the same, largest year.
  EXPECT_EQ(choose_payroll_period("2147483647-11", today), (PayrollPeriod{2147483647, 12}));
}

// A month is over from the first day of the next one: January 2025 isn't over on 31 January and is
// on 1 February, and February 2024 lasts until the 29th. The year 2147483647 is far beyond the
// 32767 that std::chrono::year can hold, yet the month must still count as not over.
TEST(PayrollPeriod, OnlyAMonthWhoseLastDayHasPassedIsOver) {
  const struct {
    PayrollPeriod period;
    Date today;
    bool over;
  } cases[] = {
      {{2025, 1}, day(2025, 2, 1), true},   {{2025, 1}, day(2025, 1, 31), false},
      {{2025, 1}, day(2025, 1, 15), false}, {{2024, 2}, day(2024, 2, 29), false},
      {{2024, 2}, day(2024, 3, 1), true},   {{2024, 12}, day(2025, 1, 1), true},
      {{2026, 1}, day(2025, 6, 1), false},  {{2147483647, 12}, day(2025, 6, 1), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(payroll_period_is_over(c.period, c.today), c.over) << payroll_cursor(c.period);
  }
}

// The leap year rule is tried on both kinds of century: 2100 is divisible by 100 but not by 400
// and gets 28 days, 2000 is divisible by 400 and gets 29. The year 999 is written with four
// digits, as 0999.
TEST(PayrollJournal, TheDraftIsDatedTheLastDayOfItsMonth) {
  const std::pair<PayrollPeriod, std::string_view> cases[] = {
      {{2024, 2}, "2024-02-29"}, {{2100, 2}, "2100-02-28"}, {{2000, 2}, "2000-02-29"},  {{2025, 2}, "2025-02-28"},
      {{2025, 1}, "2025-01-31"}, {{2025, 4}, "2025-04-30"}, {{2025, 6}, "2025-06-30"},  {{2025, 7}, "2025-07-31"},
      {{2025, 8}, "2025-08-31"}, {{2025, 9}, "2025-09-30"}, {{2025, 11}, "2025-11-30"}, {{2025, 12}, "2025-12-31"},
      {{999, 3}, "0999-03-31"},
  };
  for (const auto& [period, date] : cases) {
    EXPECT_EQ(build_payroll_journal(month_totals(period.year, period.month), {}, "loket").date, date);
  }
}

// Totals left at zero give no line, so only three of the nine possible lines appear. The debit of
// 3000.00 equals the credits 800.00 and 2200.00.
TEST(PayrollJournal, GrossTaxAndNetGiveExactlyThreeLines) {
  PayrollTotals totals = month_totals(2024, 2, 1);
  totals.gross_salary = dec("3000.00");
  totals.wage_tax = dec("800.00");
  totals.net_salary = dec("2200.00");
  const SuggestedBooking booking = build_payroll_journal(totals, {}, "employes");
  EXPECT_EQ(booking.date, "2024-02-29");
  EXPECT_EQ(booking.description, "Loonjournaal employes 02/2024 (1 werknemers)");
  EXPECT_EQ(lines_of(booking), (std::vector<std::string>{"4100 D 3000.00 Brutoloon", "1820 C 800.00 Loonheffing",
                                                         "1840 C 2200.00 Netto loon te betalen"}));
  EXPECT_TRUE(booking.issues.empty());
  // A payroll line isn't tied to a relation or to an existing transaction.
  for (const auto& line : booking.lines) {
    EXPECT_FALSE(line.relation_id);
    EXPECT_FALSE(line.matched_transaction_id);
  }
}

// Amounts keep the digits they came with, so 2000.5 isn't padded and 500 gets no decimals. The
// holiday allowance is used twice, as a debit on 4130 and a credit on 1850, and so are the social
// charges, on 4110 and the last line. The debits add up to 13300.5 and the credits to 100.5, so
// the lines are not evened out.
TEST(PayrollJournal, NineLinesInOrderWithTheConfiguredAccountsAndAmountsAsDelivered) {
  PayrollTotals totals = month_totals(2025, 3, 12);
  totals.gross_salary = dec("10000.00");
  totals.employer_social_contributions = dec("2000.5");
  totals.employer_pension_contribution = dec("500");
  totals.holiday_allowance_accrual = dec("800.00");
  totals.wage_tax = dec("3000.00");
  totals.total_pension_contribution = dec("900.00");
  totals.net_salary = dec("-6600.00");  // a correction month: a negative credit, not a debit
  // Only two accounts are set here; the others keep their defaults, such as 4110 and 1820.
  PayrollBookingConfig config;
  config.bruto_loon_account_id = "4000";
  // An account set to empty text stays empty and doesn't go back to a default, which is why the
  // last expected line begins with a space.
  config.sociale_lasten_te_betalen_account_id = "";
  const SuggestedBooking booking = build_payroll_journal(totals, config, "nmbrs");
  EXPECT_EQ(booking.description, "Loonjournaal nmbrs 03/2025 (12 werknemers)");
  EXPECT_EQ(lines_of(booking),
            (std::vector<std::string>{"4000 D 10000.00 Brutoloon", "4110 D 2000.5 Sociale lasten werkgever",
                                      "4120 D 500 Pensioenpremie werkgever", "4130 D 800.00 Reservering vakantiegeld",
                                      "1820 C 3000.00 Loonheffing", "1830 C 900.00 Pensioen te betalen",
                                      "1840 C -6600.00 Netto loon te betalen", "1850 C 800.00 Vakantiegeld reservering",
                                      " C 2000.5 Sociale lasten te betalen"}));

  // A zero holiday allowance (of any scale or sign) removes both its lines; zero social charges both theirs.
  totals.holiday_allowance_accrual = dec("-0.000");
  totals.employer_social_contributions = Decimal();
  // Nine lines less two for the holiday allowance and two for the social charges leaves five.
  EXPECT_EQ(build_payroll_journal(totals, config, "nmbrs").lines.size(), 5u);
  // Without any amounts the draft has no lines, even though the accounts are configured.
  EXPECT_TRUE(build_payroll_journal(PayrollTotals{}, config, "nmbrs").lines.empty());
}

// The configuration is read as a whole or not at all. An unknown key is skipped and a missing key
// keeps its default, but one known key with a null, a wrong type or an unknown value discards the
// rest too, so 4000 goes back to 4100.
TEST(PayrollJournal, OneUnreadableAccountKeyResetsEveryAccount) {
  const auto read = [](std::string_view text) {
    return provider_config_or_default<PayrollBookingConfig>(parsed(text));
  };
  const auto only_gross = read(R"({"bruto_loon_account_id":"4000","salary_administration_id":"x"})");
  EXPECT_EQ(only_gross.bruto_loon_account_id, "4000");
  EXPECT_EQ(only_gross.netto_te_betalen_account_id, "1840");
  for (std::string_view broken : {R"({"bruto_loon_account_id":"4000","loonheffing_account_id":null})",
                                  R"({"bruto_loon_account_id":"4000","netto_te_betalen_account_id":1840})",
                                  R"({"bruto_loon_account_id":"4000","auto_confirm_mode":"sometimes"})"}) {
    EXPECT_EQ(read(broken).bruto_loon_account_id, "4100") << broken;
  }
}

// The JSON number 0.1 must come out as exactly 0.1, without a detour through a binary fraction.
// Text is accepted as well, also with an exponent: "1.5e2" gives 150. A decimal comma, a leading
// space, another type or a missing member gives zero instead of an error.
TEST(PayrollJournal, JsonTotalsAreReadAsTheDecimalTheirTextWrites) {
  const json::Value answer =
      parsed(R"({"text":"1234.56","number":0.1,"integer":2000,"comma":"12,50","null":null,"flag":true,"list":[1],)"
             R"("exponent":"1.5e2","negative":"-10.00","blank":" 12"})");
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"text", "1234.56"}, {"number", "0.1"},      {"integer", "2000"}, {"comma", "0"},
      {"null", "0"},       {"flag", "0"},          {"list", "0"},       {"missing", "0"},
      {"exponent", "150"}, {"negative", "-10.00"}, {"blank", "0"},
  };
  for (const auto& [member, want] : cases) {
    EXPECT_EQ(read_json_decimal(answer, member).to_string(), want) << member;
  }
  // An array has no members by name, so "0" isn't taken as an index.
  EXPECT_TRUE(read_json_decimal(parsed("[1]"), "0").is_zero());
}

// Text, fractions and exponents give 0, even where the value is whole, as with 12.0 and 1e1. The
// count has 32 bits and a larger number keeps only its low part: 4294967308 is 4294967296 plus 12,
// so 12 remains.
TEST(PayrollJournal, TheEmployeeCountIsANonNegativeJsonInteger) {
  const json::Value answer =
      parsed(R"({"plain":12,"text":"12","negative":-3,"fraction":12.0,"exponent":1e1,"big":4294967308,"null":null})");
  const std::pair<std::string_view, std::uint32_t> cases[] = {
      {"plain", 12},   {"text", 0}, {"negative", 0}, {"fraction", 0},
      {"exponent", 0}, {"big", 12}, {"null", 0},     {"missing", 0},
  };
  for (const auto& [member, want] : cases) {
    EXPECT_EQ(read_json_employee_count(answer, member), want) << member;
  }
}

TEST(PayrollJournal, TheFormIsTheOwnFieldThenNineAccountsWithHelpOnlyWhereAsked) {
  const auto helped = payroll_config_fields("own", "label.own", "help.own", true);
  ASSERT_EQ(helped.size(), 10u);
  EXPECT_EQ(helped[0], (ConfigField{"own", "label.own", "help.own", FieldKind::Text, {}, true, std::nullopt}));
  EXPECT_EQ(helped[1].id, "bruto_loon_account_id");
  EXPECT_EQ(helped[1].label_key, "integrations.payroll.field.bruto_loon");
  EXPECT_EQ(helped[1].help_key, "integrations.payroll.help.bruto_loon");
  EXPECT_EQ(helped[1].kind, FieldKind::Account);
  EXPECT_TRUE(helped[1].required);
  EXPECT_EQ(helped[9].id, "sociale_lasten_te_betalen_account_id");
  std::vector<std::string> with_help;
  // Starts at 1 because place 0 holds the provider's own field, whose texts the caller passes in.
  // Even with help switched on, only five of the nine accounts have a help text.
  for (std::size_t i = 1; i < helped.size(); ++i) {
    EXPECT_FALSE(helped[i].placeholder);
    if (helped[i].help_key) with_help.push_back(helped[i].id);
  }
  EXPECT_EQ(with_help, (std::vector<std::string>{"bruto_loon_account_id", "sociale_lasten_kosten_account_id",
                                                 "pensioen_kosten_account_id", "loonheffing_account_id",
                                                 "netto_te_betalen_account_id"}));
  const auto plain = payroll_config_fields("own", "label.own", "help.own", false);
  for (std::size_t i = 1; i < plain.size(); ++i) EXPECT_FALSE(plain[i].help_key) << plain[i].id;
}

class PayrollDraftStoreTest : public IntegrationsTest {
 protected:
  // Both the configuration and the credentials are empty objects, so these tests show that storing
  // a draft needs neither. The cursor is only a view, so its text has to outlive the context; the
  // literals used below do.
  SyncContext context(std::optional<std::string_view> cursor) {
    return {pool(), "int1", "default", config_, credentials_, cursor, false, &key_};
  }
  json::Value config_ = json::Value::object();
  json::Value credentials_ = json::Value::object();
};

// The second call for the same month stores nothing and counts one skipped, but returns the cursor
// 2024-02 as the first did. Without that, a month that is already stored would be asked for again
// on each run.
TEST_F(PayrollDraftStoreTest, AMonthIsStoredOnceAndTheCursorMovesEitherWay) {
  PayrollTotals totals = month_totals(2024, 2);
  totals.gross_salary = dec("3000.00");
  totals.net_salary = dec("3000.00");
  const SuggestedBooking booking = build_payroll_journal(totals, {}, "loket");
  auto first = store_payroll_draft(context("2024-01"), "loket", "A&B", {2024, 2}, R"({"employeeCount":1})", booking);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, (SyncOutcome{"2024-02", std::nullopt, 1, 0}));
  // Passes another payload on purpose: the row read below must still hold the one from the first
  // call.
  auto again = store_payroll_draft(context("2024-01"), "loket", "A&B", {2024, 2}, "{}", booking);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, (SyncOutcome{"2024-02", std::nullopt, 0, 1}));

  auto row = pool().fetch_optional(
      "SELECT provider, external_id, event_type, payload_json, match_status, suggested_lines_json, company_id, "
      "integration_id FROM integration_events");
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->text("provider"), "loket");
  // The external id is the given company text, unescaped, followed by the month; it tells one
  // month's row from another's.
  EXPECT_EQ((*row)->text("external_id"), "A&B-2024-02");
  EXPECT_EQ((*row)->text("event_type"), "payroll.monthly");
  EXPECT_EQ((*row)->text("payload_json"), R"({"employeeCount":1})");
  EXPECT_EQ((*row)->text("match_status"), "pending_review");
  EXPECT_EQ((*row)->text("company_id"), "default");
  EXPECT_EQ((*row)->text("integration_id"), "int1");
  // Reading the stored JSON back must give a draft equal to the one that was passed in.
  EXPECT_EQ(parse_suggested_booking(*(*row)->text("suggested_lines_json")), booking);
  // Checks two things at once: there is a single row without a match or a transaction, and that
  // row is the one read above.
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events WHERE match_confidence IS NULL AND "
                  "match_reasons_json IS NULL AND matched_invoice_id IS NULL AND matched_relation_id IS NULL "
                  "AND transaction_id IS NULL"),
            1);
}

// The cursor is handed back as it was, including no cursor at all, so the next run asks for the
// same month again.
TEST_F(PayrollDraftStoreTest, AMonthWithoutTotalsKeepsTheCursorAndStoresNothing) {
  EXPECT_EQ(period_not_available(context("2025-03")),
            (SyncOutcome{"2025-03", "integrations.payroll.period_not_available", 0, 0}));
  EXPECT_EQ(period_not_available(context(std::nullopt)),
            (SyncOutcome{std::nullopt, "integrations.payroll.period_not_available", 0, 0}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events"), 0);
}

TEST_F(PayrollDraftStoreTest, AFailingInsertIsAStorageError) {
  // With the table gone the insert has to fail, which tests the error path without a special
  // database.
  ASSERT_TRUE(pool().execute("DROP TABLE integration_events"));
  auto stored = store_payroll_draft(context(std::nullopt), "nmbrs", "7", {2024, 2}, "<x/>", SuggestedBooking{});
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().kind(), IntegrationError::Kind::Storage);
  EXPECT_NE(stored.error().text().find("integration_events"), std::string::npos) << stored.error().text();
}

}  // namespace
}  // namespace mendavor::integrations::testing
