// Turn-taking between callers on the handler pool. Requests wait in a lane per caller (the client
// address with the credential it sends) and the pool takes one request of each lane in turn, so
// an integration with sixty-four requests waiting delays a staff member's request by about one of
// its own instead of all of them. A lane also runs on at most `per_lane` handler threads at once:
// one caller's flat-out requests then never make more threads want a core than there are cores,
// and another caller's request finds a thread and a core instead of waiting among them in the
// kernel's run queue, which knows nothing of callers. The turns of a caller over its share (more
// of its jobs waiting than it may run) go to handler threads of a lower CPU priority, and the
// other handler threads ask for short slices, so a quiet caller's thread that wakes takes a core
// from a busy caller's at once instead of at the kernel's next tick. Transport-internal: used by
// server.cc and the HTTP/2 files.
#pragma once

#include <chrono>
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
// `io_threads` transport threads: the CPUs the transport leaves, at least one, and at most
// `most` when it is not 0 (threads beyond what the handlers' shared resource serves at once, such
// as the database pool's connections, would only queue for it).
std::size_t threads_per_lane(std::size_t usable_cpus, std::size_t io_threads, std::size_t most = 0);

// The handler threads a turn is meant for: those at the process's own CPU priority, or those
// lowered by kLoweredNiceSteps (see lower_this_threads_priority), for callers over their share.
enum class TurnPriority { normal, lowered };

// How many steps of nice the lowered handler threads run above the process: they weigh about a
// tenth of a normal thread (110 against 1024), so where normal threads want every core a caller
// over its share still gets about a tenth of one: slowed, never stopped.
inline constexpr int kLoweredNiceSteps = 10;

// The slice the other handler threads ask for (the kernel's shortest): short enough that one that
// wakes preempts a thread of the default slice at once; it does not change their CPU share.
inline constexpr std::chrono::microseconds kPromptSlice{100};

// Raises the calling thread's nice value by `steps` (at most to 19). Unprivileged threads cannot
// undo it, so only threads that keep the lower priority for life call it. False when refused.
bool lower_this_threads_priority(int steps);

// Asks the kernel to let the calling thread run for at most `slice` at a time when others wait,
// and to let it preempt threads of longer slices when it wakes (the fair scheduler's slice
// request of Linux 6.12 and later). False when refused or not known to the kernel.
bool request_this_threads_slice(std::chrono::microseconds slice);

class HandlerLanes {
 public:
  using Job = std::function<void()>;
  using Schedule = std::function<void(Job, TurnPriority)>;

  // `schedule` gives the handler pool one turn to run, meant for threads of the given priority
  // (see post); `per_lane` is at least 1.
  HandlerLanes(Schedule schedule, std::size_t per_lane);
  // All turns on one set of threads.
  HandlerLanes(std::function<void(Job)> schedule, std::size_t per_lane);

  // Queues `job` in `lane`. Each turn runs the first job of the next lane in turn that runs fewer
  // than `per_lane` jobs, so every job runs once, in its lane's order; a turn is scheduled only
  // for a job that may run (see the .cc). A turn meant for the lowered threads is scheduled when
  // the job it frees leaves its lane over its share; a normal turn prefers a lane within its
  // share, and a lowered turn runs only a lane over it (finding none, it passes to the normal
  // threads).
  void post(std::uint64_t lane, Job job);

 private:
  void take_turn(TurnPriority priority);
  // Takes the next job to run and counts it as running in `lane`: for a normal turn, of a lane
  // within its share when one may run, else of any lane that may run; for a lowered turn, only of
  // a lane over its share (none: no job, and the turn passes to the normal threads).
  Job next_job_locked(TurnPriority priority, std::uint64_t& lane);
  bool may_run_locked(std::uint64_t lane) const;
  // More of the lane's jobs waiting and running than its share: some must wait.
  bool over_share_locked(std::uint64_t lane) const;
  void finished(std::uint64_t lane);
  void schedule_turn(TurnPriority priority);

  const Schedule schedule_;
  const std::size_t per_lane_;
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, std::deque<Job>> waiting_;  // only lanes with jobs
  std::unordered_map<std::uint64_t, std::size_t> running_;      // only lanes running jobs
  std::deque<std::uint64_t> turns_;                             // each lane with jobs once
};

}  // namespace mendavor::http
