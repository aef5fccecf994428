// The connection cap on a loopback port: one client address holds no more than its share, and
// connections that wait for a request make room for a new one. 127.0.0.2 and 127.0.0.3 are other
// clients to the server (every 127.x address is this machine on Linux).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "http/server.h"
#include "raw_client.h"

namespace mendavor::http {
namespace {

using testing::RawClient;
using namespace std::chrono_literals;

constexpr std::string_view kGet = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";

// Requests for "/hold" wait until released, so that their connections stay busy; others are
// answered with the peer's address.
class Holding {
 public:
  // Lets the held requests go when a test ends early, before its server waits for them.
  struct ReleaseAtEnd {
    Holding& holding;
    ~ReleaseAtEnd() { holding.release(); }
  };

  Handler handler() {
    return [this](Request& request) {
      if (request.path == "/hold") {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
      }
      return Response::text(200, request.peer_address);
    };
  }
  bool wait_until_held(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return held_ >= count; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;
  bool released_ = false;
};

std::unique_ptr<Server> start_capped(ServerOptions options, Handler handler) {
  options.address = "127.0.0.1";
  options.port = 0;
  options.handler_threads = 4;
  options.threads_per_caller = 4;  // the held requests of one address all run
  auto server = Server::start(std::move(options), std::move(handler));
  EXPECT_TRUE(server.has_value());
  return server ? std::move(*server) : nullptr;
}

int status_of_get(RawClient& client) {
  if (!client.send(kGet)) return 0;
  auto response = client.read_response();
  return response ? response->status : 0;
}

TEST(ConnectionCap, OneAddressHoldsNoMoreThanItsShareWhileItsConnectionsAreBusy) {
  struct Case {
    const char* name;
    bool unshared;  // the address is exempt (a reverse proxy)
    int third_status;
  };
  const Case cases[] = {
      {"a client address", false, 503},
      {"a proxy's address", true, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Holding holding;
    ServerOptions options;
    options.max_connections = 4;
    options.max_connections_per_address = 2;
    if (c.unshared) options.unshared_address = [](const std::string& address) { return address == "127.0.0.1"; };
    auto server = start_capped(options, holding.handler());
    Holding::ReleaseAtEnd release_at_end{holding};
    ASSERT_TRUE(server);

    RawClient first(server->port());
    RawClient second(server->port());
    ASSERT_TRUE(first.send("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(second.send("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(holding.wait_until_held(2));

    RawClient third(server->port());
    ASSERT_TRUE(third.send(kGet));
    auto answer = third.read_response();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.third_status);
    if (c.third_status == 503) {
      EXPECT_EQ(answer->body, "Too many connections");
      EXPECT_EQ(answer->headers.get("retry-after"), "1");
      EXPECT_TRUE(third.closed_by_peer());
    }

    RawClient other(server->port(), 10s, "127.0.0.2");
    EXPECT_EQ(status_of_get(other), 200) << "another address still finds room";

    holding.release();
    EXPECT_EQ(first.read_response()->status, 200);
    EXPECT_EQ(second.read_response()->status, 200);
  }
}

TEST(ConnectionCap, AConnectionWaitingForARequestMakesRoomForANewOne) {
  struct Case {
    const char* name;
    std::size_t max_connections;
    std::vector<const char*> waiting;  // opened in this order, none sends a request
    const char* newcomer;
    std::size_t closed;  // the index in `waiting` of the one closed to make room
  };
  const Case cases[] = {
      // The address that holds the most gives up its longest waiting, not the other address's.
      {"the cap is full", 3, {"127.0.0.2", "127.0.0.1", "127.0.0.1"}, "127.0.0.3", 1},
      {"the address is at its share", 10, {"127.0.0.1", "127.0.0.1"}, "127.0.0.1", 0},
      {"the address is at its share, another waits longer",
       10,
       {"127.0.0.2", "127.0.0.1", "127.0.0.1"},
       "127.0.0.1",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Holding holding;
    ServerOptions options;
    options.max_connections = c.max_connections;
    options.max_connections_per_address = 2;
    auto server = start_capped(options, holding.handler());
    Holding::ReleaseAtEnd release_at_end{holding};
    ASSERT_TRUE(server);

    std::vector<std::unique_ptr<RawClient>> waiting;
    for (const char* from : c.waiting) waiting.push_back(std::make_unique<RawClient>(server->port(), 10s, from));
    RawClient newcomer(server->port(), 10s, c.newcomer);
    EXPECT_EQ(status_of_get(newcomer), 200);

    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (i == c.closed) {
        EXPECT_TRUE(waiting[i]->closed_by_peer()) << "waiting connection " << i;
      } else {
        EXPECT_EQ(status_of_get(*waiting[i]), 200) << "waiting connection " << i << " is kept";
      }
    }
  }
}

}  // namespace
}  // namespace mendavor::http
