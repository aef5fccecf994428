// The monthly profit-and-loss mail and the weekly summary on real books: which lines count, who
// gets the mail, the failures in their order, and the weekly pass's choice of companies, with a
// local SMTP sink (python3-aiosmtpd) on loopback.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "core/clock.h"
#include "ledger/books.h"
#include "mail/monthly_pl_email.h"
#include "mail/smtp_sink.h"
#include "mail/weekly_summary.h"
#include "support/log_capture.h"
#include "support/migrated_database.h"
#include "support/required_tools.h"
#include "support/scoped_time_zone.h"

namespace mendavor::mail {
namespace {

using mendavor::testing::LogCapture;
using mendavor::testing::SmtpSink;

struct Line {
  std::string account;
  std::string amount;
  std::string side;
  std::optional<std::string> base_amount = std::nullopt;
};

struct Booking {
  std::string company = "default";
  std::string journal = "MEMO";
  int year = 2024;
  int period = 3;
  std::string date = "2024-03-15";
  bool posted = true;
  std::vector<Line> lines;
};

clock::TimePoint at(std::string_view rfc3339) {
  return *clock::parse_rfc3339(rfc3339);
}

Date ymd(int y, unsigned m, unsigned d) {
  return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

class ReportMails : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    key_.fill(0x3C);
    run("INSERT INTO companies (id, name) VALUES ('acme', 'Acme')");
    for (const char* company : {"default", "acme"}) {
      run("INSERT INTO journals (company_id, id, description, journal_type) VALUES (?1, 'MEMO', 'Memoriaal', "
          "'Memorial'), (?1, 'BEGIN', 'Beginbalans', 'Opening')",
          {company});
      run("INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
          "(?1, '1100', 'Bank', 'Balance'), (?1, '8000', 'Omzet', 'ProfitLoss'), "
          "(?1, '10000', 'Overige opbrengsten', 'ProfitLoss'), (?1, '4000', 'Huur', 'ProfitLoss'), "
          "(?1, '4100', 'Kantoor', 'ProfitLoss'), (?1, '8500', 'Retouren', 'ProfitLoss')",
          {company});
    }
  }
  void TearDown() override { clock::set_for_testing(std::nullopt); }

