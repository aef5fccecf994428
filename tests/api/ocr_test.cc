// The OCR module under /api/v1/ocr: the status, the extract route with the OCR service stubbed on
// loopback (and fake Tesseract programs), and the supplier-rule routes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "api_fixture.h"
#include "ocr_client/pdf_test_files.h"
#include "support/stub_http_server.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;
using mendavor::testing::StubRequest;

// The boundary "B" has to match the "--B" delimiters that form() writes, since the route finds the
// parts by it.
constexpr std::string_view kForm = "multipart/form-data; boundary=B";

// A form of parts, each a file name ("" for none) and its bytes.
std::string form(std::initializer_list<std::pair<std::string_view, std::string_view>> parts) {
  std::string body;
  for (const auto& [filename, bytes] : parts) {
    body += "--B\r\nContent-Disposition: form-data; name=\"file\"";
    // A nameless part carries no filename attribute at all, which is how a test gets the route to
    // use its own fallback name.
    if (!filename.empty()) body += fmt::format("; filename=\"{}\"", filename);
    // The empty line closes the part's headers. The CRLF after the bytes belongs to the next
    // delimiter, so the upload arrives exactly as passed, and an empty `bytes` makes a part
    // without content.
    body += fmt::format("\r\n\r\n{}\r\n", bytes);
  }
  // The closing delimiter makes the form complete; a body without it is a broken upload, as
  // ExtractRefusals shows.
  return body + "--B--\r\n";
}

// The tail of an extract answer when no learned rule applies. It runs up to the closing brace of
// the object, so it serves both for building a whole expected body and for an ends_with check.
constexpr std::string_view kNullSuggestion =
    R"("suggested_account_id":null,"suggested_vat_rate":null,"suggested_relation_id":null,"matched_pattern":null,)"
    R"("match_times_used":null,"match_kind":null,"confidence":null})";

// Each test runs as a clerk who belongs to company "default" only. Tests that name another company
// need an admin session of their own, because the clerk is refused there with a 403.
class OcrRoutesTest : public ApiTest {
 protected:
  // The base SetUp goes first, because the user, the session and the inserted rows below all rely
  // on what the base fixture prepares.
  void SetUp() override {
    ApiTest::SetUp();
    user_id_ = add_user("clerk", {{"default", "Boekhouder"}}, {"default"});
    user_ = session_header(add_session(user_id_));
    // The accounts and the relation that the learned rules name.
    ASSERT_TRUE(pool().execute_batch(
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "('default', '4000', 'Inkoop', 'ProfitLoss'), ('default', '4100', 'Kantoor', 'ProfitLoss'), "
        "('default', '4200', 'Auto', 'ProfitLoss'), ('default', '4300', 'Reis', 'ProfitLoss');"
        "INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Bakkerij Jansen');"));
  }

  // OCR on, through the service at `url`.
  void use_service(std::string_view engine, const std::string& url) {
    set("ocr_enabled", "true");
    set("ocr_engine", engine);
    set("pirvo_service_url", url);
  }

  // Sends a form that is already encoded, so a test can also pass a body that is deliberately
  // broken. The content type is fixed to kForm, so the body has to use its boundary.
  http::Response extract(std::string body, std::string_view query = "") {
    return call("POST", "/api/v1/ocr/extract" + std::string(query), {user_, {"content-type", std::string(kForm)}},
                std::move(body));
  }

  // Takes the JSON as raw text rather than as a value, which lets tests send duplicate keys, a
  // bare array or missing fields.
  http::Response learn(std::string body) { return call_json("POST", "/api/v1/ocr/learn", {user_}, std::move(body)); }

  // Gives the member as JSON text, so a string comes back with its quotes: a file name reads
  // "bon.jpg", quotes included. A key that is missing gives (absent), which keeps it apart from a
  // key that is present and null.
  std::string member(const http::Response& response, std::string_view key) {
    const json::Value body = body_json(response);
    const json::Value* value = body.is_object() ? body.find(key) : nullptr;
    return value ? json::to_string(*value) : "(absent)";
  }
  // Looks one level down, in error_params, and unlike member() gives the string without quotes. A
  // missing object, a missing key and a value that is not a string all give (absent), so a wrong
  // answer fails the comparison instead of crashing the test.
  std::string param(const http::Response& response, std::string_view key) {
    const json::Value body = body_json(response);
    const json::Value* params = body.is_object() ? body.find("error_params") : nullptr;
    const json::Value* value = params ? params->find(key) : nullptr;
    return value && value->is_string() ? value->as_string() : "(absent)";
  }

