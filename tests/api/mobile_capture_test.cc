// POST /api/v1/mobile-capture: a photographed receipt becomes a pending message of folder MOBILE
// with its attachment and its capture row, all written together or not at all.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"
#include "mailbox/capture_form.h"
#include "support/multipart_form.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::form;
using mendavor::testing::FormPart;
using mendavor::testing::kFormType;

FormPart text(std::string_view name, std::string value) {
  return {fmt::format("Content-Disposition: form-data; name=\"{}\"", name), std::move(value)};
}

// A file part; a part without file name or content type when they are empty.
FormPart file(std::string_view name, std::string content, std::string_view filename = "", std::string_view type = "") {
  std::string headers = fmt::format("Content-Disposition: form-data; name=\"{}\"", name);
  if (!filename.empty()) headers += fmt::format("; filename=\"{}\"", filename);
  if (!type.empty()) headers += fmt::format("\r\nContent-Type: {}", type);
  return {std::move(headers), std::move(content)};
}

class MobileCaptureTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    keeper_id_ = add_user("keeper", {{"default", "Boekhouder"}});
    keeper_ = session_header(add_session(keeper_id_));
  }
  http::Response capture(const std::string& body, std::optional<std::pair<std::string, std::string>> who = {},
                         std::string_view query = "") {
    return call("POST", fmt::format("/api/v1/mobile-capture{}", query),
                {who.value_or(keeper_), {"content-type", std::string(kFormType)}}, body);
  }
  std::int64_t written() {
    return count(
        "SELECT (SELECT COUNT(*) FROM mailbox_messages) + (SELECT COUNT(*) FROM mailbox_attachments) + "
        "(SELECT COUNT(*) FROM mobile_captures)");
  }

  std::string keeper_id_;
  std::pair<std::string, std::string> keeper_;
};

TEST_F(MobileCaptureTest, ACaptureIsStoredAsAPendingMobileMessageAndListed) {
  clock::set_for_testing(clock::TimePoint(std::chrono::milliseconds(1'710'000'000'123)));
  auto saved = capture(form({file("photo", "12345"),
                             text("amount", "12,50"),
                             text("currency", "usd "),
                             text("category", "Lunch"),
                             text("receipt_date", " 2024-03-09 "),
                             text("notes", "  "),
                             text("other", "x"),
                             {"", "no name"}}));
  ASSERT_EQ(saved.status, 200) << saved.body;
  const std::int64_t id = count("SELECT MAX(id) FROM mailbox_messages");
  EXPECT_EQ(saved.body, fmt::format(R"({{"status":"saved","mailbox_message_id":{},"amount":"12,50","currency":"USD",)"
                                    R"("category":"Lunch","filename":"bon.jpg","bytes":5}})",
                                    id));

  auto listed = call("GET", "/api/v1/mailbox/messages", {keeper_});
  const std::string created_at =
      pool().fetch_one("SELECT created_at FROM mailbox_messages")->lenient_text("created_at").value_or("");
  EXPECT_EQ(listed.body,
            fmt::format(R"({{"items":[{{"id":{},"imap_uid":1710000000123,"folder":"MOBILE","sender":"{}",)"
                        R"x("subject":"Mobile capture 12,50 USD (Lunch)","received_at":"2024-03-09 16:00:00",)x"
                        R"("attachment_count":1,"status":"pending","error_message":null,"created_at":"{}"}}],)"
                        R"("status_filter":"pending"}})",
                        id, keeper_id_, created_at));

  auto attachment =
      pool().fetch_one("SELECT id, filename, content_type, bytes FROM mailbox_attachments WHERE message_id = ?1", {id});
  ASSERT_TRUE(attachment);
  EXPECT_EQ(attachment->lenient_text("filename"), "bon.jpg");
  EXPECT_EQ(attachment->lenient_text("content_type"), "application/octet-stream");
  EXPECT_EQ(
      call("GET", fmt::format("/api/v1/mailbox/attachments/{}", *attachment->lenient_int64("id")), {keeper_}).body,
      "12345");
  EXPECT_EQ(count("SELECT COUNT(*) FROM mobile_captures WHERE mailbox_message_id = ?1 AND company_id = 'default' "
                  "AND amount = '12,50' AND currency = 'USD' AND category = 'Lunch' AND receipt_date = '2024-03-09' "
                  "AND notes IS NULL AND captured_by = ?2",
                  {id, keeper_id_}),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE company_id = 'default' AND action = 'mobile_capture' "
                  "AND entity_type = 'mailbox_message' AND entity_id = ?1 "
                  "AND details = 'amount=Some(\"12,50\") category=Some(\"Lunch\") bytes=5'",
                  {std::to_string(id)}),
            1);
}

