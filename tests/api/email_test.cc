// The mail routes in-process with a local SMTP sink (python3-aiosmtpd) on loopback: the monthly
// profit-and-loss mail and the weekly summary under /api/v1/email, the accountant bundle mail
// under /api/v1/exports, and the profit-and-loss mail of a period close.
#include <gtest/gtest.h>

#include "api/routes/email_routes.h"
#include "api_fixture.h"
#include "mail/smtp_sink.h"
#include "support/log_capture.h"
#include "support/required_tools.h"
#include "support/zip_entries.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::LogCapture;
using mendavor::testing::SmtpSink;

class EmailRoutesTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    run("INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
        "VALUES ('default', 'MEMO', 'Memoriaal', 'Memorial')");
    run("INSERT OR IGNORE INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "('default', '8000', 'Omzet', 'ProfitLoss'), ('default', '4000', 'Huur', 'ProfitLoss'), "
        "('default', '1100', 'Bank', 'Balance')");
  }
  void run(std::string_view sql, const storage::Params& params = {}) {
    ASSERT_TRUE(pool().execute(sql, params)) << sql;
  }
  // A booking of period 1 of 2024 in MEMO: `account` against the bank for `amount` on `side`.
  void book(std::int64_t id, std::string_view account, std::string_view amount, std::string_view side) {
    const std::string_view other = side == "Credit" ? "Debit" : "Credit";
    run("INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
        "VALUES ('default', ?1, 'MEMO', 'Boeking', 1, 2024, '2024-01-15')",
        {id});
    run("INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
        "description, amount, debit_credit) VALUES ('default', ?1, 1, ?2, '2024-01-15', 'r', ?3, ?4), "
        "('default', ?1, 2, '1100', '2024-01-15', 'r', ?3, ?5)",
        {id, account, amount, side, other});
  }
  void start_sink() {
    if (!SmtpSink::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
    sink_.start(dir_ / "sink");
    for (const auto& [key, value] : sink_.smtp_settings()) set(key, value);
  }
  http::Response post(std::string_view target, std::string body,
                      std::optional<std::pair<std::string, std::string>> who = std::nullopt) {
    return call_json("POST", target, {who.value_or(admin_)}, std::move(body));
  }
  std::string setting(std::string_view company, std::string_view key) {
    auto row = pool().fetch_optional("SELECT value FROM settings WHERE company_id = ?1 AND key = ?2", {company, key});
    return row && *row ? (*row)->lenient_text("value").value_or("") : "(none)";
  }

  std::pair<std::string, std::string> admin_;
  SmtpSink sink_;
};

TEST_F(EmailRoutesTest, TheMonthlyMailListsTheMonthInFixedColumns) {
  start_sink();
  book(1, "8000", "1200.00", "Credit");

  auto sent = post("/api/v1/email/send-monthly-pl", R"({"year":2024,"month":1,"to":"a@b.test"})");
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.body, R"({"status":"sent","to":"a@b.test"})");
  auto mails = sink_.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].subject, "Winst & Verlies januari 2024 — default");
  const std::string& body = mails[0].body;
  EXPECT_NE(body.find("  8000      Omzet" + std::string(35, ' ') + "  € " + "    1.200,00\n"), std::string::npos)
      << body;
  const std::string costs = "KOSTEN\n------\n  Totaal kosten";
  ASSERT_NE(body.find(costs), std::string::npos) << body;
  const std::string total_costs =
      body.substr(body.find(costs), body.find('\n', body.find(costs) + costs.size()) - body.find(costs));
  EXPECT_TRUE(total_costs.ends_with("0,00")) << total_costs;

  // The same as an array of the four values; the accountant when `to` is null.
  set("accountant_email", "accountant@b.test");
  auto by_array = post("/api/v1/email/send-monthly-pl", R"(["default",2024,1,null])");
  ASSERT_EQ(by_array.status, 200) << by_array.body;
  EXPECT_EQ(by_array.body, R"({"status":"sent","to":"accountant@b.test"})");
}

