// The mailbox routes under /api/v1/mailbox: poll-now and the connection test against a real IMAP
// server (dovecot on loopback), and the filter routes with their body readers.
#include <gtest/gtest.h>

#include "api/api_fixture.h"
#include "mailbox/test_mails.h"
#include "support/imap_server.h"
#include "support/required_tools.h"

namespace mendavor::api::testing {
namespace {

using mendavor::mailbox::testing::kPdfPart;
using mendavor::mailbox::testing::kUnnamedPngPart;
using mendavor::mailbox::testing::test_mail;
using mendavor::testing::ImapServer;

class MailboxRoutesTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }
  http::Response post(std::string_view path, std::string body,
                      std::optional<std::pair<std::string, std::string>> who = {}) {
    return call_json("POST", std::string("/api/v1/mailbox") + std::string(path), {who.value_or(admin_)},
                     std::move(body));
  }
  // A setting saved through the settings route, as a user saves it (the password gets sealed).
  void save(std::string_view key, std::string_view value) {
    auto saved = call_json("POST", "/api/v1/settings", {admin_},
                           fmt::format(R"({{"company_id":"default","key":"{}","value":"{}"}})", key, value));
    ASSERT_EQ(saved.status, 200) << saved.body;
  }
  void configure(const ImapServer& imap, std::string_view password = ImapServer::kPassword) {
    save("mailbox_imap_host", "localhost");
    save("mailbox_imap_port", std::to_string(imap.port()));
    save("mailbox_imap_username", ImapServer::kUser);
    save("mailbox_imap_password", password);
  }
  std::string filters(std::string_view company = "default") {
    return call("GET", fmt::format("/api/v1/mailbox/filters?company_id={}", company), {admin_}).body;
  }

  std::pair<std::string, std::string> admin_;
};

