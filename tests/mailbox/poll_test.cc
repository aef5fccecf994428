// The poll of one company against a real IMAP server (dovecot on loopback), and the pass over
// every company.
#include <gtest/gtest.h>

#include "ledger/books.h"
#include "mailbox/poll.h"
#include "mailbox/test_mails.h"
#include "secrets/secrets.h"
#include "support/imap_server.h"
#include "support/log_capture.h"
#include "support/migrated_database.h"
#include "support/required_tools.h"

namespace mendavor::mailbox {
namespace {

using mendavor::testing::ImapServer;
using mendavor::testing::LogCapture;
using testing::kPdfPart;
using testing::test_mail;

TEST(PollSettingsTest, NumbersAreReadStrictly) {
  const std::pair<std::string_view, std::int64_t> intervals[] = {{"5", 5},
                                                                 {"+30", 30},
                                                                 {"0", 0},
                                                                 {"-3", -3},
                                                                 {"abc", 15},
                                                                 {"", 15},
                                                                 {" 5", 15},
                                                                 {"5 ", 15},
                                                                 {"-+3", 15},
                                                                 {"9223372036854775807", INT64_MAX},
                                                                 {"9223372036854775808", 15},
                                                                 {"-9223372036854775808", INT64_MIN}};
  for (auto [text, minutes] : intervals) EXPECT_EQ(parse_poll_interval(text), minutes) << text;
  const std::pair<std::string_view, std::uint16_t> ports[] = {
      {"0993", 993}, {"+143", 143}, {"65535", 65535}, {"65536", 993}, {"-1", 993}, {"", 993}, {"1 43", 993}};
  for (auto [text, port] : ports) EXPECT_EQ(parse_imap_port(text), port) << text;
}

class PollTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme'), ('beta', 'Beta')"));
    key_.fill(7);
    context_ = std::make_unique<secrets::SecretsContext>(secrets::SecretsContext{ledger::Books(pool_), key_});
  }
  void set_for(std::string_view company, std::string_view key, std::string_view value) {
    ASSERT_TRUE(pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES (?1, ?2, ?3)",
                               {company, key, value}));
  }
  // Points the company's mailbox at `imap`, the password sealed as the settings route stores it.
  void configure(std::string_view company, const ImapServer& imap, std::string_view password = ImapServer::kPassword) {
    set_for(company, "mailbox_imap_host", "localhost");
    set_for(company, "mailbox_imap_port", std::to_string(imap.port()));
    set_for(company, "mailbox_imap_username", ImapServer::kUser);
    auto sealed = secrets::seal_setting_value(key_, "mailbox_imap_password", password);
    ASSERT_TRUE(sealed);
    set_for(company, "mailbox_imap_password", *sealed);
  }
  std::int64_t count(std::string_view sql) { return pool().fetch_int(sql).value_or(-1); }

  secrets::MasterKey key_{};
  std::unique_ptr<secrets::SecretsContext> context_;
};

TEST_F(PollTest, ThePassReturnsTheSmallestIntervalOfTheEnabledCompanies) {
  struct Case {
    std::vector<std::tuple<std::string_view, std::string_view, std::string_view>> companies;  // id, enabled, interval
    std::int64_t minutes;
  };
  const Case cases[] = {
      {{}, 15},
      {{{"acme", "true", "5"}, {"beta", "true", "30"}}, 5},
      {{{"acme", "true", "30"}}, 15},
      {{{"acme", "true", "0"}}, 0},
      {{{"acme", "true", "-3"}, {"beta", "true", "abc"}}, -3},
      {{{"acme", "TRUE", "1"}, {"beta", "1", "2"}}, 15},
      {{{"acme", "true", " 4"}, {"beta", "true", ""}}, 15},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(pool().execute("DELETE FROM settings WHERE key LIKE 'mailbox_enabled' OR key LIKE 'mailbox_poll%'"));
    for (auto [company, enabled, interval] : c.companies) {
      set_for(company, "mailbox_enabled", enabled);
      set_for(company, "mailbox_poll_interval_minutes", interval);
    }
    LogCapture log;
    EXPECT_EQ(poll_all_mailboxes(*context_), c.minutes);
    // None of them has a host: each enabled one logs its empty poll and opens no connection.
    for (auto [company, enabled, interval] : c.companies) {
      EXPECT_EQ(log.contains(log::Level::info, fmt::format("mailbox_loop: company={} fetched=0 saved=0", company)),
                enabled == "true")
          << company << " " << enabled;
    }
  }
}

