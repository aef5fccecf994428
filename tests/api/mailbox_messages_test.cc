// The received messages under /api/v1/mailbox: the list, the dismissal, the attachment download
// and the processing through a stub OCR service on loopback.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"
#include "support/log_capture.h"
#include "support/stub_http_server.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::LogCapture;
using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;
using mendavor::testing::StubRequest;

struct Attachment {
  std::string filename;
  std::string content_type;
  std::string bytes;
};

class MailboxMessagesTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }

  // A stored message with its attachments; its id.
  std::int64_t add_message(std::string_view received_at, std::string_view status = "pending",
                           std::vector<Attachment> attachments = {}, std::string_view company = "default",
                           std::optional<std::string> error_message = std::nullopt) {
    auto row = pool().fetch_one(
        "INSERT INTO mailbox_messages (company_id, imap_uid, folder, sender, subject, received_at, attachment_count, "
        "status, error_message) VALUES (?1, ?2, 'INBOX', 'a@b.nl', 'Bon', ?3, ?4, ?5, ?6) RETURNING id",
        {company, ++uid_, received_at, static_cast<std::int64_t>(attachments.size()), status, error_message});
    EXPECT_TRUE(row) << row.error().message();
    const std::int64_t id = row ? row->lenient_int64("id").value_or(0) : 0;
    for (const Attachment& attachment : attachments) add_attachment(id, attachment);
    return id;
  }
  std::int64_t add_attachment(std::int64_t message_id, const Attachment& attachment) {
    auto row = pool().fetch_one(
        "INSERT INTO mailbox_attachments (message_id, filename, content_type, bytes) VALUES (?1, ?2, ?3, ?4) "
        "RETURNING id",
        {message_id, attachment.filename, attachment.content_type,
         storage::Blob{std::vector<std::uint8_t>(attachment.bytes.begin(), attachment.bytes.end())}});
    EXPECT_TRUE(row) << row.error().message();
    return row ? row->lenient_int64("id").value_or(0) : 0;
  }
  std::string status_of(std::int64_t id) {
    auto row = pool().fetch_one("SELECT status FROM mailbox_messages WHERE id = ?1", {id});
    return row ? row->lenient_text("status").value_or("") : "";
  }
  std::optional<std::string> error_message_of(std::int64_t id) {
    auto row = pool().fetch_one("SELECT error_message FROM mailbox_messages WHERE id = ?1", {id});
    return row ? row->lenient_text("error_message") : std::nullopt;
  }
  http::Response get(std::string_view target, std::optional<std::pair<std::string, std::string>> who = {}) {
    return call("GET", target, {who.value_or(admin_)});
  }
  http::Response post(std::string_view target, std::optional<std::pair<std::string, std::string>> who = {}) {
    return call("POST", target, {who.value_or(admin_)});
  }
  // The ids of a list answer's items, in order, joined with blanks: "3 1".
  static std::string ids_of(const http::Response& listed) {
    std::string ids;
    const json::Value body = body_json(listed);
    const json::Value* items = body.find("items");
    if (!items || !items->is_array()) return "no items: " + listed.body;
    for (const json::Value& item : items->as_array()) {
      ids += (ids.empty() ? "" : " ") + std::to_string(item.find("id")->as_i64().value_or(-1));
    }
    return ids;
  }
  void set(std::string_view company, std::string_view key, std::string_view value) {
    ASSERT_TRUE(pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES (?1, ?2, ?3)",
                               {company, key, value}));
  }

  std::pair<std::string, std::string> admin_;
  std::int64_t uid_ = 0;
};

// ---- the list