// A mail that cannot go is refused in the system's words, the mail server's own in the log only:
// no mail server, no recipient, a recipient with a line break, a month that does not exist, a
// mail server that is down. Nothing is sent and no send is recorded.
TEST_F(EmailRoutesTest, AMailThatCannotGoIsRefusedWithItsReason) {
  struct Case {
    std::string_view name;
    bool mail_server;  // smtp_host set, pointing at a port where nothing listens
    std::string_view target;
    std::string_view body;
    int status;
    std::string_view answer;
  };
  constexpr std::string_view kMonthly = "/api/v1/email/send-monthly-pl";
  constexpr std::string_view kWeekly = "/api/v1/email/send-weekly-summary";
  const Case cases[] = {
      {"no mail server", false, kMonthly, R"({"year":2024,"month":1,"to":"a@b.test"})", 409,
       R"x({"error":"Email not configured (smtp_host is empty)","error_key":"error.email.not_configured",)x"
       R"x("error_params":{}})x"},
      {"no mail server, weekly", false, kWeekly, R"({"to":"a@b.test"})", 409,
       R"x({"error":"Email not configured (smtp_host is empty)","error_key":"error.email.not_configured",)x"
       R"x("error_params":{}})x"},
      {"no recipient", true, kMonthly, R"({"year":2024,"month":1,"to":""})", 400,
       R"({"error":"accountant_email is not configured","error_key":"error.validation","error_params":{}})"},
      {"no recipient, weekly", true, kWeekly, R"({"company_id":"acme"})", 400,
       R"({"error":"error.weekly_summary.no_recipient","error_key":"error.weekly_summary.no_recipient",)"
       R"("error_params":{}})"},
      {"month 13", true, kMonthly, R"({"year":2024,"month":13,"to":"a@b.test"})", 400,
       R"({"error":"error.invalid_month|month=13","error_key":"error.invalid_month","error_params":{"month":"13"}})"},
      {"a line break in to", true, kWeekly, R"({"to":"a@b.test\r\nBcc: c@d.test"})", 400,
       R"({"error":"Invalid to address: control character in the mailbox","error_key":"error.validation",)"
       R"("error_params":{}})"},
      {"mail server down", true, kMonthly, R"({"year":2024,"month":1,"to":"a@b.test"})", 502,
       R"({"error":"Failed to send email: the mail server cannot be reached","error_key":"error.email.server_failed",)"
       R"("error_params":{}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set("smtp_host", c.mail_server ? "127.0.0.1" : "");
    set("smtp_port", "1");
    set("smtp_tls", "none");
    LogCapture log;
    auto refused = post(c.target, std::string(c.body));
    EXPECT_EQ(refused.status, c.status);
    EXPECT_EQ(refused.body, c.answer);
    EXPECT_TRUE(log.contains(log::Level::warn, "mail not sent: ")) << c.name;
    EXPECT_EQ(setting("default", "weekly_summary_last_sent_at"), "(none)");
    EXPECT_EQ(setting("acme", "weekly_summary_last_sent_at"), "(none)");
  }
}

TEST_F(EmailRoutesTest, AMonthlyMailOfAnEmptyBodyOrALossIsRefusedOrSent) {
  start_sink();
  // Bodies that do not fit are refused before the handler.
  EXPECT_EQ(post("/api/v1/email/send-monthly-pl", R"({"year":2024,"month":256,"to":"a@b.test"})").status, 422);
  EXPECT_EQ(post("/api/v1/email/send-monthly-pl", R"({"year":2024,"to":"a@b.test"})").status, 422);
  EXPECT_TRUE(sink_.received().empty());

  book(1, "4000", "1234.50", "Debit");
  auto loss = post("/api/v1/email/send-monthly-pl", R"({"year":2024,"month":1,"to":"a@b.test"})");
  ASSERT_EQ(loss.status, 200) << loss.body;
  ASSERT_EQ(sink_.received().size(), 1u);
  EXPECT_NE(sink_.received()[0].body.find("RESULTAAT (verlies)" + std::string(31, ' ') + "  € " + "   -1.234,50\n"),
            std::string::npos)
      << sink_.received()[0].body;
}

TEST_F(EmailRoutesTest, TheWeeklySummaryOfAnEmptyWeekIsSentAndRecorded) {
  start_sink();
  auto sent = post("/api/v1/email/send-weekly-summary", R"({"to":"a@b.test"})");
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.body, R"({"status":"sent","to":"a@b.test"})");
  ASSERT_EQ(sink_.received().size(), 1u);
  const std::string& body = sink_.received()[0].body;
  EXPECT_NE(body.find("  Opbrengsten             : € 0,00\n"), std::string::npos) << body;
  EXPECT_NE(body.find("  Resultaat (winst)       : € 0,00\n"), std::string::npos) << body;
  const std::string recorded = setting("default", "weekly_summary_last_sent_at");
  EXPECT_NE(recorded.find('T'), std::string::npos) << recorded;
  EXPECT_TRUE(recorded.ends_with("+00:00")) << recorded;
}

