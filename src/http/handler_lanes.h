// Turn-taking between callers on the handler pool. Requests wait in a lane per caller (the client
// address with the credential it sends) and the pool takes one request of each lane in turn, so
// an integration with sixty-four requests waiting delays a staff member's request by about one of
// its own instead of all of them. Transport-internal: used by server.cc and the HTTP/2 files.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace mendavor::http {

struct Request;

// The lane of a request: its peer address with the credential it carries (`Authorization`, else
// `X-Session-Id`). It only groups requests; nothing is checked here, and requests without a
// credential share their address's lane.
std::uint64_t lane_of(const Request& request);

class HandlerLanes {
 public:
  using Job = std::function<void()>;

  // `schedule` gives the handler pool one turn to run (see post).
  explicit HandlerLanes(std::function<void(Job)> schedule);

  // Queues `job` in `lane` and schedules one turn: each turn runs the first job of the lane
  // whose turn it is, so every job runs once, in its lane's order.
  void post(std::uint64_t lane, Job job);

 private:
  void take_turn();

  const std::function<void(Job)> schedule_;
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, std::deque<Job>> waiting_;  // only lanes with jobs
  std::deque<std::uint64_t> turns_;                             // each lane with jobs once
};

}  // namespace mendavor::http