  void run(std::string_view sql, const storage::Params& params = {}) {
    ASSERT_TRUE(pool().execute(sql, params)) << sql;
  }
  void set_for(std::string_view company, std::string_view key, std::string_view value) {
    run("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES (?1, ?2, ?3)", {company, key, value});
  }
  void book(const Booking& b) {
    const std::int64_t id = ++last_id_;
    run("INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
        "is_posted) VALUES (?1, ?2, ?3, 'Boeking', ?4, ?5, ?6, ?7)",
        {b.company, id, b.journal, b.period, b.year, b.date, b.posted ? 1 : 0});
    int nr = 0;
    for (const Line& line : b.lines) {
      run("INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit, base_amount) VALUES (?1, ?2, ?3, ?4, ?5, 'r', ?6, ?7, ?8)",
          {b.company, id, ++nr, line.account, b.date, line.amount, line.side, line.base_amount});
    }
  }
  void start_sink() {
    if (!SmtpSink::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
    sink_.start(dir_ / "sink");
    for (const auto& [key, value] : sink_.smtp_settings()) set(key, value);
  }
  std::string setting(std::string_view company, std::string_view key) {
    auto row = pool().fetch_optional("SELECT value FROM settings WHERE company_id = ?1 AND key = ?2", {company, key});
    EXPECT_TRUE(row);
    return row && *row ? (*row)->lenient_text("value").value_or("") : "(none)";
  }

  secrets::MasterKey key_{};
  SmtpSink sink_;
  std::int64_t last_id_ = 0;
};

// ---- the monthly profit-and-loss mail

TEST_F(ReportMails, TheMonthFoldsThePeriodsProfitAndLossLinesPerAccount) {
  book({.lines = {{"1100", "121.00", "Debit"}, {"8000", "100.00", "Credit", "90.00"}}});  // the base amount counts
  book({.posted = false, .lines = {{"10000", "5", "Credit"}, {"4000", "30", "Debit"}}});  // unposted counts
  book({.journal = "GONE", .lines = {{"4000", "20", "Debit"}, {"4000", " 12.50 ", "Debit"}}});  // journal missing
  book({.journal = "BEGIN", .lines = {{"8000", "999", "Credit"}}});                             // opening: left out
  book({.lines = {{"4100", "10", "Debit"}, {"4100", "10.00", "Credit"}}});                      // nets to zero
  book({.lines = {{"8500", "7", "Debit"}, {"8500", "2", "Credit"}, {"8500", "x", "Credit"}}});  // revenue gone cost
  book({.period = 4, .lines = {{"8000", "1000", "Credit"}}});                                   // another period
  book({.year = 2023, .lines = {{"8000", "1000", "Credit"}}});                                  // another year
  book({.company = "acme", .lines = {{"8000", "500", "Credit"}}});                              // another company

  auto data = collect_monthly_pl(pool(), "default", 2024, 3);
  ASSERT_TRUE(data) << data.error();
  auto shown = [](const std::vector<MonthlyPlLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.account_id + " " + l.description + " " + l.amount.to_string());
    return out;
  };
  // Byte order of the ids: "10000" before "8000".
  EXPECT_EQ(shown(data->revenue), (std::vector<std::string>{"10000 Overige opbrengsten 5", "8000 Omzet 90.00"}));
  EXPECT_EQ(shown(data->costs), (std::vector<std::string>{"4000 Huur 62.50", "8500 Retouren 5"}));
  EXPECT_EQ(data->total_revenue.to_string(), "95.00");
  EXPECT_EQ(data->total_costs.to_string(), "67.50");
  EXPECT_EQ(data->result.to_string(), "27.50");
}

TEST_F(ReportMails, MonthlyFailuresComeInTheirOrderAndNothingIsSentOnAny) {
  start_sink();
  struct Case {
    std::optional<std::string_view> recipient;
    std::uint8_t month;
    std::string_view smtp_host;
    std::string_view expected;
  } cases[] = {
      {std::nullopt, 13, "127.0.0.1", "accountant_email is not configured"},  // before the month
      {"", 1, "127.0.0.1", "accountant_email is not configured"},
      {"a@b.test", 0, "127.0.0.1", "error.invalid_month|month=0"},
      {"a@b.test", 13, "127.0.0.1", "error.invalid_month|month=13"},
      {"a@b.test", 255, "127.0.0.1", "error.invalid_month|month=255"},
      {"a@b.test", 1, "", "Email not configured (smtp_host is empty)"},
      {"a@b.test, c@d.test", 1, "127.0.0.1", "Invalid to address: "},
  };
  for (const Case& c : cases) {
    set("smtp_host", c.smtp_host);
    auto sent = send_monthly_pl_email(pool(), key_, "default", 2024, c.month, c.recipient);
    ASSERT_FALSE(sent) << c.expected;
    EXPECT_TRUE(sent.error().reason.starts_with(c.expected)) << sent.error().reason;
  }
  EXPECT_TRUE(sink_.received().empty());
}

TEST_F(ReportMails, TheMonthlyMailGoesToTheAccountantUnderTheCompanysName) {
  start_sink();
  set_for("acme", "accountant_email", "boekhouder@acme.test");
  set_for("acme", "company_name", "Acme\r\nBcc: x@evil.test");  // a line break never leaves the subject
  book({.company = "acme", .lines = {{"4000", "1234.50", "Debit"}, {"1100", "1234.50", "Credit"}}});

  auto sent = send_monthly_pl_email(pool(), key_, "acme", 2024, 3, "");
  ASSERT_TRUE(sent) << sent.error().detail;
  EXPECT_EQ(*sent, "boekhouder@acme.test");
  auto mails = sink_.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].envelope_to, "boekhouder@acme.test");
  EXPECT_EQ(mails[0].subject, "Winst & Verlies maart 2024 — Acme\r\nBcc: x@evil.test");
  EXPECT_EQ(mails[0].content_type, "text/plain; charset=utf-8");
  EXPECT_NE(mails[0].body.find("  4000      Huur" + std::string(36, ' ') + "  € " + "    1.234,50\n"),
            std::string::npos)
      << mails[0].body;
  EXPECT_NE(mails[0].body.find("RESULTAAT (verlies)" + std::string(31, ' ') + "  € " + "   -1.234,50\n"),
            std::string::npos)
      << mails[0].body;
}

// ---- the weekly summary

