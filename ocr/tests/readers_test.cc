// The query options reader, the step resolution, the streaming multipart reader, the upload
// limit variable, the usage text and the error report.
#include "config.h"
#include "multipart.h"
#include "ocr_options.h"
#include "server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace pirvo {
namespace {

// Runs the request readers and the settings code over small tables of inputs and compares the
// values and exact error texts they give. The multipart tests build bodies with part(), whose
// boundary is fixed as B, and feed them to MultipartReader through StringSource, which sets how
// many bytes arrive per call and where reading starts to fail. read_image_upload is then tested on
// top of that same reader. The settings test works through the process environment, which outlives
// a test, so it sets or clears its variables for each row and clears them at the end.
TEST(OcrOptionsTest, ReadsKnownKeysAndRefusesBadOnes) {
  // %69 decodes to "i", giving "mobile". Keys are case-sensitive and unknown ones are ignored: had
  // Deskew=1 matched deskew, the query would have been refused, both as a duplicate and for a
  // value other than true or false.
  auto options = read_ocr_options("profile=mob%69le&deskew=false&Deskew=1&foo=bar&denoise=true");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->profile, "mobile");
  EXPECT_EQ(options->deskew, false);
  EXPECT_EQ(options->denoise, true);
  EXPECT_FALSE(options->contrast);

  // An empty query is a success, an empty profile value is kept as an empty string, and "+"
  // decodes to a space.
  EXPECT_TRUE(read_ocr_options(""));
  EXPECT_EQ(read_ocr_options("profile=")->profile, "");
  EXPECT_EQ(read_ocr_options("profile=a+b")->profile, "a b");

  struct Bad {
    const char* query;
    const char* error;
  };
  // Only the exact lower-case words true and false pass. A key without "=" gets the same error as
  // one with an empty value, and a repeated key is refused even when both values agree.
  const Bad bad[] = {
      {"deskew=1", "deskew: provided string was not `true` or `false`"},
      {"contrast=TRUE", "contrast: provided string was not `true` or `false`"},
      {"postprocess=", "postprocess: provided string was not `true` or `false`"},
      {"crop_to_roi", "crop_to_roi: provided string was not `true` or `false`"},
      {"deskew=true&deskew=true", "duplicate field `deskew`"},
      {"profile=a&profile=b", "duplicate field `profile`"},
  };
  for (const Bad& b : bad) {
    auto result = read_ocr_options(b.query);
    // The assertion must come before error(), which may not be called on a result that holds a
    // value; on failure it leaves the test.
    ASSERT_FALSE(result) << b.query;
    EXPECT_EQ(result.error(), b.error) << b.query;
  }
}