TEST_F(PollTest, StoresEachMailWithItsAttachmentsAndOnlyThenMarksItSeen) {
  if (!ImapServer::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "dovecot-imapd or openssl is not installed";
  ImapServer imap;
  imap.start(dir_ / "imap");
  configure("acme", imap);
  imap.deliver("1-factuur", test_mail("Factuur 1", kPdfPart));
  imap.deliver("2-kapot", test_mail("Factuur 2", "Content-Type: application/pdf; name=\"kapot.pdf\"\r\n"));
  imap.deliver("3-factuur", test_mail("Factuur 3", kPdfPart));
  // A store that fails half-way (after the message row) must leave nothing of that mail behind.
  ASSERT_TRUE(
      pool().execute("CREATE TRIGGER refuse_kapot BEFORE INSERT ON mailbox_attachments WHEN NEW.filename = 'kapot.pdf' "
                     "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));

  auto failed = poll_company_mailbox(pool(), key_, "acme");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().ends_with(") disk full")) << failed.error().message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_messages WHERE company_id = 'acme'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_attachments"), 1);
  EXPECT_EQ(imap.seen(), std::vector<std::string>{"1-factuur"});
  EXPECT_EQ(imap.unseen(), (std::vector<std::string>{"2-kapot", "3-factuur"}));

  ASSERT_TRUE(pool().execute("DROP TRIGGER refuse_kapot"));
  auto polled = poll_company_mailbox(pool(), key_, "acme");
  ASSERT_TRUE(polled) << polled.error().message();
  EXPECT_EQ(std::tie(polled->fetched, polled->saved, polled->skipped), std::make_tuple(2, 2, 0));
  EXPECT_TRUE(imap.unseen().empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_attachments a JOIN mailbox_messages m ON m.id = a.message_id "
                  "WHERE m.company_id = 'acme' AND m.folder = 'INBOX' AND m.status = 'pending'"),
            3);

  // A mail stored before but still unseen (a lost \Seen) is skipped and marked seen now.
  imap.deliver("4-again", test_mail("Factuur 4", kPdfPart));
  auto first = poll_company_mailbox(pool(), key_, "acme");
  ASSERT_TRUE(first);
  ASSERT_TRUE(pool().execute("DELETE FROM mailbox_messages WHERE subject <> 'Factuur 4'"));
  std::filesystem::path cur = imap.maildir() / "cur";
  for (const auto& entry : std::filesystem::directory_iterator(cur)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("4-again")) std::filesystem::rename(entry.path(), cur / name.substr(0, name.find(':')));
  }
  auto again = poll_company_mailbox(pool(), key_, "acme");
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(std::tie(again->fetched, again->saved, again->skipped), std::make_tuple(1, 0, 1));
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_attachments"), 1);
  EXPECT_TRUE(imap.unseen().empty());
}

TEST_F(PollTest, AFailingCompanyIsLoggedAndThePassGoesOn) {
  if (!ImapServer::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "dovecot-imapd or openssl is not installed";
  ImapServer imap;
  imap.start(dir_ / "imap");
  configure("acme", imap, "fout");
  configure("beta", imap);
  set_for("acme", "mailbox_enabled", "true");
  set_for("beta", "mailbox_enabled", "true");
  imap.deliver("1", test_mail("Bon", kPdfPart));

  LogCapture log;
  EXPECT_EQ(poll_all_mailboxes(*context_), 15);
  EXPECT_TRUE(log.contains(log::Level::warn,
                           "mailbox of acme: IMAP login failed: NO [AUTHENTICATIONFAILED] Authentication failed."));
  EXPECT_TRUE(
      log.contains(log::Level::warn, "mailbox_loop: company=acme poll failed: Service failed: IMAP login failed"));
  EXPECT_TRUE(log.contains(log::Level::info, "mailbox_loop: company=beta fetched=1 saved=1"));
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.message.find(ImapServer::kPassword), std::string::npos) << line.message;
    EXPECT_EQ(line.message.find("fout"), std::string::npos) << line.message;
  }
}

