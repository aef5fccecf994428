// The alert rows derived from a variance, and the exact bytes of the overrun mail.
#include <gtest/gtest.h>

#include "budgets/budget_alert_mail.h"
#include "budgets/budget_alert_rows.h"
#include "budgets/budget_variance.h"

namespace mendavor::budgets {
namespace {

Decimal dec(std::string_view text) {
  return Decimal::parse(text).value();
}

struct MonthFigure {
  int month;
  std::string_view budget;
  std::string_view actual;
};

AccountVariance account(std::string_view id, std::initializer_list<MonthFigure> figures) {
  AccountVariance a;
  a.account_id = std::string(id);
  a.description = "Rekening " + a.account_id;
  for (const MonthFigure& f : figures) {
    a.months[f.month - 1].budget = dec(f.budget);
    a.months[f.month - 1].actual = dec(f.actual);
  }
  return a;
}

// "account budget actual pct" per row, in order.
std::vector<std::string> shown(const std::vector<BudgetAlertRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(fmt::format("{} {} {} {}", r.account_id, r.budget, r.actual, r.pct_used));
  return out;
}

TEST(AlertRowsOf, ThresholdMonthsAndOrder) {
  struct Case {
    std::string_view name;
    std::vector<AccountVariance> accounts;
    std::string_view threshold;
    std::uint8_t through_month;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"exactly at 100 % alerts; 99.996 % does not, though it rounds to 100.0",
       {account("4000", {{1, "1000.00", "1000.00"}}), account("4100", {{1, "1000.00", "999.96"}})},
       "100",
       3,
       {"4000 1000.00 1000.00 100"}},
      {"threshold 110: 105 % is not alerted, exactly 110 % is",
       {account("4000", {{2, "200", "210"}}), account("4100", {{2, "200", "220"}})},
       "110",
       12,
       {"4100 200 220 110"}},
      {"no positive budget year to date: never alerted",
       {account("4000", {{1, "0", "500"}, {5, "100", "0"}}), account("4100", {{1, "-100", "500"}})},
       "100",
       3,
       {}},
      {"a negative actual is a negative percentage", {account("8000", {{1, "100", "-150"}})}, "100", 1, {}},
      {"through month 3 counts months 1 to 3 only",
       {account("4000", {{3, "100", "100"}, {4, "100", "0"}}), account("4100", {{4, "100", "500"}})},
       "100",
       3,
       {"4000 100 100 100"}},
      {"through month 0 counts month 1",
       {account("4000", {{1, "100", "100"}, {2, "100", "0"}})},
       "100",
       0,
       {"4000 100 100 100"}},
      {"through month 13 counts all twelve", {account("4000", {{1, "100", "100"}, {12, "100", "0"}})}, "100", 13, {}},
      {"largest percentage first; equal rounded percentages keep the account order",
       {account("4000", {{1, "300", "360.04"}}), account("4100", {{1, "300", "450"}}),
        account("4200", {{1, "300", "360.02"}})},
       "100",
       1,
       {"4100 300 450 150", "4000 300 360.04 120.0", "4200 300 360.02 120.0"}},
      {"rounding: 2 decimals for the figures, 1 for the percentage, half to even, never padded",
       {account("4000", {{1, "3000", "3000.125"}}), account("4100", {{1, "8", "8.135"}})},
       "100",
       1,
       {"4100 8 8.14 101.7", "4000 3000 3000.12 100.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BudgetVariance variance{.year = 2024, .items = c.accounts};
    auto rows = alert_rows_of(variance, dec(c.threshold), c.through_month);
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_EQ(shown(*rows), c.expected);
  }

  // A percentage beyond the decimal range is an error, not a crash.
  BudgetVariance huge{.year = 2024, .items = {account("4000", {{1, "1", "79228162514264337593543950335"}})}};
  auto refused = alert_rows_of(huge, dec("100"), 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "the budget figures of account 4000 are beyond the decimal range");
}

TEST(BudgetAlertMail, SubjectAndBodyBytes) {
  const std::vector<BudgetAlertRow> rows = {
      {"4000", "Kantoorkosten", dec("1000.00"), dec("1250.5"), dec("125.1")},
      {"123456789", std::string(45, 'a') + "bcdef", dec("3000"), dec("-12.3"), dec("-0.4")},
      {"8", "Één – café", dec("12345678.90"), dec("12345678901.25"), dec("99999.9")},
  };
  const AlertMail mail = build_budget_alert_mail(2024, 3, rows);
  EXPECT_EQ(mail.subject, "Mendavor - Budget-overschrijding t/m maart 2024");
  EXPECT_EQ(mail.body,
            "Beste,\n"
            "\n"
            "Hieronder staan de rekeningen die YTD t/m maart 2024 over de ingestelde budget-drempel zijn:\n"
            "\n"
            "  4000      Kantoorkosten                             125.1% gebruikt  (begroot €    1000.00, werkelijk € "
            "   1250.50)\n"
            "  123456789  aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa  -0.4% gebruikt  (begroot €    3000.00, werkelijk € "
            "    -12.30)\n"
            "  8         Één – café                                99999.9% gebruikt  (begroot € 12345678.90, "
            "werkelijk € 12345678901.25)\n"
            "\n"
            "\n"
            "Bekijk de volledige variantie-tabel op /budget.html in je Mendavor-installatie.\n");
  EXPECT_EQ(mail.body.find('\r'), std::string::npos);

  for (int month : {0, 13, 255}) {
    EXPECT_EQ(build_budget_alert_mail(2025, month, {}).subject, "Mendavor - Budget-overschrijding t/m ? 2025");
  }
  EXPECT_EQ(build_budget_alert_mail(2025, 12, {}).subject, "Mendavor - Budget-overschrijding t/m december 2025");
  EXPECT_EQ(dutch_month_name(1), "januari");
  EXPECT_EQ(dutch_month_name(8), "augustus");
}

}  // namespace
}  // namespace mendavor::budgets
