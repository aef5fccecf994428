// The transport on a loopback port: keep-alive, the raw target, body limits, time-outs, the
// hand-over to HTTP/2, streamed bodies and the graceful stop, seen from a raw socket.
#include "http/server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <stdexcept>
#include <thread>

#include "h2_frames.h"
#include "http/compression.h"
#include "raw_client.h"
#include "test_bodies.h"

namespace mendavor::http {
namespace {

using testing::RawClient;
using testing::RawResponse;
using testing::ThreePieces;

// Echoes what the transport made of the request: method|target|path|query|body|over-limit|peer.
Response echo(Request& request) {
  if (request.path == "/throw") throw std::runtime_error("handler fault");
  if (request.path == "/chunked") {
    Response response;
    response.stream = std::make_unique<ThreePieces>();
    return response;
  }
  if (request.path == "/known-stream") {
    Response response;
    response.stream = make_string_stream("streamed body");
    return response;
  }
  return Response::text(200, fmt::format("{}|{}|{}|{}|{}|{}|{}", request.method, request.target, request.path,
                                         request.query, request.body, request.body_over_limit, request.peer_address));
}

std::unique_ptr<Server> start_server(ServerOptions options = {}, Handler handler = echo) {
  options.address = "127.0.0.1";
  options.port = 0;
  options.handler_threads = 2;
  auto server = Server::start(std::move(options), std::move(handler));
  EXPECT_TRUE(server.has_value()) << (server ? "" : server.error().message());
  return server ? std::move(*server) : nullptr;
}

TEST(ServerTest, KeepsTheConnectionAliveAndTheTargetAsSent) {
  auto server = start_server();
  RawClient client(server->port());
  ASSERT_TRUE(client.connected());

  ASSERT_TRUE(client.send("GET /a%2Fb/../c?x=%20y&company_id=a+b HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto first = client.read_response();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "GET|/a%2Fb/../c?x=%20y&company_id=a+b|/a%2Fb/../c|x=%20y&company_id=a+b||false|127.0.0.1");
  EXPECT_FALSE(first->headers.get("connection").has_value());
  EXPECT_TRUE(first->headers.get("date").has_value());

  // Two pipelined requests in one send, the second with a body, on the same connection.
  ASSERT_TRUE(
      client.send("GET /second HTTP/1.1\r\nHost: x\r\n\r\n"
                  "POST /third HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"));
  auto second = client.read_response();
  auto third = client.read_response();
  ASSERT_TRUE(second && third);
  EXPECT_EQ(second->body, "GET|/second|/second|||false|127.0.0.1");
  EXPECT_EQ(third->body, "POST|/third|/third||hello|false|127.0.0.1");
}

TEST(ServerTest, ClosesWhenTheClientAsksOrSpeaksHttp10) {
  auto server = start_server();
  {
    RawClient client(server->port());
    ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    auto response = client.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->headers.get("connection"), "close");
    EXPECT_TRUE(client.closed_by_peer());
  }
  {
    RawClient client(server->port());
    ASSERT_TRUE(client.send("GET / HTTP/1.0\r\nHost: x\r\n\r\n"));
    auto response = client.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(client.closed_by_peer());
  }
}

ServerOptions limited_to_ten_bytes() {
  ServerOptions options;
  options.body_limit = [](const Request& head) {
    BodyLimit limit{10, BodyLimit::Exceeded::reject};
    if (head.path == "/upload") limit.exceeded = BodyLimit::Exceeded::deliver;
    return limit;
  };
  return options;
}

// Memory that runs out while a request is read (here in deciding its body's limit) is answered
// 503 with Retry-After and the connection closed, never a reset; the server serves on.
TEST(ServerTest, MemoryThatRunsOutWhileReadingARequestIsAnsweredNotReset) {
  ServerOptions options;
  options.body_limit = [](const Request& head) -> BodyLimit {
    if (head.path == "/starved") throw std::bad_alloc();
    return {};
  };
  auto server = start_server(options);
  RawClient client(server->port());
  ASSERT_TRUE(client.send("POST /starved HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"));
  auto starved = client.read_response();
  ASSERT_TRUE(starved);
  EXPECT_EQ(starved->status, 503);
  EXPECT_EQ(starved->headers.get("retry-after"), "5");
  EXPECT_EQ(starved->headers.get("connection"), "close");
  EXPECT_TRUE(client.closed_by_peer());

  RawClient next(server->port());
  ASSERT_TRUE(next.send("GET /after HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto after = next.read_response();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

TEST(ServerTest, BodyLimitIsDecidedFromTheHead) {
  auto server = start_server(limited_to_ten_bytes());
  struct Case {
    std::string name;
    std::string request;
    int status;
    std::string body;
    bool closes;
  };
  const Case cases[] = {
      {"exactly the limit is read", "POST /json HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n0123456789", 200,
       "POST|/json|/json||0123456789|false|127.0.0.1", false},
      {"one byte more is refused from its length",
       "POST /json HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\n0123456789A", 413,
       "Failed to buffer the request body: length limit exceeded", true},
      {"a chunked body is refused when it passes the limit",
       "POST /json HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n012345\r\n6\r\n6789AB\r\n0\r\n\r\n",
       413, "Failed to buffer the request body: length limit exceeded", true},
      {"a delivering route sees the flag and a cut body",
       "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\n0123456789A", 200,
       "POST|/upload|/upload|||true|127.0.0.1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(server->port());
    ASSERT_TRUE(client.send(c.request));
    auto response = client.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->body, c.body);
    if (c.status == 413) {
      EXPECT_EQ(response->headers.get("content-type"), "text/plain; charset=utf-8");
    }
    if (c.closes) {
      EXPECT_EQ(response->headers.get("connection"), "close");
      EXPECT_TRUE(client.closed_by_peer());
    }
  }
}

// A client that sends its whole upload before it reads (as most do) still gets the answer to a
// body over the limit: the body is read and dropped first, never cut off mid-upload by a close,
// whether its length is announced or it comes in chunks.
TEST(ServerTest, ABodyOverTheLimitIsReadToItsEndBeforeTheAnswer) {
  auto server = start_server(limited_to_ten_bytes());
  // Well past what a close lingers for and what the sockets buffer on the way.
  const std::string body(32 * 1024 * 1024, 'x');
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
  std::string chunked;
  for (std::size_t sent = 0; sent < body.size(); sent += 0x10000) chunked += chunk;
  chunked += "0\r\n\r\n";
  const std::string announced = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  const std::string in_chunks = "Transfer-Encoding: chunked\r\n\r\n" + chunked;
  const struct {
    std::string path;
    const std::string& framed_body;
    int status;
  } cases[] = {
      {"/json", announced, 413}, {"/upload", announced, 200}, {"/json", in_chunks, 413}, {"/upload", in_chunks, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (&c.framed_body == &in_chunks ? " chunked" : ""));
    RawClient client(server->port());
    ASSERT_TRUE(client.send("POST " + c.path + " HTTP/1.1\r\nHost: x\r\n" + c.framed_body));
    auto response = client.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->headers.get("connection"), "close");
    EXPECT_TRUE(client.closed_by_peer());
  }
}

TEST(ServerTest, AnswersExpectContinueOnlyWithinTheLimit) {
  auto server = start_server(limited_to_ten_bytes());
  {
    RawClient client(server->port());
    ASSERT_TRUE(client.send("POST /json HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
    auto interim = client.read_response();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    EXPECT_TRUE(interim->headers.empty());
    ASSERT_TRUE(client.send("body"));
    auto response = client.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "POST|/json|/json||body|false|127.0.0.1");
  }
  {
    RawClient client(server->port());
    ASSERT_TRUE(client.send("POST /json HTTP/1.1\r\nHost: x\r\nContent-Length: 400\r\nExpect: 100-continue\r\n\r\n"));
    auto response = client.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 413);
  }
}

TEST(ServerTest, TimeOutsCloseIdleAndStalledConnections) {
  ServerOptions options;
  options.idle_timeout = std::chrono::milliseconds(200);
  options.read_timeout = std::chrono::milliseconds(200);
  auto server = start_server(options);

  RawClient silent(server->port());
  EXPECT_TRUE(silent.closed_by_peer()) << "a connection that never sends is closed";

  RawClient after_answer(server->port());
  ASSERT_TRUE(after_answer.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(after_answer.read_response());
  EXPECT_TRUE(after_answer.closed_by_peer()) << "a kept-alive connection that goes quiet is closed";

  RawClient stalled(server->port());
  ASSERT_TRUE(stalled.send("GET / HTTP/1.1\r\nHost: x\r\n"));  // the head never ends
  EXPECT_TRUE(stalled.closed_by_peer());

  RawClient stalled_body(server->port());
  ASSERT_TRUE(stalled_body.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nab"));
  EXPECT_TRUE(stalled_body.closed_by_peer());
}

TEST(ServerTest, HandsHttp2PriorKnowledgeToItsOwnHandler) {
  auto server = start_server();
  RawClient client(server->port());
  // The preface in two writes: the transport must wait for the whole of it.
  ASSERT_TRUE(client.send("PRI * HTTP/2.0\r\n"));
  ASSERT_TRUE(client.send("\r\nSM\r\n\r\n"));
  auto frames = testing::h2::parse_frames(client.read_some(9));
  ASSERT_FALSE(frames.empty()) << "no HTTP/1.1 answer may be written to an HTTP/2 client";
  EXPECT_EQ(frames.front().type, testing::h2::kSettings) << "the server's first HTTP/2 frame is its SETTINGS";

  // A request whose start looks like the preface for a while is plain HTTP/1.1.
  RawClient lookalike(server->port());
  ASSERT_TRUE(lookalike.send("PRI /x HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto response = lookalike.read_response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, "PRI|/x|/x|||false|127.0.0.1");
}

TEST(ServerTest, RefusesMalformedRequestsAndOversizedHeads) {
  ServerOptions options;
  options.header_limit = 1024;
  auto server = start_server(options);
  struct Case {
    std::string name;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"no version", "GET /\r\n\r\n", 400},
      {"two lengths", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"length and chunked",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"no host", "GET / HTTP/1.1\r\n\r\n", 400},
      {"two hosts", "GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400},
      {"chunks in HTTP/1.0", "POST / HTTP/1.0\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"head too large", "GET / HTTP/1.1\r\nX-Big: " + std::string(2000, 'a') + "\r\n\r\n", 431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(server->port());
    ASSERT_TRUE(client.send(c.request));
    auto response = client.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_TRUE(client.closed_by_peer());
  }
}

TEST(ServerTest, WritesStreamedBodiesWithCorrectFraming) {
  auto server = start_server();
  RawClient client(server->port());

  ASSERT_TRUE(client.send("GET /chunked HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto chunked = client.read_response();
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->headers.get("transfer-encoding"), "chunked");
  EXPECT_EQ(chunked->body, "one,two,three");

  ASSERT_TRUE(client.send("HEAD /known-stream HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto head = client.read_response(/*head_request=*/true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->headers.get("content-length"), "13");

  // Still in step after both: the framing of each answer was exact.
  ASSERT_TRUE(client.send("GET /known-stream HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto known = client.read_response();
  ASSERT_TRUE(known);
  EXPECT_EQ(known->body, "streamed body");
}

// More than a loopback socket takes at once, so the answer cannot go out in one write.
std::string large_body() {
  std::string body(24 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
  return body;
}

Response large_or_echo(Request& request) {
  if (request.path == "/large") return Response::text(200, large_body());
  return echo(request);
}

TEST(ServerTest, AnAnswerLargerThanTheSocketTakesArrivesWholeBeforeTheNextOne) {
  auto server = start_server({}, large_or_echo);
  RawClient client(server->port());
  ASSERT_TRUE(client.send("GET /large HTTP/1.1\r\nHost: x\r\n\r\nGET /after HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto large = client.read_response();
  auto after = client.read_response();
  ASSERT_TRUE(large && after);
  EXPECT_TRUE(large->body == large_body()) << "received " << large->body.size() << " bytes";
  EXPECT_EQ(after->body, "GET|/after|/after|||false|127.0.0.1");

  // HEAD gives the length alone; the connection stays in step.
  ASSERT_TRUE(client.send("HEAD /large HTTP/1.1\r\nHost: x\r\n\r\nGET /last HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto head = client.read_response(/*head_request=*/true);
  auto last = client.read_response();
  ASSERT_TRUE(head && last);
  EXPECT_EQ(head->headers.get("content-length"), std::to_string(large_body().size()));
  EXPECT_EQ(last->body, "GET|/last|/last|||false|127.0.0.1");
}

TEST(ServerTest, AClientThatStopsReadingALargeAnswerIsCutOffAfterTheWriteTimeOut) {
  ServerOptions options;
  options.write_timeout = std::chrono::milliseconds(200);
  auto server = start_server(options, large_or_echo);
  RawClient client(server->port());
  ASSERT_TRUE(client.send("GET /large HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // reads nothing meanwhile

  std::string received;
  EXPECT_TRUE(client.read_until_closed(received));
  EXPECT_LT(received.size(), large_body().size());
}

TEST(ServerTest, AHandlerExceptionIsAnswered500) {
  auto server = start_server();
  RawClient client(server->port());
  ASSERT_TRUE(client.send("GET /throw HTTP/1.1\r\nHost: x\r\n\r\nGET /after HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto failed = client.read_response();
  auto after = client.read_response();
  ASSERT_TRUE(failed && after);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(after->status, 200);
}

TEST(ServerTest, DropsResponseHeadersThatCouldSplitTheAnswer) {
  auto server = start_server({}, [](Request&) {
    Response response = Response::text(200, "ok");
    response.headers.add("x-evil", "a\r\nSet-Cookie: stolen=1");
    response.headers.add("bad name", "x");
    response.headers.add("content-length", "999");  // the transport owns the framing
    response.headers.add("x-fine", "kept");
    return response;
  });
  RawClient client(server->port());
  ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto response = client.read_response();
  ASSERT_TRUE(response);
  EXPECT_FALSE(response->headers.contains("x-evil"));
  EXPECT_FALSE(response->headers.contains("set-cookie"));
  EXPECT_EQ(response->headers.get("content-length"), "2");
  EXPECT_EQ(response->headers.get("x-fine"), "kept");
  EXPECT_EQ(response->body, "ok");
}

TEST(ServerTest, StopFinishesTheRunningRequestAndClosesTheRest) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto server = start_server({}, [&](Request& request) {
    if (request.path == "/slow") {
      entered.set_value();
      released.wait();
    }
    return Response::text(200, "done " + request.path);
  });

  RawClient idle(server->port());
  ASSERT_TRUE(idle.send("GET /quick HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(idle.read_response());

  RawClient busy(server->port());
  ASSERT_TRUE(busy.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

  server->stop();
  EXPECT_TRUE(idle.closed_by_peer()) << "an idle kept-alive connection closes at once";
  release.set_value();
  auto response = busy.read_response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, "done /slow");
  EXPECT_EQ(response->headers.get("connection"), "close");
  server->wait();

  RawClient late(server->port());
  EXPECT_FALSE(late.connected()) << "the listener is closed";
}

TEST(ServerTest, StopsOnAWatchedSignal) {
  auto server = start_server();
  server->stop_on_signals({SIGUSR2});
  ASSERT_EQ(::raise(SIGUSR2), 0);
  server->wait();  // returns only once the signal has stopped the server
  RawClient late(server->port());
  EXPECT_FALSE(late.connected());
}

TEST(ServerTest, ReportsABindFailure) {
  auto first = start_server();
  ServerOptions options;
  options.port = first->port();
  auto second = Server::start(options, echo);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), "Failed to bind address");
  ASSERT_EQ(second.error().causes().size(), 1u);
  EXPECT_FALSE(second.error().causes()[0].empty());

  options.address = "localhost";
  auto named = Server::start(options, echo);
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().text(), "Failed to bind address");
}

}  // namespace
}  // namespace mendavor::http