// A scenario holds a copy of its parent's settings, mailbox included: polling it would take the
// parent's receipts away from the parent.
TEST_F(PollTest, TheScenarioOfACompanyIsNeverPolled) {
  if (!ImapServer::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "dovecot-imapd or openssl is not installed";
  ImapServer imap;
  imap.start(dir_ / "imap");
  ASSERT_TRUE(pool().execute(
      "INSERT INTO companies (id, name, is_scenario, parent_company_id) VALUES ('beta__scn', 'Beta?', 1, 'beta')"));
  configure("beta__scn", imap);
  set_for("beta__scn", "mailbox_enabled", "true");
  imap.deliver("1", test_mail("Bon", kPdfPart));

  LogCapture log;
  poll_all_mailboxes(*context_);
  for (const auto& line : log.lines()) EXPECT_EQ(line.message.find("beta__scn"), std::string::npos) << line.message;
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_messages"), 0);

  configure("beta", imap);
  set_for("beta", "mailbox_enabled", "true");
  poll_all_mailboxes(*context_);
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_messages WHERE company_id = 'beta'"), 1) << "the mail is still unseen";
}

TEST_F(PollTest, AStalledServerFailsItsCompanyWithinTheConnectLimitAndThePassGoesOn) {
  if (!ImapServer::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "dovecot-imapd or openssl is not installed";
  ImapServer imap;
  imap.start(dir_ / "imap");
  // A server that takes the connection (the kernel's backlog) and then never says a word.
  int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);

  configure("acme", imap);
  set_for("acme", "mailbox_imap_port", std::to_string(ntohs(address.sin_port)));
  configure("beta", imap);
  set_for("acme", "mailbox_enabled", "true");
  set_for("beta", "mailbox_enabled", "true");
  imap.deliver("1", test_mail("Bon", kPdfPart));

  LogCapture log;
  poll_all_mailboxes(*context_);  // returns once the connect limit is reached
  ::close(silent);
  EXPECT_TRUE(log.contains(log::Level::warn, "mailbox of acme: IMAP connection failed: TLS: timed out"));
  EXPECT_TRUE(
      log.contains(log::Level::warn, "mailbox_loop: company=acme poll failed: Service failed: IMAP connection failed"));
  EXPECT_TRUE(log.contains(log::Level::info, "mailbox_loop: company=beta fetched=1 saved=1"));
}

TEST_F(PollTest, TheServerCertificateIsAlwaysChecked) {
  if (!ImapServer::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "dovecot-imapd or openssl is not installed";
  ImapServer imap;
  imap.start(dir_ / "imap");
  MailboxConfig config{
      "localhost", ImapServer::kUser, ImapServer::kPassword, "INBOX", static_cast<std::uint16_t>(imap.port()), true};
  auto opened = open_mailbox_session(config);
  ASSERT_TRUE(opened) << opened.error().message();
  opened->logout();

  config.host = "127.0.0.1";  // the certificate names this address too
  EXPECT_TRUE(open_mailbox_session(config));

  ::setenv("SSL_CERT_FILE", (dir_ / "no-such-ca.pem").c_str(), 1);  // the test CA is not trusted
  config.host = "localhost";
  auto refused = open_mailbox_session(config);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("IMAP connection failed: TLS: certificate verify failed"))
      << refused.error().message();

  config.port = 1;  // nothing listens there
  EXPECT_EQ(open_mailbox_session(config).error().message(), "IMAP connection failed: TCP: Connection refused");
}

}  // namespace
}  // namespace mendavor::mailbox