TEST_F(ReportMails, TheWeekCountsItsBookingsReceiptsAndProfitAndLossAndRecordsTheSend) {
  start_sink();
  // The week of Monday 13 January 2025 is 6 to 12 January.
  book({.date = "2025-01-06", .lines = {{"1100", "100", "Debit"}, {"8000", "100", "Credit"}}});
  book({.date = "2025-01-12", .lines = {{"4000", "40", "Debit", "30"}, {"1100", "40", "Credit", "30"}}});
  book({.journal = "GONE", .date = "2025-01-09", .lines = {{"4000", "10", "Credit"}, {"1100", "10", "Debit"}}});
  book({.date = "2025-01-10", .posted = false, .lines = {{"8000", "5", "Debit"}, {"1100", "5", "Credit"}}});
  book({.journal = "BEGIN", .date = "2025-01-08", .lines = {{"1100", "500", "Debit"}, {"8000", "500", "Credit"}}});
  book({.date = "2025-01-13", .lines = {{"1100", "1", "Debit"}, {"8000", "1", "Credit"}}});
  book({.date = "2025-01-05", .lines = {{"1100", "1", "Debit"}, {"8000", "1", "Credit"}}});
  book({.company = "acme", .date = "2025-01-07", .lines = {{"1100", "1", "Debit"}, {"8000", "1", "Credit"}}});
  int uid = 0;
  for (auto [company, received_at, status] : {std::tuple{"default", "2025-01-06T00:00:00", "processed"},
                                              {"default", "2025-01-12T23:59:59", "pending"},
                                              {"default", "2025-01-12T23:59:59.5", "pending"},
                                              {"default", "2025-01-05T23:59:59", "pending"},
                                              {"acme", "2025-01-08T10:00:00", "pending"}}) {
    run("INSERT INTO mailbox_messages (company_id, imap_uid, received_at, status) VALUES (?1, ?2, ?3, ?4)",
        {company, ++uid, received_at, status});
  }
  clock::set_for_testing(at("2025-01-13T07:00:00.25Z"));

  auto sent = send_weekly_summary_email(pool(), key_, "default", "a@b.test", ymd(2025, 1, 13));
  ASSERT_TRUE(sent) << sent.error().detail;
  EXPECT_EQ(*sent, "a@b.test");
  auto mails = sink_.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].subject, "Weekoverzicht 06-01 t/m 12-01-2025 — default");
  const std::string& body = mails[0].body;
  for (std::string_view expected :
       {"Kort weekoverzicht voor default (06-01-2025 t/m 12-01-2025):\n", "  Aantal boekingen        : 4\n",
        "  Totaal debet            : € 145,00\n", "  Ontvangen deze week     : 2\n", "  Wachtend op verwerking  : 3\n",
        "  Opbrengsten             : € 110,00\n", "  Kosten                  : € 35,00\n",
        "  Resultaat (winst)       : € 75,00\n"}) {
    EXPECT_NE(body.find(expected), std::string::npos) << expected << "\n" << body;
  }
  EXPECT_EQ(setting("default", "weekly_summary_last_sent_at"), "2025-01-13T07:00:00.250+00:00");
  auto description = pool().fetch_optional(
      "SELECT description FROM settings WHERE company_id = 'default' AND key = 'weekly_summary_last_sent_at'");
  ASSERT_TRUE(description && *description);
  EXPECT_EQ((*description)->lenient_text("description"), "Last weekly summary send (ISO timestamp)");
}

TEST_F(ReportMails, TheWeeklyRecipientIsTheGivenOneThenTheSummaryRecipientThenTheAccountant) {
  start_sink();
  const Date monday = ymd(2025, 1, 13);
  auto no_one = send_weekly_summary_email(pool(), key_, "acme", std::nullopt, monday);
  ASSERT_FALSE(no_one);
  EXPECT_EQ(no_one.error().reason, "error.weekly_summary.no_recipient");
  EXPECT_EQ(setting("acme", "weekly_summary_last_sent_at"), "(none)") << "a failed attempt records nothing";

  set("accountant_email", "accountant@default.test");  // company default's row serves acme too
  EXPECT_EQ(send_weekly_summary_email(pool(), key_, "acme", "", monday).value_or("?"), "accountant@default.test");
  set_for("acme", "weekly_summary_recipient", "summary@acme.test");
  EXPECT_EQ(send_weekly_summary_email(pool(), key_, "acme", std::nullopt, monday).value_or("?"), "summary@acme.test");
  EXPECT_EQ(send_weekly_summary_email(pool(), key_, "acme", "given@acme.test", monday).value_or("?"),
            "given@acme.test");
  EXPECT_EQ(sink_.received().size(), 3u);

  set("smtp_host", "");
  auto unconfigured = send_weekly_summary_email(pool(), key_, "acme", std::nullopt, monday);
  ASSERT_FALSE(unconfigured);
  EXPECT_EQ(unconfigured.error().reason, "Email not configured (smtp_host is empty)");
}

