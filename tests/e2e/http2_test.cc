// HTTP/2 with prior knowledge against the real binary: every answer has the same status,
// headers (less the connection ones and `date`) and bytes as over HTTP/1.1 on the same port;
// streams share a connection; SIGTERM sends GOAWAY and the process exits 0.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "e2e/server_process.h"
#include "http/h2_frames.h"
#include "ledger/books.h"
#include "storage/pool.h"
#include "support/required_tools.h"
#include "support/temp_dir.h"
#include "totp/tool.h"

namespace mendavor::testing {
namespace {

struct CurlAnswer {
  std::string status_line;  // "HTTP/1.1 200 OK" or "HTTP/2 200"
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // lower-case names, sorted
  std::string body;
};

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

class Http2EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = free_port();
    server_.emplace(dir_.path(),
                    std::map<std::string, std::string>{{"PORT", std::to_string(port_)},
                                                       {"ADMIN_PASSWORD", "geheim"},
                                                       {"DATABASE_URL", "sqlite:" + (dir_ / "books.db").string()},
                                                       {"STATIC_DIR", MENDAVOR_SOURCE_DIR "/static"},
                                                       {"DOCS_DIR", MENDAVOR_SOURCE_DIR "/docs"}});
    ASSERT_TRUE(server_->wait_until_listening(port_)) << server_->stderr_text();
  }

  // One request with Debian's curl; `protocol` is "--http1.1" or "--http2-prior-knowledge".
  // The header fields that only frame an HTTP/1.1 connection, and `date`, are left out.
  CurlAnswer fetch(const std::string& protocol, const std::string& arguments, const std::string& path) {
    const auto head_file = dir_ / "head.txt";
    const auto body_file = dir_ / "body.bin";
    std::filesystem::remove(head_file);
    std::filesystem::remove(body_file);
    auto run =
        run_tool("curl -sS --max-time 30 " + protocol + " -D '" + head_file.string() + "' -o '" + body_file.string() +
                 "' " + arguments + " 'http://127.0.0.1:" + std::to_string(port_) + path + "'");
    EXPECT_EQ(run.status, 0) << protocol << " " << path;
    CurlAnswer answer;
    std::istringstream lines(read_file(head_file));
    std::string line;
    while (std::getline(lines, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.empty()) continue;
      if (answer.status_line.empty()) {
        answer.status_line = line;
        answer.status = std::atoi(line.substr(line.find(' ') + 1).c_str());
        continue;
      }
      auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      std::string value = line.substr(std::min(line.size(), colon + 2));
      if (name == "date" || name == "connection" || name == "keep-alive" || name == "transfer-encoding") continue;
      answer.headers.emplace_back(name, value);
    }
    std::sort(answer.headers.begin(), answer.headers.end());
    answer.body = read_file(body_file);
    return answer;
  }

  // Asks both ways and expects the same answer; returns the HTTP/2 one.
  CurlAnswer same_both_ways(const std::string& arguments, const std::string& path) {
    CurlAnswer one = fetch("--http1.1", arguments, path);
    CurlAnswer two = fetch("--http2-prior-knowledge", arguments, path);
    EXPECT_EQ(two.status_line.substr(0, 7), "HTTP/2 ") << two.status_line;
    EXPECT_EQ(one.status, two.status);
    EXPECT_EQ(one.headers, two.headers);
    EXPECT_EQ(one.body, two.body);
    return two;
  }

  std::string login() {
    CurlAnswer answer = fetch("--http2-prior-knowledge",
                              "-X POST -H 'content-type: application/json' "
                              "-d '{\"username\":\"admin\",\"password\":\"geheim\"}'",
                              "/api/v1/auth/login");
    EXPECT_EQ(answer.status, 200) << answer.body;
    const std::string key = "\"session_id\":\"";
    auto at = answer.body.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return answer.body.substr(at, answer.body.find('"', at) - at);
  }

  TempDir dir_;
  std::uint16_t port_ = 0;
  std::optional<ServerProcess> server_;
};