  // An executable shell script in the test's folder; its absolute path.
  std::string script(const std::string& name, const std::string& body) {
    auto path = dir_ / name;
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file. The script is therefore complete on disk before it is made executable and
    // run.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path.string();
  }

  // Kept apart from the session because the rate limiter's key is built from it, as "user:" plus
  // the id.
  std::string user_id_;
  std::pair<std::string, std::string> user_;
};

// The request names company acme while the settings under test are those of default, so a route
// that read the rows of the requested company would give a visibly different answer.
TEST_F(OcrRoutesTest, StatusReadsTheSettingsOfDefaultAndProbesTesseract) {
  auto fresh = call("GET", "/api/v1/ocr/status", {user_});
  ASSERT_EQ(fresh.status, 200) << fresh.body;
  // Without any settings the answer holds the defaults. The comparison stops right before the
  // value of "installed", because that depends on whether the machine running the test has
  // Tesseract.
  EXPECT_TRUE(fresh.body.starts_with(R"({"enabled":false,"binary":"tesseract","languages":"nld+eng","installed":)"))
      << fresh.body;

  // The script prints this line whatever its arguments are, so the version in the answer can only
  // come from running it.
  const std::string tess = script("tess", "echo 'tesseract 9.9.9'\n");
  // Every request in the loop asks for company acme, so it is made as an admin rather than as the
  // clerk.
  auto admin = session_header(add_session(add_user("boss", {{"default", "Admin"}})));
  struct Case {
    std::string_view enabled;
    std::string path;
    std::string_view languages;
    std::string answer;
  };
  // The binary path is trimmed before use, but the switch is not: "True" and " true" both leave
  // OCR off. An empty language setting is reported as empty and does not turn into the default
  // nld+eng. A path that cannot be run gives installed false and version null, not an error.
  const Case cases[] = {
      {"true", "  " + tess + " ", "",
       R"({"enabled":true,"binary":")" + tess + R"(","languages":"","installed":true,"version":"tesseract 9.9.9"})"},
      {"True", "/nonexistent/tess", "nld",
       R"({"enabled":false,"binary":"/nonexistent/tess","languages":"nld","installed":false,"version":null})"},
      {" true", "bin/tess", "eng",
       R"({"enabled":false,"binary":"bin/tess","languages":"eng","installed":false,"version":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    set("ocr_enabled", c.enabled);
    set("ocr_binary_path", c.path);
    set("ocr_languages", c.languages);
    // A company's own rows play no part.
    ASSERT_TRUE(
        pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES "
                       "('acme', 'ocr_enabled', 'false'), ('acme', 'ocr_binary_path', 'other')"));
    auto answer = call("GET", "/api/v1/ocr/status?company_id=acme", {admin});
    EXPECT_EQ(answer.status, 200);
    // The whole body is compared, so the order of the keys is part of what is checked.
    EXPECT_EQ(answer.body, c.answer);
  }
}