TEST_F(EmailRoutesTest, MailRoutesActOnlyOnACompanyTheCallerReaches) {
  start_sink();
  auto clerk = session_header(add_session(add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"})));
  for (auto [target, body] : {std::pair<std::string_view, std::string_view>{
                                  "/api/v1/email/send-monthly-pl", R"({"year":2024,"month":1,"to":"a@b.test"})"},
                              {"/api/v1/email/send-weekly-summary", R"({"to":"a@b.test"})"},
                              {"/api/v1/exports/accountant/email", R"({"year":2024,"to":"a@b.test"})"}}) {
    SCOPED_TRACE(target);
    // The body names no company: "default", which the clerk does not reach.
    auto refused = call_json("POST", std::string(target) + "?company_id=acme", {clerk}, std::string(body));
    EXPECT_EQ(refused.status, 403) << refused.body;
    EXPECT_EQ(error_key(refused), "error.access_denied");
  }
  EXPECT_TRUE(sink_.received().empty());
  auto own = call_json("POST", "/api/v1/email/send-weekly-summary?company_id=acme", {clerk},
                       R"({"company_id":"acme","to":"a@b.test"})");
  EXPECT_EQ(own.status, 200) << own.body;
}

// ---- the accountant bundle by mail

TEST_F(EmailRoutesTest, TheBundleNeedsARecipientAndAMailServer) {
  auto missing = post("/api/v1/exports/accountant/email", R"({"year":2024})");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, R"({"error":"error.accountant_email_missing","error_key":"error.accountant_email_missing",)"
                          R"("error_params":{}})");
  auto unconfigured = post("/api/v1/exports/accountant/email", R"({"year":2024,"to":"a@b.test"})");
  EXPECT_EQ(unconfigured.status, 400);
  EXPECT_EQ(unconfigured.body,
            R"x({"error":"error.email_send_failed|reason=Email not configured (smtp_host is empty)",)x"
            R"x("error_key":"error.email_send_failed",)x"
            R"x("error_params":{"reason":"Email not configured (smtp_host is empty)"}})x");
  // The body is read before anything else: no year, no bundle.
  EXPECT_EQ(post("/api/v1/exports/accountant/email", R"({"to":"a@b.test"})").status, 422);
  EXPECT_EQ(post("/api/v1/exports/accountant/email", R"({"year":2024,"include_attachments":null})").status, 422);
}

TEST_F(EmailRoutesTest, TheBundleIsAttachedWholeAndAnswersItsSize) {
  start_sink();
  set("company_name", "Bakkerij & Zn");
  auto sent = post("/api/v1/exports/accountant/email", R"({"year":2024,"to":"Jan <jan@b.test>"})");
  ASSERT_EQ(sent.status, 200) << sent.body;
  auto answer = body_json(sent);
  ASSERT_TRUE(answer.is_object());
  std::vector<std::string> keys;
  for (const auto& [key, value] : answer.as_object()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"status", "to", "filename", "size_bytes"}));
  EXPECT_EQ(answer.find("status")->as_string(), "sent");
  EXPECT_EQ(answer.find("to")->as_string(), "Jan <jan@b.test>");
  EXPECT_EQ(answer.find("filename")->as_string(), "accountant-bundle-default-2024.zip");

  auto mails = sink_.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].envelope_to, "jan@b.test");
  EXPECT_EQ(mails[0].subject, "Administratie 2024 — Bakkerij & Zn");
  EXPECT_EQ(mails[0].body,
            "Beste,\n\nIn de bijlage vindt u de administratie over 2024 van Bakkerij & Zn.\n\nInhoud (ZIP):\n"
            "- xaf-2024.xml (XAF 3.2 auditfile — primaire bron)\n- proefbalans-2024.csv (Excel)\n"
            "- README.txt (metadata)\n\nMet vriendelijke groet,\nMendavor (automatische verzending)\n");
  ASSERT_EQ(mails[0].attachments.size(), 1u);
  const auto& zip = mails[0].attachments[0];
  EXPECT_EQ(zip.file_name, "accountant-bundle-default-2024.zip");
  EXPECT_EQ(zip.content_type, "application/zip");
  EXPECT_EQ(static_cast<std::int64_t>(zip.bytes.size()), answer.find("size_bytes")->as_i64().value_or(-1));
  auto entries = mendavor::testing::read_zip_entries(zip.bytes);
  ASSERT_TRUE(entries) << "not a ZIP archive";
  EXPECT_EQ(mendavor::testing::zip_names(*entries),
            (std::vector<std::string>{"xaf-2024.xml", "proefbalans-2024.csv", "README.txt"}));

  // A message of its own replaces the letter; blanks alone do not.
  set("accountant_email", "accountant@b.test");
  ASSERT_EQ(post("/api/v1/exports/accountant/email", R"({"year":2024,"message":"Zie bijlage."})").status, 200);
  ASSERT_EQ(post("/api/v1/exports/accountant/email", R"({"year":2024,"to":"","message":" \n\t "})").status, 200);
  mails = sink_.received();
  ASSERT_EQ(mails.size(), 3u);
  EXPECT_EQ(mails[1].envelope_to, "accountant@b.test");
  EXPECT_EQ(mails[1].body, "Zie bijlage.");
  EXPECT_TRUE(mails[2].body.starts_with("Beste,\n")) << mails[2].body;
}

