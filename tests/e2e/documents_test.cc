// Documents over a real socket: the upload route's body limit in the transport admits the
// largest file with its framing, and a download carries its headers to the client.
#include <gtest/gtest.h>

#include "e2e/e2e_session.h"
#include "e2e/server_process.h"
#include "support/temp_dir.h"

namespace mendavor::testing {
namespace {

using namespace std::string_literals;

constexpr std::string_view kSession = "e2e-documents-0123456789abcdef";

std::string upload_head(std::size_t length) {
  return "POST /api/v1/documents HTTP/1.1\r\nHost: localhost\r\nx-session-id: " + std::string(kSession) +
         "\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

std::string one_file_form(const std::string& name, const std::string& content) {
  return "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
         "\"\r\nContent-Type: text/html\r\n\r\n" + content + "\r\n--B--\r\n";
}

RawResponse send_upload(std::uint16_t port, const std::string& body) {
  RawClient client(port);
  client.send(upload_head(body.size()) + body);
  return client.read_response().value_or(RawResponse{});
}

TEST(DocumentsEndToEnd, TheUploadLimitAdmitsTheLargestFileAndADownloadIsSandboxed) {
  TempDir dir;
  std::uint16_t port = free_port();
  const std::string db = (dir / "books.db").string();
  ServerProcess server(dir.path(), {{"PORT", std::to_string(port)}, {"DATABASE_URL", "sqlite:" + db}});
  ASSERT_TRUE(server.wait_until_listening(port)) << server.stderr_text() << server.stdout_text();
  ASSERT_NO_FATAL_FAILURE(add_bookkeeper_session(db, kSession));

  // One byte over the largest file: read whole by the route, refused by its size check.
  const std::string png = "\x89PNG\r\n\x1A\n"s;
  auto too_large = send_upload(port, one_file_form("big.png", png + std::string(26'214'401 - png.size(), 'x')));
  EXPECT_EQ(too_large.status, 400);
  EXPECT_NE(too_large.body.find(R"("error_params":{"max_mb":"25"})"), std::string::npos) << too_large.body;

  // A body past the route's limit is answered from its head, as unreadable.
  RawClient past_limit(port);
  past_limit.send(upload_head(26'214'400 + 64 * 1024 + 1));
  auto unreadable = past_limit.read_response().value_or(RawResponse{});
  EXPECT_EQ(unreadable.status, 400);
  EXPECT_NE(unreadable.body.find("\"error_key\":\"error.import\""), std::string::npos) << unreadable.body;

  // HTML behind an image signature, sent as text/html, comes back as the image it claims to be.
  auto uploaded = send_upload(port, one_file_form("1<2>.html", "\xFF\xD8\xFF<script>alert(1)</script>"s));
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;
  const std::string marker = R"("id":")";
  std::size_t at = uploaded.body.find(marker);
  ASSERT_NE(at, std::string::npos) << uploaded.body;
  const std::string id = uploaded.body.substr(at + marker.size(), 36);
  RawClient reader(port);
  reader.send("GET /api/v1/documents/download?id=" + id +
              " HTTP/1.1\r\nHost: localhost\r\nx-session-id: " + std::string(kSession) + "\r\n\r\n");
  auto downloaded = reader.read_response().value_or(RawResponse{});
  EXPECT_EQ(downloaded.status, 200);
  EXPECT_EQ(downloaded.headers.get("content-type"), "image/jpeg");
  EXPECT_EQ(downloaded.headers.get("content-security-policy"), "sandbox");
  EXPECT_EQ(downloaded.headers.get("content-disposition"), R"(inline; filename="1_2_.html")");
  EXPECT_EQ(downloaded.body, "\xFF\xD8\xFF<script>alert(1)</script>"s);
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace mendavor::testing