// The pass on one company, acme, whose settings each case sets; company default enables nothing.
TEST_F(ReportMails, ThePassSendsOnTheChosenDayWhenEnabledExactlyAndNotWithinTwentyThreeHours) {
  start_sink();
  const secrets::SecretsContext context{.pool = ledger::Books(pool_)};
  mendavor::testing::ScopedTimeZone utc("UTC");
  set_for("acme", "accountant_email", "boekhouder@acme.test");
  const std::string monday = "2025-01-13T09:00:00Z";
  const std::string friday = "2025-01-17T09:00:00Z";
  struct Case {
    std::string_view enabled, day, last_sent;
    std::string now;
    bool sent;
  } cases[] = {
      {"true", "monday", "", monday, true},
      {"TRUE", "monday", "", monday, false},
      {"true ", "monday", "", monday, false},
      {"true", "Friday", "", friday, true},
      {"true", "Friday", "", monday, false},
      {"true", " friday", "", friday, false},  // padded: Monday
      {"true", " friday", "", monday, true},
      {"true", "vrijdag", "", monday, true},
      {"true", "", "", monday, true},
      {"true", "monday", "2025-01-12T10:00:00+00:00", monday, true},     // exactly 82800 seconds ago
      {"true", "monday", "2025-01-12T10:00:01+00:00", monday, false},    // one second less
      {"true", "monday", "2025-01-12T11:00:00+01:00", monday, true},     // the same moment, another offset
      {"true", "monday", "2025-01-13T12:00:00.5+00:00", monday, false},  // in the future
      {"true", "monday", "2025-01-13T08:00:00", monday, true},           // no offset: never sent
      {"true", "monday", "gisteren", monday, true},
  };
  std::size_t mails = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("enabled '{}' day '{}' last '{}' at {}", c.enabled, c.day, c.last_sent, c.now));
    set_for("acme", "weekly_summary_enabled", c.enabled);
    set_for("acme", "weekly_summary_day", c.day);
    set_for("acme", "weekly_summary_last_sent_at", c.last_sent);
    clock::set_for_testing(at(c.now));
    send_due_weekly_summaries(context, at(c.now));
    mails += c.sent ? 1 : 0;
    ASSERT_EQ(sink_.received().size(), mails);
    if (c.sent) {
      EXPECT_EQ(setting("acme", "weekly_summary_last_sent_at"), clock::to_rfc3339(at(c.now)));
      send_due_weekly_summaries(context, at(c.now));  // the next hourly pass of the day
      EXPECT_EQ(sink_.received().size(), mails) << "sent twice on one day";
    }
  }
}

TEST_F(ReportMails, ThePassFollowsTheDefaultRowsSkipsScenariosLogsAndNeedsAMailServer) {
  start_sink();
  const secrets::SecretsContext context{.pool = ledger::Books(pool_)};
  run("INSERT INTO companies (id, name, parent_company_id, is_scenario) VALUES ('acme__scn_plan', 'Plan', 'acme', 1)");
  run("INSERT INTO companies (id, name) VALUES ('beta', 'Beta')");
  set("weekly_summary_enabled", "true");  // every company without a row of its own
  set("weekly_summary_recipient", "summary@default.test");
  set_for("beta", "weekly_summary_recipient", "");
  set_for("beta", "weekly_summary_enabled", "true");
  // Sunday 23:30 in UTC is Monday 00:30 in the zone: the local date picks the day and the week.
  mendavor::testing::ScopedTimeZone zone("CET-1");
  const clock::TimePoint now = at("2025-01-12T23:30:00Z");
  clock::set_for_testing(now);

  LogCapture log;
  set("smtp_host", "");
  send_due_weekly_summaries(context, now);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.message.find("weekly_summary_loop"), std::string::npos) << "without a mail server nothing happens";
  }

  set("smtp_host", "127.0.0.1");
  send_due_weekly_summaries(context, now);
  auto mails = sink_.received();
  ASSERT_EQ(mails.size(), 2u);
  std::set<std::string> subjects = {mails[0].subject, mails[1].subject};
  EXPECT_EQ(subjects, (std::set<std::string>{"Weekoverzicht 06-01 t/m 12-01-2025 — default",
                                             "Weekoverzicht 06-01 t/m 12-01-2025 — acme"}));
  EXPECT_TRUE(log.contains(log::Level::info, "weekly_summary_loop: company=acme sent to summary@default.test"));
  EXPECT_TRUE(log.contains(log::Level::info, "weekly_summary_loop: company=default sent to summary@default.test"));
  EXPECT_TRUE(log.contains(log::Level::warn,
                           "weekly_summary_loop: company=beta send failed: error.weekly_summary.no_recipient"));
  EXPECT_EQ(setting("acme__scn_plan", "weekly_summary_last_sent_at"), "(none)");
  EXPECT_FALSE(log.contains(log::Level::info, "acme__scn_plan"));
  // Each company's own record holds it back, and only it: default's send did not hold acme back.
  send_due_weekly_summaries(context, now);
  EXPECT_EQ(sink_.received().size(), 2u);
}

}  // namespace
}  // namespace mendavor::mail
