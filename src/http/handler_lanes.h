// Turn-taking between callers on the handler pool. Requests wait in a lane per caller (the client
// address with the credential it sends) and the pool takes one request of each lane in turn, so
// an integration with sixty-four requests waiting delays a staff member's request by about one of
// its own instead of all of them. A lane also runs on at most `per_lane` handler threads at once:
// one caller's flat-out requests then never make more threads want a core than there are cores,
// and another caller's request finds a thread and a core instead of waiting among them in the
// kernel's run queue, which knows nothing of callers. Transport-internal: used by server.cc and
// the HTTP/2 files.
#pragma once

#include <cstddef>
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

// The handler threads one caller may use at once on a server with `usable_cpus` CPUs and
// `io_threads` transport threads: the CPUs the transport leaves, at least one.
std::size_t threads_per_lane(std::size_t usable_cpus, std::size_t io_threads);

class HandlerLanes {
 public:
  using Job = std::function<void()>;

  // `schedule` gives the handler pool one turn to run (see post); `per_lane` is at least 1.
  HandlerLanes(std::function<void(Job)> schedule, std::size_t per_lane);

  // Queues `job` in `lane`. Each turn runs the first job of the next lane in turn that runs fewer
  // than `per_lane` jobs, so every job runs once, in its lane's order; a turn is scheduled only
  // for a job that may run (see the .cc).
  void post(std::uint64_t lane, Job job);

 private:
  void take_turn();
  // Takes the next job to run and counts it as running in `lane`.
  Job next_job_locked(std::uint64_t& lane);
  void finished(std::uint64_t lane);

  const std::function<void(Job)> schedule_;
  const std::size_t per_lane_;
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, std::deque<Job>> waiting_;  // only lanes with jobs
  std::unordered_map<std::uint64_t, std::size_t> running_;      // only lanes running jobs
  std::deque<std::uint64_t> turns_;                             // each lane with jobs once
};

}  // namespace mendavor::http