// Eleven keys describe the receipt and seven the suggestion. The total is 3.00 from the line that
// says Total, although 3,50 is higher and comes first, and the supplier guess is simply the first
// line of the text.
TEST_F(OcrRoutesTest, ExtractThroughTheServiceAnswersEighteenKeys) {
  StubHttpServer stub(StubReply{.body = R"({"text":"Koffie 3,50\nTotal 3,00","lines":[],"duration_ms":1})"});
  use_service("pirvo", stub.url());
  // The part has no file name, so the route falls back on upload.png, both in its answer and in
  // what it sends to the service.
  auto answer = extract(form({{"", "\x89PNG-bytes"}}));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body, R"({"filename":"upload.png","source":"pirvo","date":null,"total":"3.00","vat_amount":null,)"
                         R"("vat_rate":null,"subtotal":null,"supplier_guess":"Koffie 3,50","total_note":null,)"
                         R"("vat_note":null,)"
                         R"("raw_text":"Koffie 3,50\nTotal 3,00",)" +
                             std::string(kNullSuggestion));
  ASSERT_EQ(stub.requests().size(), 1u);
  EXPECT_NE(stub.requests()[0].body.find("name=\"image\"; filename=\"upload.png\""), std::string::npos);
  // The byte 0x89 is not valid UTF-8 on its own, so finding it here shows that the upload is
  // forwarded as bytes and not cleaned up as text.
  EXPECT_NE(stub.requests()[0].body.find("\x89PNG-bytes"), std::string::npos);

  // The first part with bytes is the upload, under the last file name met.
  auto named = extract(form({{"bon.jpg", ""}, {"", "jpeg"}, {"later.png", "png"}}));
  ASSERT_EQ(named.status, 200) << named.body;
  // Traced through the three parts: bon.jpg is empty and leaves only its name, the nameless part
  // then supplies the bytes "jpeg", and later.png comes too late to change either.
  EXPECT_EQ(member(named, "filename"), R"("bon.jpg")");
  EXPECT_NE(
      stub.requests()[1].body.find("filename=\"bon.jpg\"\r\nContent-Type: application/octet-stream\r\n\r\njpeg\r\n"),
      std::string::npos);
}

