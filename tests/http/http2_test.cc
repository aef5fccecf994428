// HTTP/2 with prior knowledge on the transport, over loopback: streams through the handler,
// body and head limits, bad and flooding input, time-outs, the connection count and the
// graceful stop. Seen from Debian's curl, nghttp and h2load, and from hand-made frames.
#include <gtest/gtest.h>

#include <thread>

#include "h2_frames.h"
#include "http/server.h"
#include "raw_client.h"
#include "support/required_tools.h"
#include "test_bodies.h"
#include "totp/tool.h"

namespace mendavor::http {
namespace {

using testing::RawClient;
using testing::ThreePieces;
namespace h2 = testing::h2;

constexpr std::size_t kBigSize = 2 * 1024 * 1024;

// A body of known size in pieces of 16 KiB, so it goes out as many DATA frames.
class BigBody final : public BodyStream {
 public:
  std::optional<std::uint64_t> size() const override { return kBigSize; }
  Result<std::string_view> next() override {
    std::size_t n = std::min(piece_.size(), kBigSize - sent_);
    sent_ += n;
    return std::string_view(piece_.data(), n);
  }

 private:
  std::string piece_ = std::string(16 * 1024, 'b');
  std::size_t sent_ = 0;
};

// Echoes what the transport made of the request:
// method|target|path|query|body|over-limit|peer|host|cookie|version.
Response echo(Request& request) {
  Response response;
  if (request.path == "/big") {
    response.stream = std::make_unique<BigBody>();
    return response;
  }
  if (request.path == "/chunked") {
    response.stream = std::make_unique<ThreePieces>();
    return response;
  }
  response = Response::text(
      200, fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", request.method, request.target, request.path, request.query,
                       request.body, request.body_over_limit, request.peer_address, request.header("host").value_or(""),
                       request.header("cookie").value_or(""), request.version));
  response.headers.add("Connection", "keep-alive");  // forbidden in HTTP/2: must not go out
  response.headers.add("X-Trace", "t1");
  return response;
}

BodyLimit small_limits(const Request& head) {
  if (head.path == "/small") return {16, BodyLimit::Exceeded::reject};
  if (head.path == "/deliver") return {16, BodyLimit::Exceeded::deliver};
  return {};
}

std::unique_ptr<Server> start_server(ServerOptions options = {}) {
  options.address = "127.0.0.1";
  options.port = 0;
  options.handler_threads = 2;
  auto server = Server::start(std::move(options), echo);
  EXPECT_TRUE(server.has_value()) << (server ? "" : server.error().message());
  return server ? std::move(*server) : nullptr;
}

std::string url(const Server& server, std::string_view path) {
  return "'http://127.0.0.1:" + std::to_string(server.port()) + std::string(path) + "'";
}

testing::ToolRun curl(const std::string& arguments) {
  return testing::run_tool("curl --http2-prior-knowledge -sS --max-time 30 " + arguments);
}

TEST(Http2Test, StreamsRunThroughTheHandlerWithTheSameAnswer) {
  auto server = start_server();
  const std::string port = std::to_string(server->port());

  auto get = curl("-D - -H 'cookie: a=1' -H 'cookie: b=2' " + url(*server, "/x/y?q=1"));
  ASSERT_EQ(get.status, 0);
  EXPECT_NE(get.output.find("HTTP/2 200"), std::string::npos) << get.output;
  EXPECT_NE(get.output.find("x-trace: t1"), std::string::npos) << "names go out in lower case";
  EXPECT_EQ(get.output.find("connection:"), std::string::npos) << "connection-specific fields are dropped";
  EXPECT_NE(get.output.find("date: "), std::string::npos);
  EXPECT_NE(get.output.find("GET|/x/y?q=1|/x/y|q=1||false|127.0.0.1|127.0.0.1:" + port + "|a=1; b=2|20"),
            std::string::npos)
      << get.output;

  auto post = curl("-d hello " + url(*server, "/p"));
  EXPECT_NE(post.output.find("POST|/p|/p||hello|false|"), std::string::npos) << post.output;

  auto head = curl("-I " + url(*server, "/h"));
  EXPECT_NE(head.output.find("HTTP/2 200"), std::string::npos) << head.output;
  const std::string head_body = "HEAD|/h|/h|||false|127.0.0.1|127.0.0.1:" + port + "||20";
  EXPECT_NE(head.output.find("content-length: " + std::to_string(head_body.size())), std::string::npos)
      << "the length of the body a GET would get, and no body: " << head.output;

  EXPECT_EQ(curl(url(*server, "/chunked")).output, "one,two,three");
  auto big = curl("-o /dev/null -w '%{size_download} %{http_code}' " + url(*server, "/big"));
  EXPECT_EQ(big.output, std::to_string(kBigSize) + " 200") << "a large stream goes out under flow control";
}

TEST(Http2Test, ManyStreamsShareOneConnection) {
  if (!testing::have_program("nghttp")) MENDAVOR_SKIP_WITHOUT_TOOL() << "nghttp (nghttp2-client) is not installed";
  auto server = start_server();
  // nghttp sends every URL on its one connection at once.
  std::string urls;
  for (int i = 0; i < 20; ++i) urls += " " + url(*server, "/n" + std::to_string(i));
  auto run = testing::run_tool("nghttp -n -s -t 30" + urls);
  ASSERT_EQ(run.status, 0) << run.output;
  std::size_t ok = 0;
  for (std::size_t at = run.output.find(" 200 "); at != std::string::npos; at = run.output.find(" 200 ", at + 1)) ++ok;
  EXPECT_EQ(ok, 20u) << run.output;
}

TEST(Http2Test, BodyAndHeadLimitsAnswerOnTheStreamOnly) {
  ServerOptions options;
  options.body_limit = small_limits;
  options.header_limit = 1024;
  auto server = start_server(options);

  auto declared = curl("-d " + std::string(100, 'x') + " -w ' %{http_code}' " + url(*server, "/small"));
  EXPECT_EQ(declared.output, "Failed to buffer the request body: length limit exceeded 413");
  auto delivered = curl("-d " + std::string(100, 'x') + " " + url(*server, "/deliver"));
  EXPECT_NE(delivered.output.find("POST|/deliver|/deliver|||true|"), std::string::npos) << delivered.output;
  auto big_head =
      curl("-o /dev/null -w '%{http_code}' -H 'x-big: " + std::string(2000, 'a') + "' " + url(*server, "/"));
  EXPECT_EQ(big_head.output, "431");

  // No content-length: the body runs over in DATA frames; the next stream is served as usual.
  RawClient client(server->port());
  ASSERT_TRUE(client.send(h2::opening() +
                          h2::frame(h2::kHeaders, h2::kEndHeaders, 1, h2::request_block("POST", "/small")) +
                          h2::frame(h2::kData, h2::kEndStream, 1, std::string(100, 'x')) +
                          h2::frame(h2::kHeaders, h2::kEndHeaders | h2::kEndStream, 3, h2::request_block("GET", "/"))));
  std::vector<h2::Frame> frames;
  for (int i = 0; i < 50 && !(h2::has_frame(frames, h2::kHeaders, 1) && h2::has_frame(frames, h2::kHeaders, 3)); ++i) {
    frames = h2::parse_frames(client.read_some(1));
  }
  ASSERT_TRUE(h2::has_frame(frames, h2::kHeaders, 1));
  ASSERT_TRUE(h2::has_frame(frames, h2::kHeaders, 3));
  EXPECT_EQ(h2::goaway_error(frames), -1) << "an over-long body ends its stream, not the connection";
}

TEST(Http2Test, AnAnswerBeforeTheBodyEndsLetsTheClientFinishSending) {
  ServerOptions options;
  options.body_limit = small_limits;
  auto server = start_server(options);

  // The declared length is over the limit, so the 413 goes out before any DATA; a client that
  // then sends its body as planned must not find its stream reset under it.
  RawClient client(server->port());
  ASSERT_TRUE(client.send(h2::opening() + h2::frame(h2::kHeaders, h2::kEndHeaders, 1,
                                                    h2::request_block("POST", "/small", {{"content-length", "100"}}))));
  std::vector<h2::Frame> frames;
  for (int i = 0; i < 50 && !h2::has_frame(frames, h2::kHeaders, 1); ++i)
    frames = h2::parse_frames(client.read_some(1));
  ASSERT_TRUE(h2::has_frame(frames, h2::kHeaders, 1)) << "the 413 comes before the body";
  ASSERT_TRUE(client.send(h2::frame(h2::kData, h2::kEndStream, 1, std::string(100, 'x')) +
                          h2::frame(h2::kHeaders, h2::kEndHeaders | h2::kEndStream, 3, h2::request_block("GET", "/"))));
  for (int i = 0; i < 50 && !h2::has_frame(frames, h2::kHeaders, 3); ++i)
    frames = h2::parse_frames(client.read_some(1));
  EXPECT_TRUE(h2::has_frame(frames, h2::kHeaders, 3));
  EXPECT_FALSE(h2::has_frame(frames, h2::kRstStream, 1)) << "a short rest of the body is read and dropped";
  EXPECT_EQ(h2::goaway_error(frames), -1);
}

TEST(Http2Test, BadOrFloodingInputEndsTheConnection) {
  auto server = start_server();
  auto repeat = [](const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  std::string resets;
  for (std::uint32_t id = 1; id < 4000; id += 2) {
    resets += h2::frame(h2::kHeaders, h2::kEndHeaders | h2::kEndStream, id, h2::request_block("GET", "/")) +
              h2::frame(h2::kRstStream, 0, id, std::string("\0\0\0\x08", 4));
  }
  struct Case {
    std::string name;
    std::string bytes;
    long goaway;  // the GOAWAY error code expected, or -1 when a close alone will do
  };
  const Case cases[] = {
      {"SETTINGS of a bad length", h2::frame(h2::kSettings, 0, 0, "12345"), 6},
      {"DATA on stream 0", h2::frame(h2::kData, 0, 0, "x"), 1},
      {"HPACK index 0", h2::frame(h2::kHeaders, h2::kEndHeaders | h2::kEndStream, 1, "\x80"), 9},
      {"CONTINUATION flood",
       h2::frame(h2::kHeaders, h2::kEndStream, 1, h2::request_block("GET", "/")) +
           repeat(h2::frame(h2::kContinuation, 0, 1, h2::literal("x-a", "b")), 1000),
       -1},
      {"reset flood", resets, -1},
      {"PING flood", repeat(h2::frame(h2::kPing, 0, 0, "12345678"), 1000000), -1},
      {"SETTINGS flood", repeat(h2::frame(h2::kSettings, 0, 0, ""), 1000000), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(server->port(), std::chrono::seconds(30));
    client.send(h2::opening() + c.bytes);  // may fail once the server has given up
    std::string received;
    EXPECT_TRUE(client.read_until_closed(received));
    if (c.goaway >= 0) {
      EXPECT_EQ(h2::goaway_error(h2::parse_frames(received)), c.goaway);
    }
  }
  EXPECT_EQ(curl(url(*server, "/after")).output.substr(0, 11), "GET|/after|") << "the server still serves";
}

TEST(Http2Test, TimeOutsCloseStalledConnections) {
  ServerOptions options;
  options.idle_timeout = std::chrono::milliseconds(300);
  options.read_timeout = std::chrono::milliseconds(300);
  options.write_timeout = std::chrono::milliseconds(300);
  auto server = start_server(options);
  std::string received;

  RawClient half_preface(server->port());
  ASSERT_TRUE(half_preface.send(h2::kPreface.substr(0, 10)));
  EXPECT_TRUE(half_preface.read_until_closed(received));
  EXPECT_EQ(received, "") << "a half preface gets no answer";

  RawClient stalled_body(server->port());
  ASSERT_TRUE(
      stalled_body.send(h2::opening() + h2::frame(h2::kHeaders, h2::kEndHeaders, 1, h2::request_block("POST", "/"))));
  EXPECT_TRUE(stalled_body.read_until_closed(received));
  EXPECT_FALSE(h2::has_frame(h2::parse_frames(received), h2::kHeaders, 1)) << "the request never ended";

  RawClient idle(server->port());
  ASSERT_TRUE(idle.send(h2::opening()));
  EXPECT_TRUE(idle.read_until_closed(received));
  EXPECT_EQ(h2::goaway_error(h2::parse_frames(received)), 0) << "an idle connection is closed with GOAWAY";

  // A client that stops reading: its window shuts after 64 KiB, then the write time-out runs.
  RawClient not_reading(server->port(), std::chrono::seconds(30));
  ASSERT_TRUE(not_reading.send(
      h2::opening() + h2::frame(h2::kHeaders, h2::kEndHeaders | h2::kEndStream, 1, h2::request_block("GET", "/big"))));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(not_reading.read_until_closed(received));
  EXPECT_LT(received.size(), kBigSize);
}

TEST(Http2Test, CountsAgainstTheConnectionLimit) {
  ServerOptions options;
  options.max_connections = 1;
  auto server = start_server(options);
  {
    RawClient http2(server->port());
    ASSERT_TRUE(http2.send(h2::opening()));
    ASSERT_FALSE(h2::parse_frames(http2.read_some(9)).empty());
    RawClient second(server->port());
    auto refused = second.read_response();
    ASSERT_TRUE(refused) << "the HTTP/2 connection holds the only place";
    EXPECT_EQ(refused->status, 503);
    EXPECT_TRUE(second.closed_by_peer());
  }
  // Once the HTTP/2 connection has gone, its place is free again.
  bool served = false;
  for (int attempt = 0; attempt < 100 && !served; ++attempt) {
    RawClient client(server->port());
    client.send("GET /free HTTP/1.1\r\nHost: x\r\n\r\n");
    auto response = client.read_response();
    served = response && response->status == 200;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(served);
}

TEST(Http2Test, StopSendsGoawayAndLetsTheOpenStreamFinish) {
  auto server = start_server();
  RawClient client(server->port(), std::chrono::seconds(30));
  ASSERT_TRUE(client.send(h2::opening() + h2::frame(h2::kHeaders, h2::kEndHeaders, 1, h2::request_block("POST", "/"))));
  ASSERT_FALSE(h2::parse_frames(client.read_some(9)).empty());

  server->stop();
  std::vector<h2::Frame> frames;
  for (int i = 0; i < 50 && !h2::has_frame(frames, h2::kGoaway); ++i) frames = h2::parse_frames(client.read_some(1));
  ASSERT_TRUE(h2::has_frame(frames, h2::kGoaway));
  EXPECT_EQ(h2::goaway_error(frames), 0);

  ASSERT_TRUE(client.send(h2::frame(h2::kData, h2::kEndStream, 1, "late")));
  std::string received;
  EXPECT_TRUE(client.read_until_closed(received));
  frames = h2::parse_frames(received);
  ASSERT_TRUE(h2::has_frame(frames, h2::kHeaders, 1)) << "the open stream is answered";
  std::string body;
  for (const h2::Frame& f : frames) {
    if (f.type == h2::kData && f.stream == 1) body += f.payload;
  }
  EXPECT_EQ(body.substr(0, 12), "POST|/|/||la");
  server->wait();
}

TEST(Http2Test, H2loadBoundedLoad) {
  if (!testing::have_program("h2load")) MENDAVOR_SKIP_WITHOUT_TOOL() << "h2load (nghttp2-client) is not installed";
  auto server = start_server();
  auto run = testing::run_tool("h2load -n 2000 -c 4 -m 10 -T 60 " + url(*server, "/load"));
  EXPECT_NE(run.output.find("2000 total, 2000 started, 2000 done, 2000 succeeded, 0 failed"), std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace mendavor::http
