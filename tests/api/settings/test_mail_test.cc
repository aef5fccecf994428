// The test mail of POST /api/v1/settings/send-test-email, delivered to a local SMTP sink
// (python3-aiosmtpd) on loopback with the SMTP settings of company `default`.
#include <gtest/gtest.h>

#include "api/api_fixture.h"
#include "mail/smtp_sink.h"
#include "support/required_tools.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::SmtpSink;

class TestMailTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }
  http::Response send(std::string_view body, std::optional<std::pair<std::string, std::string>> who = {}) {
    return call_json("POST", "/api/v1/settings/send-test-email", {who.value_or(admin_)}, std::string(body));
  }
  void point_at(const SmtpSink& sink) {
    set("smtp_host", "127.0.0.1");
    set("smtp_port", std::to_string(sink.port()));
    set("smtp_tls", "none");
    set("smtp_from", "Mendavor <noreply@mendavor.test>");
  }
  std::pair<std::string, std::string> admin_;
};

TEST_F(TestMailTest, WithoutAnAddressOrAMailServerNothingIsSent) {
  for (std::string_view body : {R"({})", R"({"to":null})", R"({"to":""})"}) {
    auto refused = send(body);
    EXPECT_EQ(refused.status, 400) << body;
    EXPECT_EQ(refused.body,
              R"({"error":"Email address is required","error_key":"error.validation","error_params":{}})");
  }
  EXPECT_EQ(send(R"({"to":"a@example.nl","to":"b@example.nl"})").status, 422);

  // Only company default's SMTP settings count: acme's own host changes nothing.
  set("smtp_host", "");
  ASSERT_TRUE(
      pool().execute("INSERT INTO settings (company_id, key, value) VALUES ('acme', 'smtp_host', '127.0.0.1')"));
  auto unconfigured =
      call_json("POST", "/api/v1/settings/send-test-email?company_id=acme", {admin_}, R"({"to":"a@example.nl"})");
  EXPECT_EQ(unconfigured.status, 400);
  EXPECT_EQ(unconfigured.body,
            R"x({"error":"error.email_send_failed|reason=Email not configured (smtp_host is empty)",)x"
            R"x("error_key":"error.email_send_failed",)x"
            R"x("error_params":{"reason":"Email not configured (smtp_host is empty)"}})x");
}

TEST_F(TestMailTest, OnlyInstallationAdministratorsSendTestMails) {
  auto keeper = session_header(add_session(add_user("keeper", {{"default", "Boekhouder"}})));
  auto refused = send(R"({"to":"a@example.nl"})", keeper);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(error_key(refused), "error.access_denied");
}

TEST_F(TestMailTest, TheFixedMessageReachesTheSink) {
  if (!SmtpSink::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
  SmtpSink sink;
  sink.start(dir_ / "sink");
  point_at(sink);
  auto sent = send(R"({"to":"boekhouder@example.nl"})");
  EXPECT_EQ(sent.status, 200);
  EXPECT_EQ(sent.body, R"({"status":"ok","message":"Test email sent successfully"})");
  auto mails = sink.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].envelope_to, "boekhouder@example.nl");
  EXPECT_EQ(mails[0].subject, "Mendavor - Test Email");
  EXPECT_EQ(mails[0].body,
            "Dit is een test email van uw Mendavor applicatie.\n\nAls u dit bericht ontvangt, is de SMTP configuratie "
            "correct.\n");
  EXPECT_EQ(mails[0].content_type, "text/plain; charset=utf-8");

  // A refused recipient is the mail layer's text, with no further parameters.
  auto refused = send(R"({"to":"a@example.nl, b@example.nl"})");
  EXPECT_EQ(refused.status, 400);
  auto body = body_json(refused);
  EXPECT_EQ(body.find("error_key")->as_string(), "error.email_send_failed");
  ASSERT_EQ(body.find("error_params")->as_object().size(), 1u);
  EXPECT_TRUE(body.find("error_params")->find("reason")->as_string().starts_with("Invalid to address: "));
  EXPECT_EQ(sink.received().size(), 1u);
}

}  // namespace
}  // namespace mendavor::api::testing