// Every refusal is checked by status and by key or text, because some of these share the status
// 400 and differ only in what they say.
TEST_F(OcrRoutesTest, ExtractRefusals) {
  // The service's own failure keeps its class: busy or failed is the peer's (502), a refused
  // upload is the upload's (400), each with the service's reason.
  StubHttpServer busy(StubReply{.status = 503, .body = "X"});
  use_service("pirvo", busy.url());
  // The stub's body "X" is not JSON and holds no reason, so the message is built from the status
  // line instead.
  auto failed = extract(form({{"a.png", "img"}}));
  EXPECT_EQ(failed.status, 502);
  EXPECT_EQ(error_key(failed), "error.ocr.service_failed");
  EXPECT_EQ(member(failed, "error"), R"("pirvo failed: the OCR service answered 503 Service Unavailable")");
  StubHttpServer refusing(StubReply{
      .status = 400,
      .body =
          R"({"error_key":"pirvo.image_decode","message":"afbeelding decoderen mislukt: unsupported image format"})"});
  use_service("pirvo", refusing.url());
  // Here the service does send a message, and that text is passed on after the engine's name in
  // place of the status line.
  auto refused = extract(form({{"a.gif", "GIF89a"}}));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(error_key(refused), "error.import");
  EXPECT_EQ(member(refused, "error"), R"("pirvo failed: afbeelding decoderen mislukt: unsupported image format")");

  // A part with a name but no bytes does not count as an upload.
  auto empty = extract(form({{"a.png", ""}}));
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(member(empty, "error"), R"("No file uploaded")");

  // The closing delimiter is missing, so the form breaks off inside its part. The exact wording
  // after the prefix is left open.
  auto broken = extract("--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nno end");
  EXPECT_EQ(error_key(broken), "error.import");
  EXPECT_TRUE(member(broken, "error").starts_with(R"("upload error: )")) << broken.body;

  auto large = make_request("POST", "/api/v1/ocr/extract", {user_, {"content-type", std::string(kForm)}},
                            form({{"a.png", "cut short"}}));
  // The flag marks the request as cut off at the limit, which spares the test from sending more
  // than 10 MiB (10 * 1024 * 1024 = 10485760 bytes). The form itself is complete, so the flag
  // alone causes the refusal.
  large.body_over_limit = true;
  auto over = call(std::move(large));
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(member(over, "error"), R"("upload error: the body is larger than 10485760 bytes")");

  // A request that is no form at all is refused in plain text, so the body is compared directly
  // and not through member().
  auto not_a_form = call_json("POST", "/api/v1/ocr/extract", {user_}, "{}");
  EXPECT_EQ(not_a_form.status, 400);
  EXPECT_EQ(not_a_form.body, "Error parsing `multipart/form-data` request");

  // One request in total: the 503 was not tried again, and none of the later uploads went to the
  // first service after the setting changed.
  EXPECT_EQ(busy.requests().size(), 1u);
}

TEST_F(OcrRoutesTest, ExtractIsOffUnlessEnabledIsExactlyTrueAndThenRecordsNoAttempt) {
  StubHttpServer stub(StubReply{.body = R"({"text":"x"})"});
  use_service("pirvo", stub.url());
  // Near misses of "true" in case, spacing and spelling, plus the empty value, all count as off.
  for (std::string_view value : {"True", " true", "1", "yes", ""}) {
    set("ocr_enabled", value);
    auto answer = extract(form({{"a.png", "img"}}));
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(error_key(answer), "error.ocr.disabled") << value;
  }
  // No key in the limiter means the switch is checked before an attempt is recorded, so a user
  // does not spend the allowance on a feature that is off.
  EXPECT_EQ(state_.operation_limiter->tracked_keys(), 0u);
  EXPECT_TRUE(stub.requests().empty());
}

TEST_F(OcrRoutesTest, TheTwentyFirstExtractWithinFiveMinutesIsRefused) {
  StubHttpServer stub(StubReply{.body = R"({"text":"x"})"});
  use_service("pirvo", stub.url());
  // Attempts of other scopes on the same limiter do not count.
  for (int i = 0; i < 5; ++i) {
    // A false result means the attempt was allowed and recorded. These five are for the same user
    // under another scope; if scopes shared one count, the loop below would be refused at its
    // sixteenth call.
    ASSERT_FALSE(check_and_record_rate_limit(*state_.operation_limiter, "user:" + user_id_, "xaf_export"));
  }
  // ASSERT stops at the first refusal and prints its index, which shows at once how far below
  // twenty the limit was hit.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(extract(form({{"a.png", "img"}})).status, 200) << i;
  auto refused = extract(form({{"a.png", "img"}}));
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(error_key(refused), "error.rate_limited");
  // The refused call is turned away before the engine is asked, so the service has seen the twenty
  // allowed ones only.
  EXPECT_EQ(stub.requests().size(), 20u);
}

// Covers each engine setting against a service that is up or down and a Tesseract that works, is
// missing or fails, and then checks which reasons a refusal gives.
TEST_F(OcrRoutesTest, EngineChoice) {
  std::string down;
  {
    // The stub lives only inside this block. Once it is gone its address is left without a
    // listener, which gives a service that cannot be reached without depending on a fixed port.
    StubHttpServer gone;
    down = gone.url();
  }
  StubHttpServer up(StubReply{.body = R"({"text":"Service 1,00"})"});
  const std::string args = (dir_ / "args").string();
  // The fake first answers the version probe, since it would otherwise count as missing. On a real
  // run it notes its first argument, the input file, and writes its text to the second argument
  // plus ".txt", the way Tesseract names its output.
  const std::string fake = script("tess",
                                  "[ \"$1\" = --version ] && { echo 'tesseract 5'; exit 0; }\n"
                                  "echo \"$1\" > " +
                                      args + "\nprintf 'Lokaal 2,00' > \"$2.txt\"\n");
  // Passes the probe and fails only on the real run, so the refusal is about the exit code and not
  // about a missing program.
  const std::string failing = script("failing",
                                     "[ \"$1\" = --version ] && { echo 'tesseract 5'; exit 0; }\n"
                                     "echo kapot >&2\nexit 1\n");
  struct Case {
    std::string_view engine;
    std::string url;
    std::string program;
    std::string source;  // "" for a refusal
    // Text that starts with "error." is compared with the error key, anything else with the whole
    // message. It is empty for the cases that succeed.
    std::string key_or_error;
  };
  // "auto" and an empty setting fall back on Tesseract when the service is down. "tesseract" never
  // turns to the service, even though it is up: with the program missing the upload is refused.
  // "Pirvo" shows that a capital in the setting does no harm.
  const Case cases[] = {
      {"Pirvo", up.url(), "/nonexistent/tess", "pirvo", ""},
      {"", down, fake, "tesseract", ""},
      {"auto", down, fake, "tesseract", ""},
      {"tesseract", up.url(), fake, "tesseract", ""},
      {"tesseract", up.url(), "/nonexistent/tess", "", "error.ocr.binary_missing"},
      {"auto", down, "/nonexistent/tess", "", "error.ocr.no_engine_available"},
      {"tesseract", up.url(), failing, "", "OCR failed: tesseract exited with exit code: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.engine, c.program));
    use_service(c.engine, c.url);
    set("ocr_binary_path", c.program);
    // Only the name says PDF. The content has no PDF header, so the upload goes straight to the
    // engine, and the capitals in the extension are there for the check after the loop.
    auto answer = extract(form({{"scan.PDF", "not really a pdf"}}));
    if (!c.source.empty()) {
      ASSERT_EQ(answer.status, 200) << answer.body;
      EXPECT_EQ(member(answer, "source"), "\"" + c.source + "\"");
      continue;
    }
    EXPECT_EQ(answer.status, 400);
    if (c.key_or_error.starts_with("error.")) {
      EXPECT_EQ(error_key(answer), c.key_or_error) << answer.body;
    } else {
      // The expected text is turned into JSON first, because member() returns the message quoted
      // and escaped.
      EXPECT_EQ(member(answer, "error"), json::to_string(json::Value(c.key_or_error)));
    }
  }
  // Tesseract got the upload under its own extension, lower-cased.
  std::ifstream recorded(args);
  // The script overwrites its note on each run, so this is the input path of the last run of the
  // working fake.
  std::string input;
  std::getline(recorded, input);
  EXPECT_TRUE(input.ends_with(".pdf")) << input;

  use_service("tesseract", up.url());
  set("ocr_binary_path", "/nonexistent/tess");
  auto missing = extract(form({{"a.png", "img"}}));
  // With one engine chosen there is a single "reason"; under "auto", below, each engine has a
  // parameter with its own reason.
  EXPECT_EQ(param(missing, "reason"), "cannot run tesseract at /nonexistent/tess") << missing.body;
  use_service("auto", down);
  auto neither = extract(form({{"a.png", "img"}}));
  EXPECT_EQ(param(neither, "pirvo"), "the OCR service cannot be reached") << neither.body;
  EXPECT_EQ(param(neither, "tesseract"), "cannot run tesseract at /nonexistent/tess");
}

// The order matters: a text layer that is long enough is used without any OCR, then the JPEG
// images go to the service as a batch, and only after that does the engine get the whole file.
TEST_F(OcrRoutesTest, PdfUploadsUseTheirTextLayerThenTheirJpegImages) {
  StubHttpServer stub([](const StubRequest& request) {
    if (request.target == "/v1/ocr/batch?profile=mobile") {
      // Four items come back for two pages, to cover each kind of text. The null one is dropped
      // while the empty one stays as an empty page, so the texts joined further down are "A", ""
      // and "B".
      return StubReply{.body = R"({"items":[{"text":"A"},{"text":""},{"text":null},{"text":"B"}],"total":4})"};
    }
    return StubReply{.body = R"({"text":"single"})"};
  });
  use_service("pirvo", stub.url());

  // 40 bytes of text layer are taken as they come; 39 are not.
  const std::string forty = "Bakkerij-De-Molen-Totaal-8,48-0123456789";
  auto layer = extract(form({{"bon.pdf", ocr_client::testing::text_pdf(forty)}}));
  ASSERT_EQ(layer.status, 200) << layer.body;
  EXPECT_EQ(member(layer, "source"), R"("pdf")");
  EXPECT_NE(member(layer, "raw_text").find(forty), std::string::npos);
  auto short_layer = extract(form({{"bon.pdf", ocr_client::testing::text_pdf(forty.substr(1))}}));
  // This PDF has no images either, so the short layer is dropped and the engine reads the file.
  EXPECT_EQ(member(short_layer, "source"), R"("pirvo")");

  // A filter list that ends in /DCTDecode still holds a JPEG, and its plain bytes reach the
  // service. An image with /FlateDecode alone is no JPEG and is left out of the batch.
  auto images = extract(
      form({{"scan.pdf", ocr_client::testing::image_pdf({{.bytes = "jpeg-1"},
                                                         {.filter = "[/FlateDecode /DCTDecode]", .bytes = "jpeg-2"},
                                                         {.filter = "/FlateDecode", .bytes = "flate"}})}}));
  ASSERT_EQ(images.status, 200) << images.body;
  EXPECT_EQ(member(images, "source"), R"("pdf-images")");
  EXPECT_EQ(member(images, "raw_text"), R"("A\n\n--- page break ---\n\n\n\n--- page break ---\n\nB")");
  // A copy of the last request, so the checks below all look at the same one.
  const StubRequest batch = stub.requests().back();
  EXPECT_NE(batch.body.find("filename=\"page-1.jpg\"\r\nContent-Type: application/octet-stream\r\n\r\njpeg-1\r\n"),
            std::string::npos);
  EXPECT_NE(batch.body.find("filename=\"page-2.jpg\"\r\nContent-Type: application/octet-stream\r\n\r\njpeg-2\r\n"),
            std::string::npos);
  EXPECT_EQ(batch.body.find("flate"), std::string::npos);

  // Four bytes of a PDF header are no PDF; a PDF without text or JPEG images goes to the engine whole.
  for (std::string upload : {std::string("%PDF"), ocr_client::testing::image_pdf({{.filter = "/FlateDecode"}})}) {
    auto whole = extract(form({{"doc.pdf", upload}}));
    EXPECT_EQ(member(whole, "source"), R"("pirvo")");
    // The target tells the two routes apart: a single upload asks for the clean-up steps, while a
    // batch asks for a profile.
    EXPECT_EQ(stub.requests().back().target, "/v1/ocr?crop_to_roi=true&contrast=true&deskew=true&postprocess=true");
    EXPECT_NE(stub.requests().back().body.find(upload), std::string::npos);
  }
}

// The batch itself answers normally but its only item has no text, so there is nothing to join.
// That counts as a failure, and the source is then the engine and not pdf-images.
TEST_F(OcrRoutesTest, AFailedBatchFallsBackToTheEngine) {
  StubHttpServer stub([](const StubRequest& request) {
    if (request.target == "/v1/ocr/batch?profile=mobile") {
      return StubReply{.body = R"({"items":[{"text":null,"error_key":"pirvo.decode"}],"total":1})"};
    }
    return StubReply{.body = R"({"text":"single"})"};
  });
  use_service("pirvo", stub.url());
  auto answer = extract(form({{"scan.pdf", ocr_client::testing::image_pdf({{.bytes = "jpeg"}})}}));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(member(answer, "source"), R"("pirvo")");
  EXPECT_EQ(member(answer, "filename"), R"("scan.pdf")");
}

TEST_F(OcrRoutesTest, LearnedRulesFillTheSuggestion) {
  // The receipt and the learned supplier differ in case and in the "#", yet both reduce to
  // "bakkerij jansen 1234". That is why the match below counts as exact.
  StubHttpServer stub(StubReply{.body = R"({"text":"Bakkerij Jansen #1234\nTotaal 8,48"})"});
  use_service("pirvo", stub.url());
  // Learned once, so the suggestion reports one use and a confidence of only medium.
  ASSERT_EQ(learn(R"({"supplier":"BAKKERIJ JANSEN 1234","account_id":"4000","vat_rate":9,"relation_id":"R1"})").status,
            200);
  auto suggested = extract(form({{"a.png", "img"}}));
  ASSERT_EQ(suggested.status, 200) << suggested.body;
  EXPECT_TRUE(suggested.body.ends_with(
      R"("suggested_account_id":"4000","suggested_vat_rate":9,"suggested_relation_id":"R1",)"
      R"("matched_pattern":"bakkerij jansen 1234","match_times_used":1,"match_kind":"exact","confidence":"medium"})"))
      << suggested.body;

  set("account_suggestions_enabled", "FALSE");
  // Only the exact text "false" turns suggestions off; in capitals it leaves them on.
  EXPECT_EQ(member(extract(form({{"a.png", "img"}})), "match_kind"), R"("exact")");
  set("account_suggestions_enabled", "false");
  EXPECT_TRUE(extract(form({{"a.png", "img"}})).body.ends_with(kNullSuggestion));

  // Another company's rules are its own.
  set("account_suggestions_enabled", "true");
  // The clerk has no access to acme, so an admin makes the call. The receipt is the same one, so
  // the empty suggestion can only be due to the company.
  auto admin = session_header(add_session(add_user("boss", {{"default", "Admin"}})));
  auto other = call("POST", "/api/v1/ocr/extract?company_id=acme", {admin, {"content-type", std::string(kForm)}},
                    form({{"a.png", "img"}}));
  ASSERT_EQ(other.status, 200) << other.body;
  EXPECT_TRUE(other.body.ends_with(kNullSuggestion));
}

// Follows one supplier pattern from learning to deletion. The steps build on each other: the use
// count of three near the end includes the two learnings at the start.
TEST_F(OcrRoutesTest, LearnListDeleteDismiss) {
  auto first = learn(R"({"supplier":"ACME B.V.","account_id":"4000"})");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.body, R"({"status":"learned","supplier_pattern":"acme b v"})");
  // Reduces to the same pattern "acme b v", so it updates the existing rule: the new account
  // replaces 4000 and the count becomes two.
  ASSERT_EQ(learn(R"({"supplier":"Acme b.v.","account_id":"4100"})").status, 200);
  auto listed = call("GET", "/api/v1/ocr/rules", {user_});
  ASSERT_EQ(listed.status, 200) << listed.body;
  // The time of use comes from the clock and cannot be written down here, so it is read back from
  // the table. The count guards the read: if there is not exactly one rule, the empty text makes
  // the comparison below fail without touching a missing row.
  const std::string used_at =
      count("SELECT COUNT(*) FROM ocr_supplier_rules") == 1
          ? *pool().fetch_one("SELECT last_used_at FROM ocr_supplier_rules")->lenient_text("last_used_at")
          : "";
  EXPECT_EQ(listed.body, R"({"items":[{"supplier_pattern":"acme b v","account_id":"4100","vat_rate":null,)"
                         R"("relation_id":null,"times_used":2,"last_used_at":")" +
                             used_at + R"("}]})");

  // Dismissing expects the stored pattern itself. It does not reduce the name as learning does,
  // nor trim it, so both this spelling and the padded one after it are unknown rules.
  auto dismiss_raw = call_json("POST", "/api/v1/ocr/rules/dismiss", {user_}, R"({"supplier_pattern":"ACME B.V."})");
  EXPECT_EQ(dismiss_raw.status, 404);
  EXPECT_EQ(param(dismiss_raw, "entity"), "OCR rule");
  EXPECT_EQ(param(dismiss_raw, "id"), "ACME B.V.");
  EXPECT_EQ(call_json("POST", "/api/v1/ocr/rules/dismiss", {user_}, R"({"supplier_pattern":" acme b v "})").status,
            404);
  EXPECT_EQ(error_key(call_json("POST", "/api/v1/ocr/rules/dismiss", {user_}, R"({"supplier_pattern":"  "})")),
            "error.validation");

  // The clock is pinned so that the time in the answer can be compared exactly, here with its
  // milliseconds.
  clock::set_for_testing(*clock::parse_rfc3339("2026-03-01T09:15:02.125+00:00"));
  auto dismissed = call_json("POST", "/api/v1/ocr/rules/dismiss", {user_}, R"({"supplier_pattern":"acme b v"})");
  EXPECT_EQ(dismissed.body, R"({"status":"dismissed","dismissed_at":"2026-03-01T09:15:02.125+00:00"})");
  clock::set_for_testing(*clock::parse_rfc3339("2026-03-02T10:00:00+00:00"));
  // A second dismissal is accepted and moves the time forward; it does not keep the first one.
  dismissed = call_json("POST", "/api/v1/ocr/rules/dismiss", {user_}, R"({"supplier_pattern":"acme b v"})");
  EXPECT_EQ(dismissed.body, R"({"status":"dismissed","dismissed_at":"2026-03-02T10:00:00+00:00"})");
  // Still listed, and learning it again keeps it dismissed.
  ASSERT_EQ(learn(R"({"supplier":"Acme BV","account_id":"4200"})").status, 200);
  // "Acme BV" just above reduces to "acme bv", a rule of its own. This spelling hits the dismissed
  // rule, which takes account 4300 and a count of three but keeps its dismissal time.
  ASSERT_EQ(learn(R"({"supplier":"acme b v","account_id":"4300"})").status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ocr_supplier_rules WHERE dismissed_at = '2026-03-02T10:00:00+00:00' "
                  "AND account_id = '4300' AND times_used = 3"),
            1);

  EXPECT_EQ(error_key(call("DELETE", "/api/v1/ocr/rules", {user_})), "error.validation");
  // Three encoded spaces are looked up as they stand and not found. That differs from a missing
  // parameter, and from the dismiss route, which both call it a validation error.
  auto spaces = call("DELETE", "/api/v1/ocr/rules?supplier_pattern=%20%20%20", {user_});
  EXPECT_EQ(spaces.status, 404);
  EXPECT_EQ(param(spaces, "id"), "   ");
  auto deleted = call("DELETE", "/api/v1/ocr/rules?supplier_pattern=acme%20b%20v", {user_});
  EXPECT_EQ(deleted.body, R"({"status":"deleted"})");
  EXPECT_EQ(call("DELETE", "/api/v1/ocr/rules?supplier_pattern=acme%20b%20v", {user_}).status, 404);
  // The rule with the similar pattern survives, so deletion matches the whole pattern and not a
  // part of it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ocr_supplier_rules WHERE supplier_pattern = 'acme bv'"), 1);
}

