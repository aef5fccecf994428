// The budget-overrun alerts over a real socket: the real binary mails them through the SMTP sink
// of tests/mail on loopback, from the alerts route and from a period close.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "crypto/digest.h"
#include "e2e/server_process.h"
#include "ledger/books.h"
#include "mail/smtp_sink.h"
#include "storage/pool.h"
#include "support/required_tools.h"
#include "support/temp_dir.h"

namespace mendavor::testing {
namespace {

constexpr std::string_view kSession = "e2e-budget-session-0123456789";

class BudgetAlertsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SmtpSink::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
    sink_.start(dir_ / "sink");
    port_ = free_port();
    database_ = (dir_ / "books.db").string();
    server_.emplace(dir_.path(), std::map<std::string, std::string>{{"PORT", std::to_string(port_)},
                                                                    {"DATABASE_URL", "sqlite:" + database_}});
    ASSERT_TRUE(server_->wait_until_listening(port_)) << server_->stderr_text();

    // An installation administrator with a session as the login stores it, the accounts, and the
    // SMTP settings of company `default` pointing at the sink without TLS.
    auto storage = ledger::open_books("sqlite:" + database_);
    ASSERT_TRUE(storage);
    const std::string setup = fmt::format(
        "INSERT INTO users (id, username, password_hash, display_name, role) VALUES ('u-e2e', 'e2e', 'x', 'E2E', "
        "'Admin');"
        "INSERT INTO user_groups (company_id, user_id, group_id) SELECT 'default', 'u-e2e', id FROM groups "
        "WHERE company_id = 'default' AND name = 'Admin';"
        "INSERT INTO sessions (id, user_id, expires_at) VALUES ('{}', 'u-e2e', '2999-01-01T00:00:00+00:00');"
        "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
        "VALUES ('default', 'MEMO', 'Memoriaal', 'Memorial');"
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "('default', '4000', 'Inkoop – kantoor', 'ProfitLoss'), ('default', '1600', 'Crediteuren', 'Balance');",
        crypto::sha256_hex(kSession));
    ASSERT_TRUE(storage->pool().execute_batch(setup));
    for (auto [key, value] : {std::pair<std::string, std::string>{"smtp_host", "127.0.0.1"},
                              {"smtp_port", std::to_string(sink_.port())},
                              {"smtp_tls", "none"},
                              {"smtp_from", "Mendavor <noreply@mendavor.test>"}}) {
      ASSERT_TRUE(storage->pool().execute(
          "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', ?1, ?2)", {key, value}));
    }
  }

  RawResponse send(std::string_view method, std::string_view target, std::string_view body = "") {
    RawClient client(port_, std::chrono::seconds(60));
    std::string head =
        fmt::format("{} {} HTTP/1.1\r\nHost: localhost\r\nx-session-id: {}\r\n", method, target, kSession);
    if (!body.empty()) head += fmt::format("Content-Type: application/json\r\nContent-Length: {}\r\n", body.size());
    client.send(head + "\r\n" + std::string(body));
    return client.read_response().value_or(RawResponse{});
  }

  void set_setting(std::string_view key, std::string_view value) {
    auto storage = ledger::open_books("sqlite:" + database_);
    ASSERT_TRUE(storage);
    ASSERT_TRUE(storage->pool().execute(
        "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', ?1, ?2)", {key, value}));
  }

  TempDir dir_;
  SmtpSink sink_;
  std::uint16_t port_ = 0;
  std::string database_;
  std::optional<ServerProcess> server_;
};

constexpr std::string_view kItems =
    R"([{"account_id":"4000","description":"Inkoop – kantoor","budget":"1000.00","actual":"1000.00","pct_used":"100"}])";

std::string expected_body(std::string_view month) {
  return fmt::format(
      "Beste,\n"
      "\n"
      "Hieronder staan de rekeningen die YTD t/m {} 2024 over de ingestelde budget-drempel zijn:\n"
      "\n"
      "  4000      Inkoop – kantoor                          100% gebruikt  (begroot €    1000.00, werkelijk €    "
      "1000.00)\n"
      "\n"
      "\n"
      "Bekijk de volledige variantie-tabel op /budget.html in je Mendavor-installatie.\n",
      month);
}

TEST_F(BudgetAlertsEndToEnd, TheAlertsRouteAndThePeriodCloseMailTheOverrun) {
  auto budget =
      send("POST", "/api/v1/budgets", R"({"fiscal_year":2024,"account_id":"4000","month":1,"amount":"1000.00"})");
  ASSERT_EQ(budget.status, 200) << budget.body;
  auto booked = send("POST", "/api/v1/journals/book?force=true",
                     R"({"company_id":"default","id":0,"journal_id":"MEMO","description":"Inkoop","period_number":1,)"
                     R"("fiscal_year":2024,"date":"2024-01-15","lines":[)"
                     R"({"line_nr":1,"account_id":"4000","effective_date":"2024-01-15","description":"d",)"
                     R"("amount":"1000.00","debit_credit":"Debit"},)"
                     R"({"line_nr":2,"account_id":"1600","effective_date":"2024-01-15","description":"c",)"
                     R"("amount":"1000.00","debit_credit":"Credit"}]})");
  ASSERT_EQ(booked.status, 200) << booked.body;

  auto preview = send("POST", "/api/v1/budgets/send-alerts", R"({"year":2024,"through_month":3,"dry_run":true})");
  EXPECT_EQ(preview.status, 200);
  EXPECT_EQ(preview.body, fmt::format(R"({{"status":"preview","count":1,"items":{}}})", kItems));

  auto missing = send("POST", "/api/v1/budgets/send-alerts", R"({"year":2024,"through_month":3})");
  EXPECT_EQ(missing.status, 400);
  EXPECT_NE(missing.body.find(R"("error_key":"error.notification_email_missing")"), std::string::npos) << missing.body;
  EXPECT_TRUE(sink_.received().empty());

  auto sent = send("POST", "/api/v1/budgets/send-alerts", R"({"year":2024,"through_month":3,"to":"a@example.test"})");
  EXPECT_EQ(sent.status, 200);
  EXPECT_EQ(sent.body, fmt::format(R"({{"status":"sent","count":1,"to":"a@example.test","items":{}}})", kItems));
  auto mails = sink_.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].envelope_to, "a@example.test");
  EXPECT_EQ(mails[0].subject, "Mendavor - Budget-overschrijding t/m maart 2024");
  EXPECT_EQ(mails[0].content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(mails[0].body, expected_body("maart"));

  // Closing period 2 with the alerts switched on mails the company's notification address.
  set_setting("budget_alert_enabled", "true");
  set_setting("notification_email", "boekhouder@example.test");
  ASSERT_EQ(send("POST", "/api/v1/periods?year=2024").status, 200);
  auto closed = send("POST", "/api/v1/periods/close?year=2024&period=2");
  EXPECT_EQ(closed.status, 200);
  EXPECT_EQ(closed.body, R"({"status":"closed","year":2024,"period":2,"email_status":null,)"
                         R"("budget_alert_status":"sent 1 to boekhouder@example.test"})");
  mails = sink_.received();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[1].envelope_to, "boekhouder@example.test");
  EXPECT_EQ(mails[1].subject, "Mendavor - Budget-overschrijding t/m februari 2024");
  EXPECT_EQ(mails[1].body, expected_body("februari"));
  EXPECT_EQ(server_->stop(), 0);
}

}  // namespace
}  // namespace mendavor::testing