TEST_F(MailboxMessagesTest, TheListShowsOneStatusOrAllOfTheQueryCompanyNewestFirst) {
  const auto pending_old = add_message("2024-03-01T10:00:00+01:00");
  const auto pending_new = add_message("2024-03-05 09:00:00");
  const auto failed = add_message("2024-03-04", "error", {}, "default", "pirvo batch call failed: down");
  const auto dismissed = add_message("2024-03-03", "dismissed");
  const auto acme = add_message("2024-03-09", "pending", {}, "acme");

  struct Case {
    std::string_view query;
    std::string ids;
    std::string_view status_filter;
  };
  const Case cases[] = {
      {"", fmt::format("{} {}", pending_new, pending_old), "pending"},
      {"?status=all", fmt::format("{} {} {} {}", pending_new, failed, dismissed, pending_old), "all"},
      {"?status=dismissed&other=1", std::to_string(dismissed), "dismissed"},
      {"?status=error&company_id=default", std::to_string(failed), "error"},
  };
  for (const Case& c : cases) {
    auto listed = get(fmt::format("/api/v1/mailbox/messages{}", c.query));
    ASSERT_EQ(listed.status, 200) << c.query << ": " << listed.body;
    EXPECT_EQ(ids_of(listed), c.ids) << c.query;
    EXPECT_EQ(body_json(listed).find("status_filter")->as_string(), c.status_filter) << c.query;
  }

  // A status no message can have is refused rather than answered with an empty list.
  for (std::string_view bad : {"?status=ALL", "?status="}) {
    EXPECT_EQ(error_key(get(fmt::format("/api/v1/mailbox/messages{}", bad))), "error.query_value") << bad;
  }

  // The record of one message, with and without an error text; no company in it.
  auto errors = get("/api/v1/mailbox/messages?status=error");
  const auto created = pool().fetch_one("SELECT created_at FROM mailbox_messages WHERE id = ?1", {failed});
  ASSERT_TRUE(created);
  EXPECT_EQ(errors.body,
            fmt::format(R"({{"items":[{{"id":{},"imap_uid":3,"folder":"INBOX","sender":"a@b.nl","subject":"Bon",)"
                        R"("received_at":"2024-03-04","attachment_count":0,"status":"error",)"
                        R"("error_message":"pirvo batch call failed: down","created_at":"{}"}}],)"
                        R"("status_filter":"error"}})",
                        failed, *created->lenient_text("created_at")));
  EXPECT_NE(get("/api/v1/mailbox/messages?status=dismissed").body.find(R"("error_message":null)"), std::string::npos);

  // The other company's own list; a key given twice is the query reader's plain refusal.
  EXPECT_EQ(ids_of(get("/api/v1/mailbox/messages?company_id=acme")), std::to_string(acme));
  auto twice = get("/api/v1/mailbox/messages?status=all&status=pending");
  EXPECT_EQ(twice.status, 400);
  EXPECT_EQ(twice.body, "Failed to deserialize query string: duplicate field `status`");
}

TEST_F(MailboxMessagesTest, TheListStopsAtTheTwoHundredNewest) {
  auto db = pool().begin();
  ASSERT_TRUE(db);
  for (int i = 1; i <= 250; ++i) {
    ASSERT_TRUE(
        db->execute("INSERT INTO mailbox_messages (company_id, imap_uid, received_at) VALUES ('default', ?1, ?2)",
                    {i, fmt::format("2024-01-01 00:{:02}:{:02}", i / 60, i % 60)}));
  }
  ASSERT_TRUE(db->commit());
  auto listed = body_json(get("/api/v1/mailbox/messages"));
  const auto& items = listed.find("items")->as_array();
  ASSERT_EQ(items.size(), 200u);
  EXPECT_EQ(items.front().find("imap_uid")->as_i64(), 250);
  EXPECT_EQ(items.back().find("imap_uid")->as_i64(), 51);
}

// ---- the dismissal

TEST_F(MailboxMessagesTest, ADismissalSetsAnyStatusAsideAndKeepsTheRest) {
  const auto processed = add_message("2024-03-01", "processed", {{"a.pdf", "application/pdf", "%PDF"}});
  const auto failed = add_message("2024-03-02", "error", {}, "default", "oud");

  auto first = post(fmt::format("/api/v1/mailbox/messages/{}/dismiss", processed));
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, fmt::format(R"({{"status":"dismissed","id":{}}})", processed));
  EXPECT_EQ(post(fmt::format("/api/v1/mailbox/messages/{}/dismiss", processed)).body, first.body);
  EXPECT_EQ(status_of(processed), "dismissed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_attachments"), 1);
  ASSERT_EQ(post(fmt::format("/api/v1/mailbox/messages/{}/dismiss", failed)).status, 200);
  EXPECT_EQ(error_message_of(failed), "oud");
  EXPECT_EQ(ids_of(get("/api/v1/mailbox/messages")), "");
  EXPECT_EQ(ids_of(get("/api/v1/mailbox/messages?status=dismissed")), fmt::format("{} {}", failed, processed));

  auto unknown = post("/api/v1/mailbox/messages/999/dismiss");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, R"({"error":"MailboxMessage '999' not found","error_key":"error.not_found",)"
                          R"("error_params":{"entity":"MailboxMessage","id":"999"}})");
  for (std::string_view id : {"abc", "1.5", "99999999999999999999"}) {
    auto refused = post(fmt::format("/api/v1/mailbox/messages/{}/dismiss", id));
    EXPECT_EQ(refused.status, 400) << id;
    EXPECT_TRUE(refused.body.starts_with("Invalid URL: ")) << id << ": " << refused.body;
  }
  auto wrong_method = call("GET", fmt::format("/api/v1/mailbox/messages/{}/dismiss", processed), {admin_});
  EXPECT_EQ(wrong_method.status, 405);
}