TEST(OcrOptionsTest, ProfilesGiveDefaultsAndExplicitValuesWin) {
  struct Case {
    const char* query;
    StepOptions expected;  // crop, contrast, denoise, deskew, postprocess
  };
  // "profile=mobile&deskew=false" switches off deskew alone, so the options must tell an explicit
  // false from a missing key. Profile names are case-sensitive: Mobile brings no defaults, yet its
  // contrast=true still counts. An unknown profile such as photo is no error and leaves each step
  // off.
  const Case cases[] = {
      {"", {false, false, false, false, false}},
      {"profile=mobile", {true, true, true, true, true}},
      {"profile=scanner", {false, false, true, false, true}},
      {"profile=mobile&deskew=false", {true, true, true, false, true}},
      {"profile=scanner&postprocess=false", {false, false, true, false, false}},
      {"profile=Mobile&contrast=true", {false, true, false, false, false}},
      {"profile=photo", {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    // The result is dereferenced unchecked, so the table may hold only queries that
    // read_ocr_options accepts.
    StepOptions steps = resolve_ocr_options(*read_ocr_options(c.query));
    EXPECT_EQ(steps.crop_to_roi, c.expected.crop_to_roi) << c.query;
    EXPECT_EQ(steps.contrast, c.expected.contrast) << c.query;
    EXPECT_EQ(steps.denoise, c.expected.denoise) << c.query;
    EXPECT_EQ(steps.deskew, c.expected.deskew) << c.query;
    EXPECT_EQ(steps.postprocess, c.expected.postprocess) << c.query;
  }
}

// A body source that hands out at most `step` bytes a call and fails past `limit`.
class StringSource : public BodySource {
 public:
  // The default limit means the source does not fail. A step of 0 would look like the end of the
  // body at once, because read() would return 0.
  StringSource(std::string data, size_t step, size_t limit = SIZE_MAX)
      : data_(std::move(data)), step_(step), limit_(limit) {}
  std::expected<size_t, std::string> read(char* out, size_t size) override {
    // Becomes 0 once the data is used up, which is how the end of the body is reported. pos_ grows
    // by at most what remains, so the subtraction cannot wrap.
    size_t n = std::min({size, step_, data_.size() - pos_});
    // Checked before copying, so a failed call hands out nothing and leaves pos_ in place. With
    // limit 80 and step 5, full reads succeed up to byte 80 and the next one, reaching 85, fails.
    if (pos_ + n > limit_) return std::unexpected(std::string("length limit exceeded"));
    std::copy_n(data_.data() + pos_, n, out);
    pos_ += n;
    return n;
  }

 private:
  std::string data_;
  size_t pos_ = 0;
  size_t step_;
  size_t limit_;
};

// The headers are passed without a final line break. The closing CRLF belongs to the delimiter
// that follows, not to the data, so the caller must append another part or "--B--".
std::string part(const std::string& headers, const std::string& data) {
  return "--B\r\n" + headers + "\r\n\r\n" + data + "\r\n";
}

TEST(MultipartTest, ReadsPartsInOrderWhateverTheChunkSize) {
  // Both contents hold near misses of the delimiter: a line break with two dashes, and "-B--" with
  // one dash too few. The image bytes include a NUL, hence the explicit length: 16 covers the 15
  // written bytes plus the literal's own terminator.
  const std::string body = "preamble\r\n" + part("Content-Disposition: form-data; name=\"file\"", "skip me\r\n--") +
                           part(
                               "content-disposition: form-data; name=\"image\"; filename=\"a \\\"b\\\".png\"\r\n"
                               "Content-Type: image/png",
                               std::string("\x89PNG\r\n-\r\n-B--\0x", 16)) +
                           part("Content-Disposition: form-data; name=\"image\"", "second") + "--B--\r\n";
  // A step of 1 splits each delimiter and header across calls; 100000 exceeds the body, so there
  // the size the reader asks for decides.
  for (size_t step : {1u, 3u, 7u, 64u, 100000u}) {
    StringSource source(body, step);
    MultipartReader reader(source, "B");
    auto first = reader.next_part();
    // Two levels are checked: the outer one says reading worked, the inner one that there is a
    // part.
    ASSERT_TRUE(first && *first) << step;
    EXPECT_EQ((*first)->name, "file");
    auto second = reader.next_part();  // skips the unread content of the first
    ASSERT_TRUE(second && *second) << step;
    EXPECT_EQ((*second)->name, "image");
    EXPECT_EQ((*second)->filename, "a \"b\".png");
    EXPECT_EQ((*second)->content_type, "image/png");
    auto data = reader.read_part();
    ASSERT_TRUE(data) << step;
    EXPECT_EQ(*data, std::string("\x89PNG\r\n-\r\n-B--\0x", 16)) << step;
    auto third = reader.next_part();
    ASSERT_TRUE(third && *third);
    EXPECT_EQ(*reader.read_part(), "second");
    // After the closing delimiter the call still succeeds, but without a part; the end of the body
    // is not an error.
    auto end = reader.next_part();
    ASSERT_TRUE(end) << step;
    EXPECT_FALSE(*end) << step;
  }
}

TEST(MultipartTest, ImageUploadErrors) {
  struct Case {
    std::string body;
    size_t limit;
    std::string key;
    std::string message;
  };
  // The delimiter and headers take 53 bytes, so the 100 data bytes span offsets 53 to 152 and a
  // limit of 80 falls inside them.
  const std::string image_part = part("Content-Disposition: form-data; name=\"image\"", std::string(100, 'x'));
  // The message prefix tells the stage: "multipart" for failing to reach the next part,
  // "multipart-read" for failing inside the image's content. Passing the limit gives the same 400
  // and text as a malformed body; the source's own error text does not appear.
  const Case cases[] = {
      {part("Content-Disposition: form-data; name=\"file\"", "x") + "--B--\r\n", SIZE_MAX, "pirvo.bad_request",
       "pirvo.missing_image_field"},
      {part("Content-Disposition: form-data; name=\"image\"", "") + "--B--\r\n", SIZE_MAX, "pirvo.bad_request",
       "pirvo.empty_image"},
      {"no boundary at all", SIZE_MAX, "pirvo.bad_request", "multipart: Error parsing `multipart/form-data` request"},
      {"--B\r\nContent-Disposition: form-data; name=\"image\"\r\n\r\nunterminated", SIZE_MAX, "pirvo.bad_request",
       "multipart-read: Error parsing `multipart/form-data` request"},
      {"--B\r\nno colon here\r\n\r\nx\r\n--B--", SIZE_MAX, "pirvo.bad_request",
       "multipart: Error parsing `multipart/form-data` request"},
      // The limit passed inside the image part, then while skipping an earlier part.
      {image_part + "--B--\r\n", 80, "pirvo.bad_request",
       "multipart-read: Error parsing `multipart/form-data` request"},
      {part("Content-Disposition: form-data; name=\"other\"", std::string(100, 'y')) + image_part, 80,
       "pirvo.bad_request", "multipart: Error parsing `multipart/form-data` request"},
  };
  for (const Case& c : cases) {
    StringSource source(c.body, 5, c.limit);
    MultipartReader reader(source, "B");
    auto result = read_image_upload(reader);
    ASSERT_FALSE(result) << c.body;
    EXPECT_EQ(result.error().status, 400);
    EXPECT_EQ(result.error().error_key, c.key) << c.body;
    EXPECT_EQ(result.error().message, c.message) << c.body;
  }
}

TEST(MultipartTest, BoundaryFromContentType) {
  // The media type and the parameter name match in any case, and quotes around the value are
  // removed. An empty boundary counts as none, and other multipart subtypes are refused.
  EXPECT_EQ(boundary_from_content_type("multipart/form-data; boundary=abc"), "abc");
  EXPECT_EQ(boundary_from_content_type("Multipart/Form-Data;charset=x; BOUNDARY=\"a b\""), "a b");
  EXPECT_FALSE(boundary_from_content_type("multipart/form-data"));
  EXPECT_FALSE(boundary_from_content_type("multipart/form-data; boundary="));
  EXPECT_FALSE(boundary_from_content_type("application/json"));
  EXPECT_FALSE(boundary_from_content_type("multipart/mixed; boundary=abc"));
  EXPECT_FALSE(boundary_from_content_type(""));
}

TEST(ServiceConfigTest, UploadLimitValues) {
  struct Case {
    const char* text;
    std::optional<uint64_t> value;
  };
  // One leading plus is accepted, white space is not. 18446744073709551615 is the largest 64-bit
  // value; one more gives no value rather than wrapping or being clamped.
  const Case cases[] = {
      {"+1000", 1000},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {" 10", std::nullopt},
      {"-5", std::nullopt},
      {"+", std::nullopt},
      {"10 ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_upload_limit(c.text), c.value) << c.text;
}

TEST(ServiceConfigTest, MemoryBudgetAndJobTimeOutSettings) {
  struct Case {
    const char* budget_mb;  // nullptr: unset
    const char* wait_secs;
    const char* job_secs;
    uint64_t want_mb;
    int64_t want_wait;
    int64_t want_job;
  };
  // Each setting falls back to its default (1536, 30, 300) on its own: the last row keeps its wait
  // of 5. Out-of-range values are not clamped, so 3601 gives 30 and 300, not 3600. Zero is valid
  // for the wait only. 17592186044416 is 2^44, and times 2^20 bytes that makes 2^64, one more than
  // 64 bits hold.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 1536, 30, 300}, {"64", "0", "1", 64, 0, 1},
      {"+1", "3600", "+3600", 1, 3600, 3600},     {"0", "3601", "3601", 1536, 30, 300},
      {"-5", "-1", "0", 1536, 30, 300},           {"12 MB", "", "2 min", 1536, 30, 300},
      {"17592186044416", "5", "", 1536, 5, 300},  // a mebibyte count whose byte count would overflow
  };
  const char* const names[] = {"PIRVO_MEMORY_BUDGET_MB", "PIRVO_BUDGET_WAIT_SECS", "PIRVO_JOB_TIMEOUT_SECS"};
  for (const Case& c : cases) {
    // Must keep the order of names, since the loop pairs the two arrays by index.
    const char* const values[] = {c.budget_mb, c.wait_secs, c.job_secs};
    for (size_t i = 0; i < std::size(names); ++i) {
      // An unset variable has to be removed explicitly, or the value from the previous row would
      // still be there.
      if (values[i] != nullptr)
        ::setenv(names[i], values[i], 1);
      else
        ::unsetenv(names[i]);
    }
    ServiceConfig config = load_service_config();
    EXPECT_EQ(config.memory_budget_mb, c.want_mb) << (c.budget_mb ? c.budget_mb : "unset");
    EXPECT_EQ(config.budget_wait.count(), c.want_wait) << (c.wait_secs ? c.wait_secs : "unset");
    EXPECT_EQ(config.job_timeout.count(), c.want_job) << (c.job_secs ? c.job_secs : "unset");
  }
  // Keeps the last row's values from reaching later tests in the same process.
  for (const char* name : names) ::unsetenv(name);
}

TEST(ServiceConfigTest, ErrorReportAndUsage) {
  EXPECT_EQ(format_error_report({"detection model not found: /x", {}}), "Error: detection model not found: /x\n");
  // A single cause is printed without a number; from two on they are numbered from 0. Without
  // causes the whole section is left out.
  EXPECT_EQ(format_error_report({"bind 127.0.0.1:8081", {"Address already in use"}}),
            "Error: bind 127.0.0.1:8081\n\nCaused by:\n    Address already in use\n");
  EXPECT_EQ(format_error_report({"serve", {"a", "b"}}), "Error: serve\n\nCaused by:\n    0: a\n    1: b\n");

  std::ostringstream usage;
  print_usage(usage);
  // The full text is compared, spacing included. It repeats the defaults 1536, 30 and 300 that the
  // settings test expects, so a changed default must be changed in both places.
  EXPECT_EQ(usage.str(),
            "pirvo-server v0.3.0\n"
            "\n"
            "Usage:\n"
            "  pirvo_server                      serve in the foreground until SIGINT or SIGTERM\n"
            "  pirvo_server --install-service    write the systemd unit pirvo.service, enable and start it (root)\n"
            "  pirvo_server --uninstall-service  stop, disable and remove the systemd unit pirvo.service (root)\n"
            "  pirvo_server --run-as-service     the unit's own start; refused outside systemd\n"
            "  pirvo_server --help               this text\n"
            "\n"
            "Environment variables:\n"
            "  PIRVO_BIND_ADDR        listen address (default: 127.0.0.1:8081)\n"
            "  PIRVO_MODELS_DIR       directory containing the .traineddata models\n"
            "  PIRVO_MAX_UPLOAD_BYTES max image size (default: 25 MB)\n"
            "  PIRVO_MEMORY_BUDGET_MB memory for images in work (default: 1536 MB)\n"
            "  PIRVO_BUDGET_WAIT_SECS wait for that memory (default: 30 s)\n"
            "  PIRVO_JOB_TIMEOUT_SECS time one image may take (default: 300 s)\n"
            "  PIRVO_LOG              log level (default: info)\n");
}

TEST(ServiceErrorTest, CoreErrorKindsMapToStatusKeyAndDutchText) {
  struct Case {
    OcrErrorKind kind;
    uint16_t status;
    const char* key;
    const char* message;
  };
  // Model and engine start-up failures give 503, a bad image or input 400, and a failure during
  // recognition 500. The core's own message, here "m", is appended after the Dutch text.
  const Case cases[] = {
      {OcrErrorKind::model_not_found, 503, "pirvo.model_not_found", "model file niet gevonden: m"},
      {OcrErrorKind::model_load_failed, 503, "pirvo.model_load_failed", "model laden mislukt: m"},
      {OcrErrorKind::engine_init, 503, "pirvo.engine_init", "ocr-engine initialisatie mislukt: m"},
      {OcrErrorKind::image_decode, 400, "pirvo.image_decode", "afbeelding decoderen mislukt: m"},
      {OcrErrorKind::inference, 500, "pirvo.inference", "OCR-uitvoer mislukt: m"},
      {OcrErrorKind::invalid_input, 400, "pirvo.invalid_input", "invoer ongeldig: m"},
  };
  for (const Case& c : cases) {
    ServiceError error = ocr_error_status(OcrCoreError{c.kind, "m"});
    EXPECT_EQ(error.status, c.status);
    EXPECT_EQ(error.error_key, c.key);
    EXPECT_EQ(error.message, c.message);
  }
  // The message passes into the JSON unchanged, and the status is carried by the response alone,
  // not by the body.
  Response answer = service_error_response({400, "pirvo.bad_request", "pirvo.empty_image"});
  EXPECT_EQ(answer.status, 400u);
  EXPECT_EQ(answer.content_type, "application/json");
  EXPECT_EQ(answer.body, "{\"error_key\":\"pirvo.bad_request\",\"message\":\"pirvo.empty_image\"}");
}

}  // namespace
}  // namespace pirvo