TEST_F(EmailRoutesTest, ARefusedRecipientIsTheReasonWithoutItsParameterSeparators) {
  start_sink();
  for (std::string_view to : {"a@b.test, c@d.test", "   ", "a|b&c"}) {
    SCOPED_TRACE(to);
    auto refused = post("/api/v1/exports/accountant/email", fmt::format(R"({{"year":2024,"to":"{}"}})", to));
    EXPECT_EQ(refused.status, 400) << refused.body;
    auto body = body_json(refused);
    EXPECT_EQ(error_key(refused), "error.email_send_failed");
    const std::string reason = body.find("error_params")->find("reason")->as_string();
    EXPECT_TRUE(reason.starts_with("Invalid to address: ")) << reason;
    EXPECT_EQ(reason.find_first_of("|&"), std::string::npos) << reason;
  }
  EXPECT_TRUE(sink_.received().empty());

  // A reason may hold the separators of the key's parameters: they become blanks.
  const mail::MailFailure separators{mail::MailProblem::BadRecipient, "Invalid to address: a|b&c=d", "detail"};
  EXPECT_EQ(email_send_failed(separators).message(),
            "Validation error: error.email_send_failed|reason=Invalid to address: a b c=d");
}

// ---- the period close

TEST_F(EmailRoutesTest, ClosingAPeriodMailsItsProfitAndLossWhenTheCompanyAsks) {
  start_sink();
  book(1, "8000", "250.00", "Credit");
  set("accountant_email", "accountant@b.test");
  set("email_on_period_close", "true");
  run("INSERT OR IGNORE INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, "
      "end_date) VALUES ('default', 2024, 1, 'Januari', '2024-01-01', '2024-01-31')");
  auto closed = call("POST", "/api/v1/periods/close?year=2024&period=1", {admin_});
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_NE(closed.body.find(R"("email_status":"sent to accountant@b.test")"), std::string::npos) << closed.body;
  auto mails = sink_.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].subject, "Winst & Verlies januari 2024 — default");
  EXPECT_NE(mails[0].body.find("  8000      Omzet" + std::string(35, ' ') + "  € " + "      250,00\n"),
            std::string::npos)
      << mails[0].body;
}

}  // namespace
}  // namespace mendavor::api::testing