// The company of a message, not the query's, decides who may touch it.
TEST_F(MailboxMessagesTest, MessagesOfAnotherCompanyAreNeitherChangedNorServed) {
  const auto beta_message = add_message("2024-03-01", "pending", {}, "beta");
  const auto beta_file = add_attachment(beta_message, {"bon.jpg", "image/jpeg", "jpg"});
  const auto keeper = session_header(add_session(add_user("keeper", {{"acme", "Boekhouder"}}, {"acme"})));
  const std::string targets[] = {fmt::format("POST /api/v1/mailbox/messages/{}/dismiss?company_id=acme", beta_message),
                                 fmt::format("POST /api/v1/mailbox/messages/{}/process?company_id=acme", beta_message),
                                 fmt::format("GET /api/v1/mailbox/attachments/{}?company_id=acme", beta_file)};
  for (const std::string& target : targets) {
    const auto space = target.find(' ');
    auto refused = call(target.substr(0, space), target.substr(space + 1), {keeper});
    EXPECT_EQ(refused.status, 403) << target;
    EXPECT_EQ(body_json(refused).find("error")->as_string(), "error.access_denied.company") << target;
  }
  EXPECT_EQ(status_of(beta_message), "pending");
  // A reader of the company may download, but not change.
  const auto reader = session_header(add_session(add_user("reader", {{"beta", "Readonly"}}, {"beta"})));
  EXPECT_EQ(call("GET", fmt::format("/api/v1/mailbox/attachments/{}?company_id=beta", beta_file), {reader}).body,
            "jpg");
  auto unkeyed =
      call("POST", fmt::format("/api/v1/mailbox/messages/{}/dismiss?company_id=beta", beta_message), {reader});
  EXPECT_EQ(unkeyed.status, 403);  // a read-only user is refused every write at the gate
  EXPECT_EQ(status_of(beta_message), "pending");
}

// ---- the download