TEST_F(OcrRoutesTest, LearnRefusalsAndTheListFilter) {
  // These fail while the body is being read: a rate on either side of 0 to 255, a missing account
  // and a key given twice. Such refusals are plain text, which is why the body must not start with
  // a brace.
  for (std::string_view body : {R"({"supplier":"X Y Z","account_id":"4000","vat_rate":256})",
                                R"({"supplier":"X Y Z","account_id":"4000","vat_rate":-1})", R"({"supplier":"X Y Z"})",
                                R"({"supplier":"X","account_id":"4000","supplier":"Y"})"}) {
    auto refused = learn(std::string(body));
    EXPECT_GE(refused.status, 400) << body;
    EXPECT_FALSE(refused.body.starts_with("{")) << body << ": " << refused.body;
  }
  // These can be read, but hold nothing usable: a blank account, and a supplier of punctuation
  // only, which reduces to an empty pattern. They get the route's own JSON error.
  for (std::string_view body :
       {R"({"supplier":"X","account_id":"  "})", R"({"supplier":"--- !","account_id":"4000"})"}) {
    auto refused = learn(std::string(body));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(member(refused, "error"), R"("supplier + account_id required")");
  }
  // The fields may also come as an array, taken by position: the supplier, the account and then
  // the rate of 21.
  EXPECT_EQ(learn(R"(["Array vorm","4000",21,null,"default"])").status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ocr_supplier_rules WHERE supplier_pattern = 'array vorm' AND vat_rate = 21"),
            1);

  for (std::string_view supplier : {"Bakkerij Jansen", "Bakkerij Jansen 1234", "Garage Smit"}) {
    ASSERT_EQ(learn(fmt::format(R"({{"supplier":"{}","account_id":"4000"}})", supplier)).status, 200);
  }
  // The filter finds its text anywhere in the pattern, so both Jansen rules match and the garage
  // does not.
  auto jansen = call("GET", "/api/v1/ocr/rules?supplier=jansen", {user_});
  EXPECT_NE(jansen.body.find("\"bakkerij jansen\""), std::string::npos);
  EXPECT_NE(jansen.body.find("\"bakkerij jansen 1234\""), std::string::npos);
  EXPECT_EQ(jansen.body.find("garage smit"), std::string::npos);
  // The filter is "--" once decoded. Nothing is left of it after reduction, so it filters nothing
  // and the garage is listed again.
  auto punctuation = call("GET", "/api/v1/ocr/rules?supplier=%2D%2D", {user_});
  EXPECT_NE(punctuation.body.find("garage smit"), std::string::npos);
  EXPECT_EQ(call("GET", "/api/v1/ocr/rules?company_id=acme", {user_}).status, 403);
}

}  // namespace
}  // namespace mendavor::api::testing