TEST_F(MobileCaptureTest, TheSubjectAndTheAuditTextFollowWhatWasTyped) {
  struct Case {
    std::vector<FormPart> texts;
    std::string_view subject;
    std::string_view details;
  };
  const Case cases[] = {
      {{}, "Mobile capture", "amount=None category=None bytes=5"},
      {{text("amount", "12,50")}, "Mobile capture 12,50 EUR", R"(amount=Some("12,50") category=None bytes=5)"},
      {{text("category", "Taxi \"rit\"\\"), text("currency", " ")},
       "Mobile capture (Taxi \"rit\"\\)",
       R"(amount=None category=Some("Taxi \"rit\"\\") bytes=5)"},
      {{text("amount", "1"), text("amount", " "), text("currency", "gbp"), text("currency", "")},
       "Mobile capture 1 GBP",
       R"(amount=Some("1") category=None bytes=5)"},
      {{text("amount", "a\tb"), text("category", "\xFF")},
       "Mobile capture a\tb EUR",
       R"(amount=Some("a\tb") category=None bytes=5)"},
  };
  for (const Case& c : cases) {
    std::string body = "";
    for (const FormPart& part : c.texts) body += "--B\r\n" + part.headers + "\r\n\r\n" + part.content + "\r\n";
    body += form({file("image", "abcde", "a.png", "image/png")});
    auto saved = capture(body);
    ASSERT_EQ(saved.status, 200) << c.subject << ": " << saved.body;
    const std::int64_t id = body_json(saved).find("mailbox_message_id")->as_i64().value_or(-1);
    auto row = pool().fetch_one("SELECT subject FROM mailbox_messages WHERE id = ?1", {id});
    EXPECT_EQ(row->lenient_text("subject"), c.subject);
    auto audit = pool().fetch_one("SELECT details FROM audit_log WHERE action = 'mobile_capture' AND entity_id = ?1",
                                  {std::to_string(id)});
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->lenient_text("details"), c.details);
  }
}

TEST_F(MobileCaptureTest, FileParts) {
  // Two file parts are joined; the later name and type replace the earlier ones.
  auto joined = capture(form({file("file", "abc", "a.pdf", "application/pdf"), file("image", "de", "", "IMAGE/JPEG"),
                              file("photo", "", "leeg.heic")}));
  ASSERT_EQ(joined.status, 200) << joined.body;
  EXPECT_NE(joined.body.find(R"("filename":"leeg.heic","bytes":5})"), std::string::npos) << joined.body;
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM mailbox_attachments WHERE filename = 'leeg.heic' AND content_type = 'IMAGE/JPEG' "
            "AND bytes = CAST('abcde' AS BLOB)"),
      1);

  // A file part of exactly the largest size.
  const std::string largest(mailbox::kMaxCaptureFileBytes, 'x');
  auto exact = capture(form({file("photo", largest, "groot.jpg", "image/jpeg")}));
  ASSERT_EQ(exact.status, 200) << exact.body.substr(0, 300);
  EXPECT_NE(exact.body.find(R"("bytes":10485760)"), std::string::npos);

  // The route admits that part with its framing and the text parts; the transport cuts off more.
  http::Request head = make_request("POST", "/api/v1/mobile-capture");
  const http::BodyLimit limit = router_->body_limit(head);
  EXPECT_EQ(limit.max_bytes, 11u * 1024 * 1024);
  EXPECT_EQ(limit.exceeded, http::BodyLimit::Exceeded::deliver);
  http::Request cut = make_request("POST", "/api/v1/mobile-capture",
                                   {keeper_, {"content-type", std::string(kFormType)}}, form({file("photo", "abc")}));
  cut.body_over_limit = true;
  auto over = call(std::move(cut));
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(body_json(over).find("error")->as_string(), "upload error: the body is larger than 11534336 bytes");
}