TEST_F(Http2EndToEnd, AnswersAsOverHttp11) {
  auto head =
      run_tool("curl --http2-prior-knowledge -sI --max-time 30 http://127.0.0.1:" + std::to_string(port_) + "/");
  EXPECT_EQ(head.output.substr(0, 10), "HTTP/2 200") << head.output;
  EXPECT_NE(head.output.find("\r\ncache-control: public, max-age=300, must-revalidate\r\n"), std::string::npos);

  auto index = same_both_ways("", "/");
  EXPECT_EQ(index.status_line, "HTTP/2 200");
  EXPECT_NE(std::find(index.headers.begin(), index.headers.end(),
                      std::pair<std::string, std::string>("cache-control", "public, max-age=300, must-revalidate")),
            index.headers.end());

  struct Case {
    std::string name;
    std::string arguments;
    std::string path;
    int status;
  };
  const Case cases[] = {
      {"static file", "", "/", 200},
      {"static file, gzip", "-H 'accept-encoding: gzip'", "/", 200},
      {"static file, brotli", "-H 'accept-encoding: br'", "/index.html", 200},
      {"documentation", "", "/docs-raw/", 200},
      {"missing file", "", "/missing.js", 404},
      {"wrong method", "-X POST", "/index.html", 405},
      {"API without a session", "", "/api/v1/ledger", 401},
      {"failed login with a body",
       "-X POST -H 'content-type: application/json' -d '{\"username\":\"admin\",\"password\":\"fout\"}'",
       "/api/v1/auth/login", 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(same_both_ways(c.arguments, c.path).status, c.status);
  }
  EXPECT_EQ(same_both_ways("", "/missing.js").body, "");

  const std::string session = login();
  ASSERT_FALSE(session.empty());
  const std::string with_session = "-H 'x-session-id: " + session + "'";
  auto ledger = same_both_ways(with_session, "/api/v1/ledger");
  EXPECT_EQ(ledger.status, 200);
  EXPECT_NE(ledger.body.find("\"items\":"), std::string::npos) << ledger.body;
  EXPECT_EQ(same_both_ways(with_session, "/api/v1/no-such-module").status, 404);
  EXPECT_EQ(same_both_ways(with_session + " -H 'accept-encoding: gzip'", "/api/v1/ledger").status, 200);
}

// An upload over the extract route's limit gets the route's answer whatever its framing: with its
// length announced, in chunks and over HTTP/2, never a connection ended mid-upload.
TEST_F(Http2EndToEnd, AnUploadOverTheRoutesLimitIsAnsweredWhateverItsFraming) {
  {
    auto storage = ledger::open_books("sqlite:" + (dir_ / "books.db").string());
    ASSERT_TRUE(storage);
    ASSERT_TRUE(storage->pool().execute(
        "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', 'ocr_enabled', 'true')", {}));
  }
  const std::string session = login();
  ASSERT_FALSE(session.empty());
  const auto scan = dir_ / "scan.png";
  // The limit is 10 MiB; this is well past it and past what the sockets buffer on the way.
  std::ofstream(scan, std::ios::binary) << std::string(48 * 1024 * 1024, 'x');
  // Without "Expect: 100-continue": the client sends its body at once, as one that does not wait.
  const std::string upload = "-H 'expect:' -H 'x-session-id: " + session + "' -F 'file=@" + scan.string() + "'";
  const std::pair<std::string, std::string> framings[] = {
      {"--http1.1", ""}, {"--http1.1", "-H 'transfer-encoding: chunked'"}, {"--http2-prior-knowledge", ""}};
  for (const auto& [protocol, framing] : framings) {
    SCOPED_TRACE(protocol + " " + framing);
    CurlAnswer answer = fetch(protocol, upload + " " + framing, "/api/v1/ocr/extract");
    EXPECT_EQ(answer.status, 400);
    EXPECT_NE(answer.body.find("upload error: the body is larger than 10485760 bytes"), std::string::npos)
        << answer.body;
  }
  // curl stops sending when the answer comes early; a client that sends its whole chunked body
  // before it reads must get the answer too.
  const std::string part = std::string(0x10000, 'x');
  std::string chunks = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"scan.png\"\r\n\r\n";
  chunks = fmt::format("{:x}\r\n{}\r\n", chunks.size(), chunks);
  for (int i = 0; i < 48 * 16; ++i) chunks += "10000\r\n" + part + "\r\n";
  RawClient client(port_, std::chrono::seconds(30));
  ASSERT_TRUE(client.send("POST /api/v1/ocr/extract HTTP/1.1\r\nHost: x\r\nx-session-id: " + session +
                          "\r\nContent-Type: multipart/form-data; boundary=B\r\nTransfer-Encoding: chunked\r\n\r\n" +
                          chunks + "0\r\n\r\n"));
  auto answer = client.read_response();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  EXPECT_NE(answer->body.find("upload error: the body is larger than 10485760 bytes"), std::string::npos)
      << answer->body;
}

TEST_F(Http2EndToEnd, StreamsShareOneConnectionBesideHttp11Clients) {
  // Debian's curl 7.88 cannot reuse a prior-knowledge connection for a second URL (it fails
  // that transfer with any server), so nghttp sends both URLs on its one connection.
  if (!have_program("nghttp")) MENDAVOR_SKIP_WITHOUT_TOOL() << "nghttp (nghttp2-client) is not installed";
  const std::string base = "http://127.0.0.1:" + std::to_string(port_);
  auto run = run_tool("nghttp -n -s -t 30 '" + base + "/' '" + base + "/index.html'");
  ASSERT_EQ(run.status, 0) << run.output;
  std::size_t ok = 0;
  for (std::size_t at = run.output.find(" 200 "); at != std::string::npos; at = run.output.find(" 200 ", at + 1)) ++ok;
  EXPECT_EQ(ok, 2u) << run.output;
  EXPECT_EQ(fetch("--http1.1", "", "/").status, 200) << "an HTTP/1.1 client on the same port is still served";
}

TEST_F(Http2EndToEnd, SigtermSendsGoawayAndExitsCleanly) {
  RawClient client(port_, std::chrono::seconds(30));
  ASSERT_TRUE(client.send(h2::opening()));
  ASSERT_FALSE(h2::parse_frames(client.read_some(9)).empty());
  EXPECT_EQ(server_->stop(), 0) << server_->stderr_text();
  std::string received;
  EXPECT_TRUE(client.read_until_closed(received));
  EXPECT_EQ(h2::goaway_error(h2::parse_frames(received)), 0);
}

}  // namespace
}  // namespace mendavor::testing
