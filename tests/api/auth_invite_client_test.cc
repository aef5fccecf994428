// The inviting side of client invitations: POST /invite-client, its row, its mail (to a local SMTP
// sink, python3-aiosmtpd, on loopback) and the road to the invitee's acceptance.
#include "auth_fixture.h"
#include "crypto/digest.h"
#include "mail/smtp_sink.h"
#include "support/log_capture.h"
#include "support/required_tools.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::SmtpSink;

class AuthInviteClientTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    admin_id_ = add_user("admin", {{"default", "Admin"}});
    admin_ = session_header(add_session(admin_id_));
  }
  http::Response invite(std::string body, std::optional<std::pair<std::string, std::string>> who = {}) {
    return call_json("POST", "/api/v1/auth/invite-client", {who.value_or(admin_)}, std::move(body));
  }
  std::string group_id(std::string_view company, std::string_view name) {
    return text("SELECT id FROM groups WHERE company_id = ?1 AND name = ?2", {company, name});
  }
  void set_setting(std::string_view company, std::string_view key, std::string_view value) {
    ASSERT_TRUE(pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES (?1, ?2, ?3)",
                               {company, key, value}));
  }
  static std::string field(const http::Response& response, std::string_view name) {
    const json::Value body = body_json(response);
    const json::Value* value = body.is_object() ? body.find(name) : nullptr;
    return value && value->is_string() ? value->as_string() : "<none>";
  }

  std::string admin_id_;
  std::pair<std::string, std::string> admin_;
};

TEST_F(AuthInviteClientTest, AnInvitationWithoutAMailServerIsStoredOpenAndCanBeAccepted) {
  mendavor::testing::LogCapture log;
  auto invited = invite(R"({"company_id":"default","email":"  Foo@Bar.NL ","display_name":" Jan "})");
  ASSERT_EQ(invited.status, 200) << invited.body;
  const std::string token = field(invited, "token");
  ASSERT_EQ(token.size(), 36u);
  EXPECT_EQ(invited.body, R"({"status":"invited","token":")" + token +
                              R"(","expires_at":"2026-01-08T00:00:00+00:00","accept_url":"/klant-accept.html?token=)" +
                              token + R"(","mail_status":"failed"})");
  EXPECT_EQ(text("SELECT token || '|' || company_id || '|' || email || '|' || display_name || '|' || group_ids_json || "
                 "'|' || invited_by || '|' || expires_at || '|' || COALESCE(used_at, 'open') FROM user_invites"),
            crypto::sha256_hex(token) + "|default|foo@bar.nl|Jan|[\"" + group_id("default", "Klant") + "\"]|" +
                admin_id_ + "|2026-01-08T00:00:00+00:00|open");
  EXPECT_TRUE(log.contains(log::Level::warn, "invite-mail mislukt: Email not configured (smtp_host is empty)"));
  EXPECT_EQ(text("SELECT company_id || ' ' || action || ' ' || entity_type || ' ' || entity_id || ' ' || details "
                 "FROM audit_log"),
            "default client_invite user foo@bar.nl mail=failed expires=2026-01-08T00:00:00+00:00");

  auto info = get("/invite-info?token=" + token);
  EXPECT_EQ(info.status, 200);
  EXPECT_EQ(info.body, R"({"email":"foo@bar.nl","display_name":"Jan","company_name":"Default",)"
                       R"("expires_at":"2026-01-08T00:00:00+00:00"})");
  auto accepted = post("/accept-invite", R"({"token":")" + token + R"(","password":"klant-geheim"})");
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  EXPECT_EQ(text("SELECT g.name FROM user_groups ug JOIN groups g ON g.company_id = ug.company_id AND g.id = "
                 "ug.group_id JOIN users u ON u.id = ug.user_id WHERE u.username = 'foo@bar.nl'"),
            "Klant");
}

TEST_F(AuthInviteClientTest, TheMailCarriesTheLinkUnderThePublicAddressAndTheCompanyName) {
  if (!SmtpSink::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
  SmtpSink sink;
  sink.start(dir_ / "sink");
  set_setting("default", "smtp_host", "127.0.0.1");
  set_setting("default", "smtp_port", std::to_string(sink.port()));
  set_setting("default", "smtp_tls", "none");
  set_setting("default", "public_base_url", "https://boeken.example.nl//");

  // No company_name anywhere: the company id stands in.
  auto invited = invite(R"({"company_id":"acme","email":"Klaas@Example.org","display_name":"Klaas"})");
  ASSERT_EQ(invited.status, 200) << invited.body;
  const std::string link = "https://boeken.example.nl/klant-accept.html?token=" + field(invited, "token");
  EXPECT_EQ(field(invited, "accept_url"), link);
  EXPECT_EQ(field(invited, "mail_status"), "sent");
  auto mails = sink.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].envelope_to, "klaas@example.org");
  EXPECT_EQ(mails[0].subject, "acme \u2014 uitnodiging Mendavor klant-portal");
  EXPECT_EQ(mails[0].body,
            "Beste Klaas,\n\nacme heeft een klant-portal voor je klaargezet in Mendavor.\nVia deze omgeving kun je:\n"
            "- Bonnen en facturen uploaden zodat je accountant ze direct verwerkt\n"
            "- Je administratie meekijken (read-only)\n"
            "- Boekingen markeren als 'privé' zodat ze niet zakelijk worden verwerkt\n\n"
            "Klik onderstaande link om een wachtwoord te kiezen en in te loggen:\n\n" +
                link +
                "\n\nDe link is 7 dagen geldig. Zie 'm je niet? Check je spam-map.\n\n"
                "Vragen? Stuur ze rechtstreeks naar acme.\n");
  EXPECT_EQ(text("SELECT details FROM audit_log WHERE action = 'client_invite'"),
            "mail=sent expires=2026-01-08T00:00:00+00:00");

  // The company's own name, else that of company default.
  set_setting("default", "company_name", "Kantoor");
  ASSERT_EQ(invite(R"({"company_id":"acme","email":"a@example.org","display_name":"A"})").status, 200);
  set_setting("acme", "company_name", "Acme BV");
  ASSERT_EQ(invite(R"({"company_id":"acme","email":"b@example.org","display_name":"B"})").status, 200);
  mails = sink.received();
  ASSERT_EQ(mails.size(), 3u);
  EXPECT_EQ(mails[1].subject, "Kantoor \u2014 uitnodiging Mendavor klant-portal");
  EXPECT_EQ(mails[2].subject, "Acme BV \u2014 uitnodiging Mendavor klant-portal");
}

