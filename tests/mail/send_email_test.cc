#include "mail/send_email.h"

#include <gtest/gtest.h>

#include "mail/smtp_sink.h"
#include "secrets/secrets.h"
#include "support/migrated_database.h"
#include "support/required_tools.h"

namespace mendavor::mail {
namespace {

class SendEmail : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    key_.fill(0x5A);
  }

  // Starts the sink and points the SMTP settings at it, without TLS.
  void start_sink(std::optional<std::pair<std::string, std::string>> login = {}) {
    if (!mendavor::testing::SmtpSink::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
    sink_.start(dir_ / "sink", login);
    set("smtp_host", "127.0.0.1");
    set("smtp_port", std::to_string(sink_.port()));
    set("smtp_tls", "none");
    set("smtp_from", "Mendavor Boekhouding <noreply@mendavor.test>");
  }

  MailResult send(std::string_view to = "beheer@example.nl", std::string_view subject = "Onderwerp",
                  std::string_view body = "Tekst\n") {
    return send_email(pool(), key_, to, subject, body);
  }

  secrets::MasterKey key_{};
  mendavor::testing::SmtpSink sink_;
};

TEST_F(SendEmail, DeliversSubjectAndBodyUnchangedAsUtf8Text) {
  start_sink();
  const std::string subject = "Mendavor - Backup mislukt: café, € 12,50 – “test”";
  const std::string body =
      "De automatische backup is mislukt: schijf vol\n\nControleer de backup instellingen.\n"
      ".\n"
      "..twee punten\n"
      "Één regel met € en ë\n";
  set("smtp_port", "+" + std::to_string(sink_.port()));  // a leading "+" is allowed

  auto sent = send("Jan de Vries <jan@example.nl>", subject, body);
  ASSERT_TRUE(sent) << sent.error().detail;

  auto mails = sink_.received();
  ASSERT_EQ(mails.size(), 1u);
  const auto& mail = mails[0];
  EXPECT_EQ(mail.envelope_from, "noreply@mendavor.test");
  EXPECT_EQ(mail.envelope_to, "jan@example.nl");
  EXPECT_EQ(mail.subject, subject);
  EXPECT_EQ(mail.from, "Mendavor Boekhouding <noreply@mendavor.test>");
  EXPECT_EQ(mail.to, "Jan de Vries <jan@example.nl>");
  EXPECT_EQ(mail.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(mail.body, body) << "line breaks, lines of dots and accented letters arrive as sent";
  EXPECT_EQ(mail.login, "") << "no user name configured: no login";
}

TEST_F(SendEmail, RefusesBeforeContactingAnyServer) {
  struct Case {
    const char* host;
    const char* from;
    const char* to;
    const char* expected;
  } cases[] = {
      {"", "noreply@example.nl", "a@example.nl", "Email not configured (smtp_host is empty)"},
      {"127.0.0.1", "not an address", "a@example.nl", "Invalid from address: "},
      {"127.0.0.1", "noreply@example.nl", "a@example.nl, b@example.nl", "Invalid to address: "},
      {"127.0.0.1", "noreply@example.nl", "", "Invalid to address: "},
      {"127.0.0.1", "noreply@example.nl", "a@example.nl\r\nRCPT TO:<b@example.nl>", "Invalid to address: "},
      {"smtp.example.nl/evil?x", "noreply@example.nl", "a@example.nl", "Failed to send email: "},
  };
  for (const auto& c : cases) {
    set("smtp_host", c.host);
    set("smtp_from", c.from);
    auto sent = send(c.to);
    ASSERT_FALSE(sent) << c.to;
    EXPECT_TRUE(sent.error().detail.starts_with(c.expected)) << sent.error().detail;
    if (std::string_view(c.expected).ends_with(')')) {
      EXPECT_EQ(sent.error().detail, c.expected);
    }
  }
}

TEST_F(SendEmail, StartTlsIsRequiredUnlessTurnedOffExplicitly) {
  start_sink();  // the sink offers no STARTTLS
  for (const char* mode : {"starttls", "STARTTLS", "SSL", "tls", "NONE", ""}) {
    set("smtp_tls", mode);
    auto sent = send();
    ASSERT_FALSE(sent) << "mode '" << mode << "' must not fall back to clear text";
    EXPECT_TRUE(sent.error().detail.starts_with("Failed to send email: ")) << sent.error().detail;
    EXPECT_NE(sent.error().detail.find("STARTTLS"), std::string::npos) << sent.error().detail;
  }
  set("smtp_tls", "ssl");  // TLS from the first byte: the clear-text sink cannot answer it
  auto implicit_tls = send();
  ASSERT_FALSE(implicit_tls);
  EXPECT_TRUE(implicit_tls.error().detail.starts_with("Failed to send email: ")) << implicit_tls.error().detail;
  // An absent smtp_tls row is STARTTLS too.
  ASSERT_TRUE(pool().execute("DELETE FROM settings WHERE key = 'smtp_tls'"));
  EXPECT_FALSE(send());
  EXPECT_TRUE(sink_.received().empty());
}

TEST_F(SendEmail, AConfiguredUserIsNeverSkippedWhenTheServerOffersNoLogin) {
  start_sink();
  set("smtp_username", "mailer");
  set("smtp_password", "secret");
  auto sent = send();
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().detail, "Failed to send email: the server offers no login for the configured smtp_username");
  EXPECT_TRUE(sink_.received().empty()) << "the message must not go out unauthenticated";
}

TEST_F(SendEmail, LogsInWithTheSealedOrLegacyPlainPassword) {
  start_sink(std::pair<std::string, std::string>{"mailer", "s3cret wachtwoord"});
  set("smtp_username", "mailer");
  struct Case {
    std::string stored_password;
    bool delivered;
  } cases[] = {
      {*secrets::seal_setting_value(key_, "smtp_password", "s3cret wachtwoord"), true},
      {"s3cret wachtwoord", true},  // saved before passwords were sealed
      {*secrets::seal_setting_value(key_, "smtp_password", "wrong"), false},
  };
  std::size_t expected_mails = 0;
  for (const auto& c : cases) {
    set("smtp_password", c.stored_password);
    auto sent = send();
    EXPECT_EQ(static_cast<bool>(sent), c.delivered) << (sent ? "" : sent.error().detail);
    if (!c.delivered) {
      EXPECT_TRUE(sent.error().detail.starts_with("Failed to send email: ")) << sent.error().detail;
      EXPECT_EQ(sent.error().detail.find("wrong"), std::string::npos) << "the password never shows in an error";
    }
    expected_mails += c.delivered ? 1 : 0;
    ASSERT_EQ(sink_.received().size(), expected_mails);
  }
  EXPECT_EQ(sink_.received().back().login, "mailer");

  secrets::MasterKey other{};
  set("smtp_password", *secrets::seal_setting_value(key_, "smtp_password", "s3cret wachtwoord"));
  auto undecryptable = send_email(pool(), other, "beheer@example.nl", "x", "y");
  ASSERT_FALSE(undecryptable);
  EXPECT_EQ(undecryptable.error().problem, MailProblem::Failed);
  EXPECT_EQ(undecryptable.error().reason, "Failed to send email: the SMTP settings cannot be read");
  EXPECT_NE(undecryptable.error().detail.find("smtp_password cannot be decrypted (wrong master-key or corrupt value)"),
            std::string::npos)
      << undecryptable.error().detail;
}

TEST_F(SendEmail, AnAttachmentArrivesWholeBesideTheUnchangedText) {
  start_sink();
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  const std::string body = "Beste,\n\nIn de bijlage — € 12,50.\n.\nGroet\n";
  struct Case {
    std::string file_name;
    std::string content_type;
    std::string expected_type;
  } cases[] = {
      {"accountant-bundle-default-2024.zip", "application/zip", "application/zip"},
      {"bündel \"x\"\\y\r\nBcc: z@example.nl.zip", "application/zip", "application/zip"},
      {std::string(300, 'n') + ".zip", "not a type", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    auto sent = send_email_with_attachment(pool(), key_, "Jan <jan@example.nl>", "Administratie 2024 — Acme\r\nBcc: x",
                                           body, c.file_name, c.content_type, bytes);
    ASSERT_TRUE(sent) << sent.error().detail;
    const auto mail = sink_.received().back();
    EXPECT_EQ(mail.envelope_to, "jan@example.nl") << "no header of the caller's text reaches the envelope";
    EXPECT_EQ(mail.subject, "Administratie 2024 — Acme\r\nBcc: x");
    EXPECT_EQ(mail.content_type, "multipart/mixed; charset=None");
    EXPECT_EQ(mail.body, body);
    ASSERT_EQ(mail.attachments.size(), 1u) << mail.raw;
    EXPECT_EQ(mail.attachments[0].file_name, c.file_name);
    EXPECT_EQ(mail.attachments[0].content_type, c.expected_type);
    EXPECT_EQ(mail.attachments[0].bytes, bytes);
  }
  EXPECT_EQ(sink_.received().size(), 3u);

  // The same refusals as a plain mail, before any connection.
  auto refused = send_email_with_attachment(pool(), key_, "a@example.nl, b@example.nl", "s", "b", "f.zip",
                                            "application/zip", bytes);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().detail.starts_with("Invalid to address: ")) << refused.error().detail;
  set("smtp_host", "");
  auto unconfigured =
      send_email_with_attachment(pool(), key_, "a@example.nl", "s", "b", "f.zip", "application/zip", "");
  ASSERT_FALSE(unconfigured);
  EXPECT_EQ(unconfigured.error().detail, "Email not configured (smtp_host is empty)");
  EXPECT_EQ(sink_.received().size(), 3u);
}

}  // namespace
}  // namespace mendavor::mail