TEST_F(MailboxMessagesTest, TheDownloadKeepsOnlyHarmlessTypesAndCleansTheName) {
  const auto message = add_message("2024-03-01", "dismissed");
  struct Case {
    std::string filename;
    std::string content_type;
    std::string_view sent_type;
    std::string_view disposition;
  };
  const Case cases[] = {
      {"a\"b.pdf", "application/pdf", "application/pdf", R"(attachment; filename="ab.pdf")"},
      {"bon.JPG", "image/jpeg", "image/jpeg", R"(attachment; filename="bon.JPG")"},
      {"scan.png", "IMAGE/PNG", "IMAGE/PNG", R"(attachment; filename="scan.png")"},
      {"ré\"çu\".webp", "image/webp; q=1", "image/webp; q=1", R"(attachment; filename="réçu.webp")"},
      {"x.svg", "image/svg+xml", "application/octet-stream", R"(attachment; filename="x.svg")"},
      {"x.svg", "Image/SVG+XML; charset=utf-8", "application/octet-stream", R"(attachment; filename="x.svg")"},
      {"page.html", "text/html", "application/octet-stream", R"(attachment; filename="page.html")"},
      {"a.pdf", "application/pdf; x=\x01", "application/octet-stream", R"(attachment; filename="a.pdf")"},
      {"line\r\nSet-Cookie: a=b\t.pdf", "application/octet-stream", "application/octet-stream",
       R"(attachment; filename="lineSet-Cookie: a=b.pdf")"},
      {"leeg", "image/", "application/octet-stream", R"(attachment; filename="leeg")"},
  };
  for (const Case& c : cases) {
    const auto id = add_attachment(message, {c.filename, c.content_type, "bytes"});
    auto sent = get(fmt::format("/api/v1/mailbox/attachments/{}", id));
    ASSERT_EQ(sent.status, 200) << c.filename;
    EXPECT_EQ(sent.headers.get("content-type"), c.sent_type) << c.content_type;
    EXPECT_EQ(sent.headers.get("content-disposition"), c.disposition) << c.filename;
    EXPECT_EQ(sent.headers.get("content-security-policy"), "sandbox");
    EXPECT_EQ(sent.headers.get("x-content-type-options"), "nosniff");
    EXPECT_EQ(sent.body, "bytes");
  }
  // The column default.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO mailbox_attachments (id, message_id, filename, bytes) VALUES (77, ?1, 'f', X'00FF')", {message}));
  auto defaulted = get("/api/v1/mailbox/attachments/77");
  EXPECT_EQ(defaulted.headers.get("content-type"), "application/octet-stream");
  EXPECT_EQ(defaulted.body, std::string("\0\xFF", 2));

  auto unknown = get("/api/v1/mailbox/attachments/999");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(body_json(unknown).find("error")->as_string(), "MailboxAttachment '999' not found");
  EXPECT_EQ(get("/api/v1/mailbox/attachments/x").status, 400);
}

// ---- the processing

// A batch answer of the OCR service for the images it was sent: the first read, the second not.
StubReply batch_answer(const StubRequest&) {
  return {.body =
              R"({"items":[)"
              R"({"filename":"bon.jpg","text":"Bakker\nTotaal 12,50","parsed":{"total":"12.50","date":null},)"
              R"("error_key":null,"error":null},)"
              R"({"filename":"f.pdf","text":null,"parsed":null,"error_key":"pirvo.decode","error":"not an image"}],)"
              R"("total":2,"succeeded":1,"failed":1})"};
}

TEST_F(MailboxMessagesTest, ProcessingSendsEveryAttachmentInOneBatchAndPassesTheAnswerOn) {
  StubHttpServer service(batch_answer);
  set("default", "pirvo_service_url", service.url("//"));
  const auto message =
      add_message("2024-03-01", "dismissed", {{"bon.jpg", "image/jpeg", "JPEGDATA"}}, "acme", "eerder mislukt");
  add_attachment(message, {"f.pdf", "application/pdf", "%PDF-1.4"});

  auto processed = post(fmt::format("/api/v1/mailbox/messages/{}/process?company_id=acme", message));
  ASSERT_EQ(processed.status, 200) << processed.body;
  EXPECT_EQ(
      processed.body,
      fmt::format(
          R"({{"status":"processed","id":{},"items":[)"
          R"({{"filename":"bon.jpg","text":"Bakker\nTotaal 12,50","parsed":{{"total":"12.50","date":null}},)"
          R"("error_key":null,"error":null}},)"
          R"({{"filename":"f.pdf","text":null,"parsed":null,"error_key":"pirvo.decode","error":"not an image"}}],)"
          R"("succeeded":1,"failed":1,"draft":{{"total":"12.50","date":null}}}})",
          message));
  EXPECT_EQ(status_of(message), "processed");
  EXPECT_EQ(error_message_of(message), "eerder mislukt");  // an old failure's text stays

  // One request to the company default's service, one "image" part per attachment, in order.
  auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/v1/ocr/batch?profile=mobile");
  const std::string& body = requests[0].body;
  const auto jpg = body.find("name=\"image\"; filename=\"bon.jpg\"");
  const auto pdf = body.find("name=\"image\"; filename=\"f.pdf\"");
  ASSERT_NE(jpg, std::string::npos) << body;
  ASSERT_NE(pdf, std::string::npos) << body;
  EXPECT_LT(jpg, pdf);
  EXPECT_NE(body.find("JPEGDATA"), std::string::npos);
  EXPECT_NE(body.find("%PDF-1.4"), std::string::npos);
}

