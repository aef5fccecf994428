// The front end as the server assembles it (security headers around the static and /docs-raw
// services), called in-process over a temporary folder: statuses, headers, bodies,
// compression, and every way out of the folder that must stay shut.
#include "http/front_end.h"

#include <sys/stat.h>

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <fstream>
#include <map>

#include "http/compression.h"
#include "http/http_date.h"
#include "support/temp_dir.h"

namespace mendavor::http {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPublic = "public, max-age=300, must-revalidate";
constexpr std::string_view kNoCache = "no-cache, no-store, must-revalidate";
constexpr std::string_view kCsp =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; img-src 'self' data: "
    "blob:; font-src 'self'; media-src 'self' blob:; connect-src 'self'; frame-ancestors 'none'; base-uri 'self'; "
    "form-action 'self'";

void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string decode(std::string_view coding, const std::string& bytes) {
  std::string out;
  if (coding == "gzip" || coding == "deflate") {
    z_stream z{};
    inflateInit2(&z, coding == "gzip" ? 15 + 16 : 15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    char chunk[16384];
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      rc = inflate(&z, Z_NO_FLUSH);
      out.append(chunk, sizeof chunk - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "<corrupt>";
  }
  if (coding == "br") {
    std::size_t size = 64 * 1024 * 1024;
    out.resize(size);
    auto rc = BrotliDecoderDecompress(bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    return rc == BROTLI_DECODER_RESULT_SUCCESS ? out : "<corrupt>";
  }
  if (coding == "zstd") {
    ZSTD_DStream* stream = ZSTD_createDStream();
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    std::string chunk(ZSTD_DStreamOutSize(), '\0');
    std::size_t rc = 1;
    while (in.pos < in.size) {
      ZSTD_outBuffer output{chunk.data(), chunk.size(), 0};
      rc = ZSTD_decompressStream(stream, &output, &in);
      if (ZSTD_isError(rc)) break;
      out.append(chunk.data(), output.pos);
    }
    ZSTD_freeDStream(stream);
    return rc == 0 ? out : "<corrupt>";
  }
  return bytes;
}

class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path site = temp_ / "static";
    write_file(site / "index.html", kIndex);
    write_file(site / "app.js", big_script());
    write_file(site / "tiny.txt", "hi");
    write_file(site / "logo.png", std::string(200, 'P'));
    write_file(site / "icon.svg", "<svg xmlns='http://www.w3.org/2000/svg'>" + std::string(100, ' ') + "</svg>");
    write_file(site / "sub" / "index.html", "sub index");
    write_file(site / "sub" / "page.html", "sub page");
    fs::create_directories(site / "empty");
    write_file(temp_ / "secret.txt", "secret");
    fs::create_symlink("tiny.txt", site / "link_in.txt");
    fs::create_symlink(temp_ / "secret.txt", site / "link_out.txt");
    fs::create_symlink(temp_.path(), site / "link_dir_out");
    ::mkfifo((site / "pipe").c_str(), 0600);
    write_file(temp_ / "docs" / "index.html", "docs index");
    write_file(temp_ / "docs" / "guide" / "index.html", "guide index");
    handler_ = with_security_headers(make_front_end(site, temp_ / "docs"));
  }

  static std::string big_script() {
    std::string script;
    for (int i = 0; script.size() < 300 * 1024; ++i) script += fmt::format("console.log('line {}');\n", i);
    return script;
  }

  Response call(std::string method, std::string target, std::map<std::string, std::string> headers = {}) {
    Request request;
    request.method = std::move(method);
    request.target = std::move(target);
    TargetParts parts = split_target(request.target);
    request.path = std::string(parts.path);
    request.query = std::string(parts.query);
    for (auto& [name, value] : headers) request.headers.add(name, value);
    Response response = handler_(request);
    auto collected = collect_body(response);
    EXPECT_TRUE(collected.has_value());
    return response;
  }

  static constexpr std::string_view kIndex = "<!doctype html><title>home</title><p>the front end</p>";
  testing::TempDir temp_;
  Handler handler_;
};

TEST_F(FrontEndTest, AnswersByTheTable) {
  struct Case {
    std::string method;
    std::string target;
    int status;
    std::string body;
    std::map<std::string, std::string> headers;  // expected values
    std::vector<std::string> absent = {};
  };
  const std::string public_cc(kPublic), no_cache(kNoCache);
  const Case cases[] = {
      // The static folder.
      {"GET", "/", 200, std::string(kIndex), {{"cache-control", public_cc}, {"content-type", "text/html"}}},
      {"GET", "/index.html?v=3", 200, std::string(kIndex), {{"cache-control", public_cc}}},
      {"HEAD", "/index.html", 200, "", {{"content-length", std::to_string(kIndex.size())}}},
      {"GET", "/missing.js", 404, "", {{"cache-control", public_cc}}, {"content-type"}},
      {"POST", "/index.html", 405, "", {{"allow", "GET, HEAD"}, {"cache-control", public_cc}}},
      {"DELETE", "/nothing", 405, "", {{"allow", "GET, HEAD"}}},
      {"GET", "/sub", 301, "", {{"location", "/sub/"}, {"cache-control", public_cc}}},
      {"GET", "/sub?tab=2", 301, "", {{"location", "/sub/?tab=2"}}},
      {"GET", "//sub", 301, "", {{"location", "/sub/"}}},
      {"GET", "/sub/", 200, "sub index", {}},
      {"GET", "/sub/page.html", 200, "sub page", {}},
      {"GET", "/empty/", 404, "", {}},
      {"GET", "/link_in.txt", 200, "hi", {{"content-type", "text/plain"}}},
      // No way out of the folder, however the path is spelled.
      {"GET", "/../secret.txt", 404, "", {}},
      {"GET", "/%2e%2e/secret.txt", 404, "", {}},
      {"GET", "/%2E%2E%2Fsecret.txt", 404, "", {}},
      {"GET", "/sub/..%2f..%2fsecret.txt", 404, "", {}},
      {"GET", "/sub/%2e%2e/%2e%2e/secret.txt", 404, "", {}},
      {"GET", "/link_out.txt", 404, "", {}},
      {"GET", "/link_dir_out/secret.txt", 404, "", {}},
      {"GET", "/index.html%00.png", 404, "", {}},
      {"GET", "/%ff.html", 404, "", {}},
      {"GET", "/pipe", 404, "", {}},
      {"GET", "*", 404, "", {}},
      // The documentation folder.
      {"GET", "/docs-raw/", 200, "docs index", {{"cache-control", no_cache}}},
      {"GET", "/docs-raw", 301, "", {{"location", "/docs-raw/"}, {"cache-control", no_cache}}},
      {"GET", "/docs-raw/guide", 301, "", {{"location", "/docs-raw/guide/"}}},
      {"GET", "/docs-raw/guide/", 200, "guide index", {}},
      {"GET", "/docs-raw/../index.html", 404, "", {{"cache-control", no_cache}}},
      {"GET", "/docs-raw/missing", 404, "", {{"cache-control", no_cache}}},
      {"GET", "/docs-rawx", 404, "", {{"cache-control", public_cc}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    Response response = call(c.method, c.target);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
    for (const auto& [name, value] : c.headers) EXPECT_EQ(response.headers.get(name), value) << name;
    for (const std::string& name : c.absent) EXPECT_FALSE(response.headers.contains(name)) << name;
    // The server-wide headers are on every answer; the API's x-xss-protection never is.
    EXPECT_EQ(response.headers.get("content-security-policy"), kCsp);
    EXPECT_EQ(response.headers.get("x-frame-options"), "DENY");
    EXPECT_EQ(response.headers.get("x-content-type-options"), "nosniff");
    EXPECT_EQ(response.headers.get("referrer-policy"), "strict-origin-when-cross-origin");
    EXPECT_EQ(response.headers.get("permissions-policy"), "camera=(self), microphone=(), geolocation=(), payment=()");
    EXPECT_FALSE(response.headers.contains("x-xss-protection"));
  }
}

TEST_F(FrontEndTest, CompressesWhatTheClientAccepts) {
  struct Case {
    std::string target;
    std::string accept;
    std::string coding;  // expected content-encoding; empty: none
    bool vary;
  };
  const Case cases[] = {
      {"/app.js", "gzip", "gzip", true},
      {"/app.js", "deflate", "deflate", true},
      {"/app.js", "br", "br", true},
      {"/app.js", "zstd", "zstd", true},
      {"/app.js", "gzip, deflate, br, zstd", "br", true},
      {"/app.js", "gzip;q=1.0, br;q=0.5", "gzip", true},
      {"/app.js", "br;q=0, *;q=0.3", "zstd", true},
      {"/app.js", "identity", "", true},
      {"/app.js", "", "", true},
      {"/", "gzip", "gzip", true},
      {"/docs-raw/", "gzip", "", false},  // 10 bytes: below the threshold
      {"/tiny.txt", "gzip", "", false},
      {"/logo.png", "gzip", "", false},
      {"/icon.svg", "gzip", "gzip", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " accept-encoding: " + c.accept);
    std::map<std::string, std::string> headers;
    if (!c.accept.empty()) headers["accept-encoding"] = c.accept;
    Response response = call("GET", c.target, headers);
    ASSERT_EQ(response.status, 200);
    std::ifstream file(c.target == "/"                 ? temp_ / "static" / "index.html"
                       : c.target.starts_with("/docs") ? temp_ / "docs" / "index.html"
                                                       : temp_ / "static" / c.target.substr(1),
                       std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (c.coding.empty()) {
      EXPECT_FALSE(response.headers.contains("content-encoding"));
      EXPECT_EQ(response.headers.get("content-length"), std::to_string(expected.size()));
      EXPECT_EQ(response.body, expected);
    } else {
      EXPECT_EQ(response.headers.get("content-encoding"), c.coding);
      EXPECT_FALSE(response.headers.contains("content-length"));
      EXPECT_EQ(decode(c.coding, response.body), expected);
      if (c.target == "/app.js") {
        EXPECT_LT(response.body.size(), expected.size() / 4);
      }
    }
    EXPECT_EQ(response.headers.get("vary") == "accept-encoding", c.vary);
  }
}

TEST_F(FrontEndTest, HeadIsNeverCompressed) {
  Response response = call("HEAD", "/app.js", {{"accept-encoding", "gzip"}});
  EXPECT_EQ(response.status, 200);
  EXPECT_FALSE(response.headers.contains("content-encoding"));
  EXPECT_EQ(response.headers.get("content-length"), std::to_string(big_script().size()));
  EXPECT_EQ(response.body, "");
}

TEST_F(FrontEndTest, RevalidatesWithLastModified) {
  Response first = call("GET", "/index.html");
  auto last_modified = first.headers.get("last-modified");
  ASSERT_TRUE(last_modified);
  std::string stamp(*last_modified);

  Response unchanged = call("GET", "/index.html", {{"if-modified-since", stamp}});
  EXPECT_EQ(unchanged.status, 304);
  EXPECT_EQ(unchanged.body, "");
  EXPECT_EQ(unchanged.headers.get("cache-control"), kPublic);

  Response older = call("GET", "/index.html", {{"if-modified-since", "Sat, 01 Jan 2000 00:00:00 GMT"}});
  EXPECT_EQ(older.status, 200);
  Response unparsable = call("GET", "/index.html", {{"if-modified-since", "yesterday"}});
  EXPECT_EQ(unparsable.status, 200);
}

TEST_F(FrontEndTest, MissingOrEmptyFoldersServeNothing) {
  for (const fs::path& root : {temp_ / "absent", fs::path()}) {
    SCOPED_TRACE(root.string());
    handler_ = with_security_headers(make_front_end(root, root));
    EXPECT_EQ(call("GET", "/").status, 404);
    EXPECT_EQ(call("GET", "/static/index.html").status, 404);
    EXPECT_EQ(call("GET", "/docs-raw/").status, 404);
  }
}

TEST(SecurityHeadersTest, KeepValuesSetFurtherIn) {
  Handler handler = with_security_headers([](Request&) {
    Response response = Response::text(200, "{}");
    response.headers.set("x-frame-options", "SAMEORIGIN");
    response.headers.set("permissions-policy", "camera=(), microphone=(), geolocation=()");
    return response;
  });
  Request request;
  Response response = handler(request);
  EXPECT_EQ(response.headers.get("x-frame-options"), "SAMEORIGIN");
  EXPECT_EQ(response.headers.get("permissions-policy"), "camera=(), microphone=(), geolocation=()");
  EXPECT_EQ(response.headers.get("cache-control"), kNoCache);
  EXPECT_EQ(response.headers.get("content-security-policy"), kCsp);
}

TEST(HttpDateTest, FormatsAndParsesImfFixdate) {
  auto instant = std::chrono::sys_days{std::chrono::year{1994} / 11 / 6} + std::chrono::hours{8} +
                 std::chrono::minutes{49} + std::chrono::seconds{37};
  EXPECT_EQ(format_http_date(instant), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT"), instant);
  EXPECT_FALSE(parse_http_date("Sunday, 06-Nov-94 08:49:37 GMT"));
  EXPECT_FALSE(parse_http_date("Sun, 31 Feb 1994 08:49:37 GMT"));
}

TEST(HttpDateTest, TheDateOfAnAnswerFollowsTheSecond) {
  using std::chrono::milliseconds;
  const auto instant = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{23} +
                       std::chrono::minutes{59} + std::chrono::seconds{59};
  EXPECT_EQ(http_date_of(instant), "Sun, 01 Mar 2026 23:59:59 GMT");
  EXPECT_EQ(http_date_of(instant + milliseconds(999)), "Sun, 01 Mar 2026 23:59:59 GMT");
  EXPECT_EQ(http_date_of(instant + milliseconds(1000)), "Mon, 02 Mar 2026 00:00:00 GMT");
  EXPECT_EQ(http_date_of(instant - milliseconds(1)), "Sun, 01 Mar 2026 23:59:58 GMT") << "a clock set back";
}

}  // namespace
}  // namespace mendavor::http
