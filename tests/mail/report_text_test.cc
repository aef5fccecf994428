// The texts of the report mails, built from fixed figures: Dutch amounts, the cut descriptions,
// the monthly profit-and-loss layout, the weekly summary layout and its week.
#include <gtest/gtest.h>

#include "mail/monthly_pl_email.h"
#include "mail/report_text.h"
#include "mail/weekly_summary.h"

namespace mendavor::mail {
namespace {

Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}

Date ymd(int y, unsigned m, unsigned d) {
  return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

TEST(FormatAmountNl, CutsToTwoDecimalsAndGroupsThousands) {
  const std::pair<const char*, const char*> cases[] = {
      {"1234567.5", "1.234.567,50"},
      {"-1234.5", "-1.234,50"},
      {"0", "0,00"},
      {"999.999", "999,99"},
      {"1000", "1.000,00"},
      {"-999.999", "-999,99"},
      {"100", "100,00"},
      {"123456", "123.456,00"},
      {"0.015", "0,01"},
      {"-0.5", "-0,50"},
      {"79228162514264337593543950335", "79.228.162.514.264.337.593.543.950.335,00"},
  };
  for (auto [amount, expected] : cases) EXPECT_EQ(format_amount_nl(dec(amount)), expected) << amount;
}

TEST(TruncateDescription, KeepsFortyCharactersAndCutsLongerOnesToThirtyNineAndAnEllipsis) {
  const std::string forty(40, 'a');
  EXPECT_EQ(truncate_description(forty), forty);
  EXPECT_EQ(truncate_description(forty + "b"), std::string(39, 'a') + "…");
  // Characters, not bytes: forty accented letters stay, forty-one are cut between characters.
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += "é";
  EXPECT_EQ(truncate_description(accented), accented);
  EXPECT_EQ(truncate_description(accented + "€"), accented.substr(0, 39 * 2) + "…");
  EXPECT_EQ(truncate_description(""), "");
}

TEST(MonthlyPlText, WritesTheSectionsInFixedColumns) {
  MonthlyPlData data{.company_id = "acme", .year = 2024, .month = 3};
  data.revenue = {{"8000", "Omzet", dec("1200.00")},
                  {"8100", "Een omschrijving die veel langer is dan veertig tekens", dec("1234567.891")}};
  data.costs = {{"4000000000", "Huur €", dec("50")}};
  data.total_revenue = dec("1235767.891");
  data.total_costs = dec("50");
  data.result = dec("1235717.891");

  const MailText mail = build_monthly_pl_text("Acme & Zn", data);
  EXPECT_EQ(mail.subject, "Winst & Verlies maart 2024 — Acme & Zn");
  EXPECT_EQ(mail.body,
            "Beste,\n"
            "\n"
            "Hierbij de Winst & Verliesrekening voor maart 2024.\n"
            "\n"
            "OPBRENGSTEN\n"
            "-----------\n"
            "  8000      Omzet" +
                std::string(35, ' ') + "  € " + "    1.200,00\n" +
                "  8100      Een omschrijving die veel langer is dan…" + "  € " + "1.234.567,89\n" +
                "  Totaal opbrengsten" + std::string(32, ' ') + "  € " + "1.235.767,89\n" +
                "\n"
                "KOSTEN\n"
                "------\n"
                "  4000000000  Huur €" +
                std::string(34, ' ') + "  € " + "       50,00\n" + "  Totaal kosten" + std::string(37, ' ') + "  € " +
                "       50,00\n" +
                "\n"
                "RESULTAAT (winst)" +
                std::string(33, ' ') + "  € " + "1.235.717,89\n" +
                "\n"
                "\n"
                "Automatisch verzonden door Mendavor.\n");
}

TEST(MonthlyPlText, AnEmptyMonthHasOnlyTheTotalsAndALossShowsItsSign) {
  MonthlyPlData empty{.company_id = "default", .year = 2024, .month = 1};
  const std::string body = build_monthly_pl_text("default", empty).body;
  EXPECT_NE(body.find("OPBRENGSTEN\n-----------\n  Totaal opbrengsten" + std::string(32, ' ') + "  €         0,00\n"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("KOSTEN\n------\n  Totaal kosten" + std::string(37, ' ') + "  €         0,00\n"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("RESULTAAT (winst)" + std::string(33, ' ') + "  €         0,00\n"), std::string::npos) << body;

  MonthlyPlData loss{.company_id = "default", .year = 2024, .month = 12};
  loss.result = dec("-1234.50");
  const MailText mail = build_monthly_pl_text("default", loss);
  EXPECT_EQ(mail.subject, "Winst & Verlies december 2024 — default");
  EXPECT_NE(mail.body.find("RESULTAAT (verlies)" + std::string(31, ' ') + "  € " + "   -1.234,50\n"), std::string::npos)
      << mail.body;
}

TEST(SummaryWeek, IsTheLastWholeWeekBeforeTheCurrentOne) {
  struct Case {
    Date today, start, end;
  } cases[] = {
      {ymd(2025, 1, 13), ymd(2025, 1, 6), ymd(2025, 1, 12)},   // Monday: the week that ended yesterday
      {ymd(2025, 1, 12), ymd(2024, 12, 30), ymd(2025, 1, 5)},  // Sunday: the week before this one
      {ymd(2024, 3, 6), ymd(2024, 2, 26), ymd(2024, 3, 3)},    // across a leap day
  };
  for (const Case& c : cases) {
    EXPECT_EQ(summary_week(c.today), std::make_pair(c.start, c.end)) << format_date(c.today);
  }
}

TEST(WeeklySummaryText, PutsEveryColonInColumnTwentySeven) {
  WeeklySummaryData data{.company_id = "acme",
                         .transaction_count = 12,
                         .total_debit = dec("15234.5"),
                         .mailbox_received = 3,
                         .mailbox_pending = 7,
                         .revenue = dec("1000"),
                         .costs = dec("2500.75"),
                         .result = dec("-1500.75"),
                         .week_start = ymd(2024, 12, 30),
                         .week_end = ymd(2025, 1, 5)};
  const MailText mail = build_weekly_summary_text("Acme BV", data);
  EXPECT_EQ(mail.subject, "Weekoverzicht 30-12 t/m 05-01-2025 — Acme BV");
  EXPECT_EQ(mail.body,
            "Beste,\n"
            "\n"
            "Kort weekoverzicht voor Acme BV (30-12-2024 t/m 05-01-2025):\n"
            "\n"
            "BOEKINGEN\n"
            "---------\n"
            "  Aantal boekingen        : 12\n"
            "  Totaal debet            : € 15.234,50\n"
            "\n"
            "MAILBOX (BONNEN)\n"
            "----------------\n"
            "  Ontvangen deze week     : 3\n"
            "  Wachtend op verwerking  : 7\n"
            "\n"
            "WINST & VERLIES (week)\n"
            "----------------------\n"
            "  Opbrengsten             : € 1.000,00\n"
            "  Kosten                  : € 2.500,75\n"
            "  Resultaat (verlies)     : € -1.500,75\n"
            "\n"
            "Automatisch verzonden door Mendavor.\n");
}

}  // namespace
}  // namespace mendavor::mail