TEST_F(MailboxMessagesTest, TheDraftIsTheFirstItemsFieldsOrNothing) {
  struct Case {
    std::string_view name;
    std::string answer;     // the service's batch answer
    std::string_view tail;  // the answer's members after `items`
  };
  const Case cases[] = {
      {"first unreadable", R"({"items":[{"parsed":null},{"parsed":{"total":"1"}}],"succeeded":1,"failed":1})",
       R"("succeeded":1,"failed":1,"draft":null})"},
      {"items without parsed passed over", R"({"items":[{"text":"x"},7,{"parsed":{"total":"2"}}]})",
       R"("succeeded":null,"failed":null,"draft":{"total":"2"}})"},
      {"no items", R"({"total":0})", R"("succeeded":null,"failed":null,"draft":null})"},
  };
  for (const Case& c : cases) {
    StubHttpServer service(StubReply{.body = c.answer});
    set("default", "pirvo_service_url", service.url());
    const auto message = add_message("2024-03-01", "pending", {{"a.jpg", "image/jpeg", "a"}});
    auto processed = post(fmt::format("/api/v1/mailbox/messages/{}/process", message));
    ASSERT_EQ(processed.status, 200) << c.name << ": " << processed.body;
    const json::Value sent = *json::parse(c.answer);
    std::string items = "[]";
    if (const json::Value* batch_items = sent.find("items")) {
      json::Writer w;
      w.value(*batch_items);
      items = std::move(w).take();
    }
    EXPECT_EQ(processed.body, fmt::format(R"({{"status":"processed","id":{},"items":{},{})", message, items, c.tail))
        << c.name;
  }
}

TEST_F(MailboxMessagesTest, AMessageWithoutAttachmentsIsProcessedWithoutTheService) {
  StubHttpServer service(batch_answer);
  set("default", "pirvo_service_url", service.url());
  const auto message = add_message("2024-03-01");
  auto processed = post(fmt::format("/api/v1/mailbox/messages/{}/process", message));
  EXPECT_EQ(processed.status, 200);
  EXPECT_EQ(processed.body, fmt::format(R"({{"status":"processed","id":{},"items":[],"draft":null}})", message));
  EXPECT_EQ(status_of(message), "processed");
  EXPECT_TRUE(service.requests().empty());

  auto unknown = post("/api/v1/mailbox/messages/999/process");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(body_json(unknown).find("error")->as_string(), "MailboxMessage '999' not found");
}

// A failed batch call is a failed peer (502), in the system's words; the service's own answer and
// the HTTP client's text go to the log only, also in the message's stored reason.
TEST_F(MailboxMessagesTest, AFailedBatchCallLeavesTheMessageInErrorWithTheReason) {
  StubHttpServer service(StubReply{.status = 500, .body = R"({"error_key":"pirvo.engine"})"});
  set("default", "pirvo_service_url", "http://127.0.0.1:1");  // the company's own row wins
  const auto message = add_message("2024-03-01", "pending", {{"a.jpg", "image/jpeg", "a"}}, "acme");
  struct Case {
    std::string service_url;
    std::string_view reason;
  };
  const Case cases[] = {
      {service.url(), "the OCR service answered 500 Internal Server Error"},
      {"http://127.0.0.1:1", "the OCR service cannot be reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    set("acme", "pirvo_service_url", c.service_url);
    LogCapture log;
    auto failed = post(fmt::format("/api/v1/mailbox/messages/{}/process?company_id=acme", message));
    EXPECT_EQ(failed.status, 502);
    EXPECT_EQ(failed.body,
              fmt::format(R"({{"error":"{}","error_key":"error.ocr.service_failed","error_params":{{}}}})", c.reason));
    EXPECT_TRUE(log.contains(log::Level::warn, "OCR batch failed: pirvo batch"));
    EXPECT_EQ(status_of(message), "error");
    EXPECT_EQ(error_message_of(message), c.reason);
    auto listed = get("/api/v1/mailbox/messages?status=error&company_id=acme");
    EXPECT_NE(listed.body.find(c.reason), std::string::npos) << listed.body;
    EXPECT_EQ(listed.body.find("pirvo"), std::string::npos) << listed.body;
  }
  EXPECT_EQ(service.requests().size(), 1u);
}

}  // namespace
}  // namespace mendavor::api::testing