TEST_F(MobileCaptureTest, RefusedFormsWriteNothing) {
  const std::string largest(mailbox::kMaxCaptureFileBytes, 'x');
  struct Case {
    std::string_view name;
    std::string content_type;
    std::string body;
    int status;
    std::string error;  // the `error` text, or the plain body
  };
  const Case cases[] = {
      {"pdf with a parameter", std::string(kFormType),
       form({file("file", "%PDF", "a.pdf", "application/pdf; charset=x")}), 400,
       "error.mobile_capture.bad_content_type"},
      {"text/plain", std::string(kFormType), form({file("photo", "x", "a.txt", "text/plain")}), 400,
       "error.mobile_capture.bad_content_type"},
      {"html after a good part", std::string(kFormType),
       form({file("photo", "x", "a.jpg", "image/jpeg"), file("file", "<b>", "a.html", "text/html")}), 400,
       "error.mobile_capture.bad_content_type"},
      {"one byte too many", std::string(kFormType), form({file("photo", largest + "x", "a.jpg", "image/jpeg")}), 400,
       "error.mobile_capture.too_large"},
      {"only text parts", std::string(kFormType), form({text("amount", "5"), text("currency", "EUR")}), 400,
       "error.mobile_capture.no_file"},
      {"an empty file part", std::string(kFormType), form({file("photo", "", "a.jpg", "image/jpeg")}), 400,
       "error.mobile_capture.no_file"},
      {"a file under another name", std::string(kFormType), form({file("upload", "x", "a.jpg", "image/jpeg")}), 400,
       "error.mobile_capture.no_file"},
      {"no opening boundary", std::string(kFormType), "garbage", 400, "upload error: no opening boundary found"},
      {"a broken part head", std::string(kFormType), "--B\r\nno colon\r\n\r\nx\r\n--B--\r\n", 400,
       "upload error: malformed part header"},
      {"content without its end", std::string(kFormType),
       "--B\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\nhalf a photo", 400,
       "read error: incomplete body: no closing boundary"},
      {"no multipart form", "application/json", "{}", 400, "Error parsing `multipart/form-data` request"},
      {"no boundary", "multipart/form-data", form({file("photo", "x")}), 400,
       "Error parsing `multipart/form-data` request"},
  };
  for (const Case& c : cases) {
    auto refused = call("POST", "/api/v1/mobile-capture", {keeper_, {"content-type", c.content_type}}, c.body);
    EXPECT_EQ(refused.status, c.status) << c.name << ": " << refused.body.substr(0, 200);
    const json::Value answer = body_json(refused);
    const json::Value* error = answer.is_object() ? answer.find("error") : nullptr;
    EXPECT_EQ(error ? error->as_string() : refused.body, c.error) << c.name;
  }
  EXPECT_EQ(written(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'mobile_capture'"), 0);
}

TEST_F(MobileCaptureTest, WhoCapturesAndForWhichCompany) {
  // An API key has no session user: the sender is "mobile" and nobody captured it.
  const std::string admin = add_user("admin", {{"default", "Admin"}});
  auto by_key = capture(form({file("photo", "x")}), bearer(add_api_key(admin, "")), "?company_id=acme");
  ASSERT_EQ(by_key.status, 200) << by_key.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_messages m JOIN mobile_captures c ON c.mailbox_message_id = m.id "
                  "WHERE m.company_id = 'acme' AND c.company_id = 'acme' AND m.sender = 'mobile' "
                  "AND c.captured_by IS NULL"),
            1);

  // A client may upload documents but not write the mailbox; nor may a member of another company.
  auto klant = session_header(add_session(add_user("klant", {{"default", "Klant"}})));
  auto refused = capture(form({file("photo", "x")}), klant);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(body_json(refused).find("error")->as_string(), "error.permission_denied");
  auto outsider = session_header(add_session(add_user("outsider", {{"acme", "Boekhouder"}}, {"acme"})));
  auto elsewhere = capture(form({file("photo", "x")}), outsider, "?company_id=acme");
  EXPECT_EQ(elsewhere.status, 200) << elsewhere.body;
  EXPECT_EQ(capture(form({file("photo", "x")}), outsider, "?company_id=beta").status, 403);
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_messages WHERE company_id = 'beta'"), 0);
}

// Two captures of one company in one millisecond both land: the second takes the next uid.
TEST_F(MobileCaptureTest, CapturesInOneMillisecondGetTheirOwnUids) {
  clock::set_for_testing(clock::TimePoint(std::chrono::milliseconds(1'700'000'000'000)));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(capture(form({file("photo", "x")})).status, 200) << i;
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_messages WHERE folder = 'MOBILE' AND imap_uid BETWEEN "
                  "1700000000000 AND 1700000000002"),
            3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_attachments"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM mobile_captures"), 3);
}

TEST_F(MobileCaptureTest, TheTwentyFirstCaptureWithinFiveMinutesIsRefused) {
  clock::set_for_testing(clock::TimePoint(std::chrono::seconds(1'700'000'000)));
  // A body that is no form is refused before the limiter counts it.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(call("POST", "/api/v1/mobile-capture", {keeper_, {"content-type", "text/plain"}}, "x").status, 400);
  }
  for (int i = 0; i < 20; ++i) {
    auto answer = capture(form({file("photo", i % 2 == 0 ? "x" : "")}));
    ASSERT_EQ(answer.status, i % 2 == 0 ? 200 : 400) << i << ": " << answer.body;
  }
  auto limited = capture(form({file("photo", "x")}));
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(body_json(limited).find("error")->as_string(), "error.mobile_capture.rate_limited");
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_messages"), 10);
  clock::set_for_testing(clock::TimePoint(std::chrono::seconds(1'700'000'000 + 301)));
  EXPECT_EQ(capture(form({file("photo", "x")})).status, 200);
}

}  // namespace
}  // namespace mendavor::api::testing