TEST_F(MailboxRoutesTest, PollNowStoresTheMailsWithSupportedAttachmentsOnce) {
  if (!ImapServer::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "dovecot-imapd or openssl is not installed";
  ImapServer imap;
  imap.start(dir_ / "imap");
  configure(imap);
  ASSERT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'mailbox_imap_password' AND value LIKE 'enc:v1:%'"), 1);
  imap.deliver("1-pdf", test_mail("Factuur 2024-001", kPdfPart));
  imap.deliver("2-png", test_mail("Bonnetje", kUnnamedPngPart));
  imap.deliver("3-text", test_mail("Alleen tekst"));

  // A successful connection test reads and marks nothing.
  auto tested = post("/test-connection", "{}");
  EXPECT_EQ(tested.status, 200);
  EXPECT_EQ(tested.body, R"({"status":"ok"})");
  EXPECT_EQ(imap.unseen().size(), 3u);

  auto polled = post("/poll-now", "{}");
  EXPECT_EQ(polled.status, 200);
  EXPECT_EQ(polled.body, R"({"status":"ok","fetched":2,"saved":2,"skipped":0})");
  auto again = post("/poll-now", R"({"company_id":null})");
  EXPECT_EQ(again.body, R"({"status":"ok","fetched":0,"saved":0,"skipped":0})");
  EXPECT_EQ(imap.unseen(), std::vector<std::string>{"3-text"});

  auto rows = pool().fetch_all(
      "SELECT m.imap_uid, m.folder, m.sender, m.subject, m.received_at, m.attachment_count, m.status, a.filename, "
      "a.content_type, a.bytes FROM mailbox_messages m JOIN mailbox_attachments a ON a.message_id = m.id "
      "WHERE m.company_id = 'default' ORDER BY m.imap_uid");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  const storage::Row& pdf = (*rows)[0];
  EXPECT_EQ(pdf.lenient_text("folder"), "INBOX");
  EXPECT_EQ(pdf.lenient_text("sender"), "facturen@leverancier.nl");
  EXPECT_EQ(pdf.lenient_text("subject"), "Factuur 2024-001");
  EXPECT_EQ(pdf.lenient_text("received_at"), "2024-03-05T14:22:10+01:00");
  EXPECT_EQ(pdf.lenient_int64("attachment_count"), 1);
  EXPECT_EQ(pdf.lenient_text("status"), "pending");
  EXPECT_EQ(pdf.lenient_text("filename"), "factuur.pdf");
  EXPECT_EQ(pdf.lenient_text("content_type"), "application/pdf");
  EXPECT_EQ(std::get<storage::Blob>(*pdf.find("bytes")).bytes,
            (std::vector<std::uint8_t>{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'}));
  const storage::Row& png = (*rows)[1];
  EXPECT_EQ(png.lenient_text("filename"), "attachment");
  EXPECT_EQ(png.lenient_text("content_type"), "image/png");
}

TEST_F(MailboxRoutesTest, AWhitelistTakesOnlyWhatAFilterAccepts) {
  if (!ImapServer::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "dovecot-imapd or openssl is not installed";
  ImapServer imap;
  imap.start(dir_ / "imap");
  configure(imap);
  save("mailbox_filter_mode", "whitelist");
  ASSERT_EQ(post("/filters", R"({"name":"rekeningen","subject_pattern":"rekening"})").status, 200);
  imap.deliver("1", test_mail("Uw Rekening 5"));
  imap.deliver("2", test_mail("Other", kPdfPart));

  auto polled = post("/poll-now", "{}");
  EXPECT_EQ(polled.body, R"({"status":"ok","fetched":1,"saved":1,"skipped":0})");
  auto subjects = pool().fetch_all("SELECT subject FROM mailbox_messages");
  ASSERT_TRUE(subjects);
  ASSERT_EQ(subjects->size(), 1u);
  EXPECT_EQ((*subjects)[0].lenient_text("subject"), "Uw Rekening 5");
  EXPECT_EQ(imap.unseen(), std::vector<std::string>{"2"});
}

TEST_F(MailboxRoutesTest, ConnectionFailuresAndMissingSettings) {
  // Empty host: nothing to poll, nothing to test.
  auto skipped = post("/poll-now", "{}");
  EXPECT_EQ(skipped.status, 200);
  EXPECT_EQ(skipped.body, R"({"status":"skipped","reason":"mailbox_not_configured"})");
  auto untested = post("/test-connection", "{}");
  EXPECT_EQ(untested.status, 400);
  EXPECT_EQ(untested.body,
            R"({"error":"error.mailbox.not_configured","error_key":"error.mailbox.not_configured","error_params":{}})");

  if (!ImapServer::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "dovecot-imapd or openssl is not installed";
  ImapServer imap;
  imap.start(dir_ / "imap");
  configure(imap, "verkeerd");
  imap.deliver("1", test_mail("Bon", kPdfPart));
  auto refused = post("/test-connection", "{}");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(error_key(refused), "error.mailbox.connection_failed");
  std::string reason = body_json(refused).find("error_params")->find("reason")->as_string();
  EXPECT_EQ(reason, "IMAP login failed");  // the server's own words are the log's
  EXPECT_EQ(refused.body.find("verkeerd"), std::string::npos);

  // Poll-now answers a mail server that refuses as a failed peer, in the same words.
  auto failed = post("/poll-now", "{}");
  EXPECT_EQ(failed.status, 502);
  EXPECT_EQ(failed.body, R"({"error":"IMAP login failed","error_key":"error.mailbox.connection_failed",)"
                         R"("error_params":{"reason":"IMAP login failed"}})");
  EXPECT_EQ(imap.unseen(), std::vector<std::string>{"1"});

  save("mailbox_imap_password", ImapServer::kPassword);
  save("mailbox_imap_folder", "Bonnen");
  auto no_folder = post("/test-connection", "{}");
  EXPECT_EQ(no_folder.status, 400);
  reason = body_json(no_folder).find("error_params")->find("reason")->as_string();
  EXPECT_EQ(reason, "IMAP folder select failed");
}

TEST_F(MailboxRoutesTest, TheRoutesActOnTheBodysCompanyOnlyWhenTheCallerReachesIt) {
  auto keeper = session_header(add_session(add_user("keeper", {{"acme", "Boekhouder"}}, {"acme"})));
  for (std::string_view path : {"/poll-now", "/test-connection"}) {
    auto refused =
        call_json("POST", fmt::format("/api/v1/mailbox{}?company_id=acme", path), {keeper}, R"({"company_id":"beta"})");
    EXPECT_EQ(refused.status, 403) << path;
    EXPECT_EQ(error_key(refused), "error.access_denied") << path;
  }
  auto own = call_json("POST", "/api/v1/mailbox/poll-now?company_id=acme", {keeper}, R"({"company_id":"acme"})");
  EXPECT_EQ(own.status, 200) << own.body;

  // A company without settings of its own is polled with company default's.
  save("mailbox_imap_host", "localhost");
  save("mailbox_imap_username", "u");
  save("mailbox_imap_password", "p");
  save("mailbox_imap_port", "1");
  auto inherited =
      call_json("POST", "/api/v1/mailbox/test-connection?company_id=acme", {keeper}, R"({"company_id":"acme"})");
  EXPECT_EQ(inherited.status, 400);
  EXPECT_EQ(body_json(inherited).find("error_params")->find("reason")->as_string(), "IMAP connection failed");
}

TEST_F(MailboxRoutesTest, FiltersAreCreatedListedUpdatedAndDeleted) {
  auto created = post("/filters", R"({"name":"n","sender_pattern":""})");
  EXPECT_EQ(created.status, 200);
  auto id = body_json(created).find("id")->as_i64().value_or(-1);
  EXPECT_EQ(created.body, fmt::format(R"({{"id":{}}})", id));
  EXPECT_EQ(filters(), fmt::format(R"({{"items":[{{"id":{},"name":"n","enabled":true,"sender_pattern":null,)"
                                   R"("subject_pattern":null,"require_attachment":"any","sort_order":0}}]}})",
                                   id));

  // Array forms, negative order, patterns of blanks kept, names not unique.
  EXPECT_EQ(post("/filters", R"([null,"n",false,"  ","bon"])").status, 200);
  EXPECT_EQ(post("/filters", R"({"name":"","sort_order":-1,"require_attachment":"yes","unknown":[1]})").status, 200);
  auto listed = body_json(call("GET", "/api/v1/mailbox/filters", {admin_}));
  const auto& items = listed.find("items")->as_array();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].find("name")->as_string(), "");
  EXPECT_EQ(items[0].find("require_attachment")->as_string(), "yes");
  EXPECT_EQ(items[2].find("sender_pattern")->as_string(), "  ");
  EXPECT_FALSE(items[2].find("enabled")->as_bool());
  std::int64_t disabled = items[2].find("id")->as_i64().value_or(-1);

  // An update replaces every field: a left-out `enabled` enables again.
  auto updated = call_json("PUT", fmt::format("/api/v1/mailbox/filters/{}", disabled), {admin_}, R"({"name":"m"})");
  EXPECT_EQ(updated.body, R"({"status":"ok"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_filters WHERE name = 'm' AND enabled = 1 AND sender_pattern IS NULL "
                  "AND subject_pattern IS NULL"),
            1);
  ASSERT_TRUE(pool().execute("UPDATE mailbox_filters SET enabled = 2 WHERE name = 'm'"));
  EXPECT_NE(filters().find(R"("name":"m","enabled":true)"), std::string::npos);

  // Another company's filter is neither changed nor deleted: to this company it does not exist.
  auto acme = post("/filters", R"({"company_id":"acme","name":"acme"})");
  std::int64_t acme_id = body_json(acme).find("id")->as_i64().value_or(-1);
  EXPECT_EQ(call_json("PUT", fmt::format("/api/v1/mailbox/filters/{}", acme_id), {admin_}, R"({"name":"x"})").status,
            404);
  EXPECT_EQ(call("DELETE", fmt::format("/api/v1/mailbox/filters/{}", acme_id), {admin_}).status, 404);
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_filters WHERE company_id = 'acme' AND name = 'acme'"), 1);
  EXPECT_EQ(filters().find("acme"), std::string::npos);
  EXPECT_NE(filters("acme").find(R"("name":"acme")"), std::string::npos);

  EXPECT_EQ(call("DELETE", fmt::format("/api/v1/mailbox/filters/{}?company_id=acme", acme_id), {admin_}).status, 200);
  EXPECT_EQ(error_key(call("DELETE", "/api/v1/mailbox/filters/999999", {admin_})), "error.not_found");
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_filters WHERE company_id = 'acme'"), 0);
}

TEST_F(MailboxRoutesTest, BodiesThatDoNotReadAreRefusedAndWriteNothing) {
  struct Case {
    std::string_view path;
    std::string_view body;
    int status;
    std::string_view error;  // the error key, or the start of the plain-text refusal
  };
  const Case cases[] = {
      {"/filters", R"({"name":"n","require_attachment":"Yes"})", 400, "error.invalid_attachment_req"},
      {"/filters", R"({"name":"n","require_attachment":""})", 400, "error.invalid_attachment_req"},
      {"/filters", R"([null,"n",true,null])", 422,
       "Failed to deserialize the JSON body into the target type: invalid length 4, expected struct FilterBody with 7 "
       "elements"},
      {"/filters", R"([null,"n",true,null,null,"any",0,1])", 400,
       "Failed to parse the request body as JSON: trailing characters"},
      {"/filters", R"({"sender_pattern":"x"})", 422,
       "Failed to deserialize the JSON body into the target type: missing field `name`"},
      {"/filters", R"({"name":"a","name":"b"})", 422,
       "Failed to deserialize the JSON body into the target type: duplicate field `name`"},
      {"/filters", R"({"name":"n","sort_order":2.5})", 422, ""},
      {"/filters", R"({"name":"n","sort_order":"3"})", 422, ""},
      {"/filters", R"({"name":"n","enabled":null})", 422, ""},
      {"/filters", R"("n")", 422,
       "Failed to deserialize the JSON body into the target type: invalid type: string \"n\", expected struct "
       "FilterBody"},
      {"/poll-now", "[]", 422,
       "Failed to deserialize the JSON body into the target type: invalid length 0, expected struct PollNowBody with 1 "
       "element"},
      {"/poll-now", R"(["default","x"])", 400, "Failed to parse the request body as JSON: trailing characters"},
      {"/test-connection", "7", 422, ""},
      {"/poll-now", R"({"company_id":"a","company_id":"b"})", 422, ""},
  };
  for (const Case& c : cases) {
    auto refused = post(c.path, std::string(c.body));
    EXPECT_EQ(refused.status, c.status) << c.body << " " << refused.body;
    if (c.error.starts_with("error.")) {
      EXPECT_EQ(error_key(refused), c.error) << c.body;
    } else {
      EXPECT_TRUE(refused.body.starts_with(c.error)) << c.body << " " << refused.body;
    }
  }
  EXPECT_EQ(call_json("PUT", "/api/v1/mailbox/filters/x", {admin_}, R"({"name":"n"})").status, 400);
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_filters"), 0);
  // Array forms that do read: five values, and one company id.
  EXPECT_EQ(post("/filters", R"(["default","n",true,null,null])").status, 200);
  EXPECT_EQ(post("/poll-now", R"([null])").body, R"({"status":"skipped","reason":"mailbox_not_configured"})");
}

}  // namespace
}  // namespace mendavor::api::testing