TEST_F(AuthInviteClientTest, NamedGroupsMustBeGroupsOfTheInvitedCompany) {
  const std::string klant = group_id("acme", "Klant");
  const std::string readonly = group_id("acme", "Readonly");
  const std::string boekhouder = group_id("acme", "Boekhouder");
  const std::string foreign_admin = group_id("default", "Admin");
  struct Case {
    std::string group_ids;  // the JSON after "group_ids": ("" leaves the key out)
    std::string stored;     // group_ids_json of the row, or the refusal's error text
    bool refused = false;
  };
  const Case cases[] = {
      {"", "[\"" + klant + "\"]"},
      {"null", "[\"" + klant + "\"]"},
      {"[]", "[\"" + klant + "\"]"},
      {"[\"" + readonly + "\",\"" + boekhouder + "\",\"" + readonly + "\"]",
       "[\"" + readonly + "\",\"" + boekhouder + "\",\"" + readonly + "\"]"},
      {"[\"" + readonly + "\",\"" + foreign_admin + "\"]", "error.invite.invalid_group|group=" + foreign_admin, true},
      {"[\"grp-none\"]", "error.invite.invalid_group|group=grp-none", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group_ids);
    ASSERT_TRUE(pool().execute("DELETE FROM user_invites"));
    std::string body = R"({"company_id":"acme","email":"k@example.org","display_name":"K")";
    if (!c.group_ids.empty()) body += R"(,"group_ids":)" + c.group_ids;
    auto answer = invite(body + "}");
    if (c.refused) {
      EXPECT_EQ(answer.status, 400);
      EXPECT_EQ(field(answer, "error"), c.stored);
      EXPECT_EQ(count("SELECT COUNT(*) FROM user_invites"), 0);
      continue;
    }
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(text("SELECT group_ids_json FROM user_invites"), c.stored);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 4);
}

TEST_F(AuthInviteClientTest, RefusalsWriteNothing) {
  auto keeper = session_header(add_session(add_user("keeper", {{"default", "Boekhouder"}})));
  auto key = bearer(add_api_key(admin_id_, "default"));
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('bare', 'Bare')"));  // no groups
  const std::string good = R"({"company_id":"acme","email":"k@example.org","display_name":"K"})";
  struct Case {
    std::string what;
    std::string body;
    std::pair<std::string, std::string> who;
    int status;
    std::string error;  // "" for a reader's plain text
  };
  const Case cases[] = {
      {"no @", R"({"company_id":"acme","email":"klaas.example.org","display_name":"K"})", admin_, 400,
       "error.invite.invalid_email"},
      {"no @ and no name", R"({"company_id":"acme","email":"  ","display_name":""})", admin_, 400,
       "error.invite.invalid_email"},
      {"a blank name", R"({"company_id":"acme","email":"k@example.org","display_name":" \u2003 "})", admin_, 400,
       "error.invite.no_name"},
      {"a company that does not exist", R"({"company_id":"nope","email":"k@example.org","display_name":"K"})", admin_,
       404, "Company 'nope' not found"},
      {"a company without Klant", R"({"company_id":"bare","email":"k@example.org","display_name":"K"})", admin_, 400,
       "error.invite.no_klant_group"},
      {"a company id is not trimmed", R"({"company_id":" acme","email":"k@example.org","display_name":"K"})", admin_,
       404, "Company ' acme' not found"},
      {"without admin.users", good, keeper, 403, "error.access_denied.admin_only"},
      {"an API key administers nothing", good, key, 401, "error.auth.invalid_session"},
      {"group_ids as text", R"({"company_id":"acme","email":"k@example.org","display_name":"K","group_ids":"x"})",
       admin_, 422, ""},
      {"a missing name, also for a caller without the key", R"({"company_id":"acme","email":"k@example.org"})", keeper,
       422, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto refused = invite(c.body, c.who);
    EXPECT_EQ(refused.status, c.status) << refused.body;
    if (!c.error.empty()) {
      EXPECT_EQ(field(refused, "error"), c.error);
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_invites"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);

  // "@" alone is an address; the array form is read in field order.
  EXPECT_EQ(invite(R"({"company_id":"acme","email":"@","display_name":"K"})").status, 200);
  EXPECT_EQ(invite(R"(["acme","k@example.org","K"])").status, 200);
  EXPECT_EQ(invite(R"(["acme","k@example.org","K",null])").status, 200);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT token) FROM user_invites WHERE company_id = 'acme'"), 3);
}

}  // namespace
}  // namespace mendavor::api::testing
