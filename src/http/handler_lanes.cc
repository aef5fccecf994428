#include "http/handler_lanes.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "http/request.h"

namespace mendavor::http {

std::uint64_t lane_of(const Request& request) {
  std::string key = request.peer_address;
  key += '\n';
  if (auto credential = request.header("authorization")) {
    key += *credential;
  } else if (auto session = request.header("x-session-id")) {
    key += *session;
  }
  return std::hash<std::string>{}(key);
}

std::size_t threads_per_lane(std::size_t usable_cpus, std::size_t io_threads, std::size_t most) {
  const std::size_t left = usable_cpus > io_threads ? usable_cpus - io_threads : 1;
  return most != 0 ? std::max<std::size_t>(1, std::min(left, most)) : left;
}

namespace {

// The calling thread's nice value; nullopt when it cannot be read.
std::optional<int> this_threads_nice() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));  // -1 is valid: errno tells
  if (errno != 0) return std::nullopt;
  return nice;
}

// The kernel's struct sched_attr, first version (its `size` tells the kernel which): glibc has no
// wrapper, and <linux/sched/types.h> clashes with <sched.h>.
struct SchedAttr {
  std::uint32_t size;
  std::uint32_t sched_policy;
  std::uint64_t sched_flags;
  std::int32_t sched_nice;
  std::uint32_t sched_priority;
  std::uint64_t sched_runtime;  // for the fair scheduler: the slice asked for
  std::uint64_t sched_deadline;
  std::uint64_t sched_period;
};

}  // namespace

bool lower_this_threads_priority(int steps) {
  const std::optional<int> nice = this_threads_nice();
  return nice && ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), std::min(19, *nice + steps)) == 0;
}

bool request_this_threads_slice(std::chrono::microseconds slice) {
  const std::optional<int> nice = this_threads_nice();
  if (!nice) return false;
  SchedAttr attr{};
  attr.size = sizeof attr;
  attr.sched_policy = SCHED_OTHER;
  attr.sched_nice = *nice;
  attr.sched_runtime = static_cast<std::uint64_t>(std::chrono::nanoseconds(slice).count());
  return ::syscall(SYS_sched_setattr, ::gettid(), &attr, 0u) == 0;
}

HandlerLanes::HandlerLanes(Schedule schedule, std::size_t per_lane)
    : schedule_(std::move(schedule)), per_lane_(std::max<std::size_t>(1, per_lane)) {}

HandlerLanes::HandlerLanes(std::function<void(Job)> schedule, std::size_t per_lane)
    : HandlerLanes([schedule = std::move(schedule)](Job job, TurnPriority) { schedule(std::move(job)); }, per_lane) {}

// There are always as many turns to come as jobs that may run (a lane's waiting jobs up to its
// share less its running ones): a job posted schedules a turn when its lane's share has room for
// it, and a job that ends schedules one when that lets a held-back job of its lane run. So no
// handler thread wakes for a job that must wait, and no job that may run lacks a turn. Which
// threads a turn goes to only chooses where a job runs, never whether.
void HandlerLanes::post(std::uint64_t lane, Job job) {
  bool may_run = false;
  {
    std::lock_guard lock(mutex_);
    auto& jobs = waiting_[lane];
    if (jobs.empty()) turns_.push_back(lane);
    auto running = running_.find(lane);
    may_run = jobs.size() + (running == running_.end() ? 0 : running->second) < per_lane_;
    jobs.push_back(std::move(job));
  }
  // A job that may run at once leaves its lane within its share.
  if (may_run) schedule_turn(TurnPriority::normal);
}

void HandlerLanes::schedule_turn(TurnPriority priority) {
  schedule_([this, priority] { take_turn(priority); }, priority);
}

void HandlerLanes::take_turn(TurnPriority priority) {
  std::uint64_t lane = 0;
  Job job;
  {
    std::lock_guard lock(mutex_);
    job = next_job_locked(priority, lane);
  }
  // A lowered turn without a job: no caller over its share has one that may run any more (they
  // caught up since this turn was scheduled). The job it was scheduled for is a caller's within
  // its share, which must not run at the lowered priority behind a busy caller's work.
  if (!job && priority == TurnPriority::lowered) return schedule_turn(TurnPriority::normal);
  if (!job) return;
  struct Finish {  // counts the job as ended even when it throws
    HandlerLanes& lanes;
    std::uint64_t lane;
    ~Finish() { lanes.finished(lane); }
  } finish{*this, lane};
  job();
}

bool HandlerLanes::may_run_locked(std::uint64_t lane) const {
  auto running = running_.find(lane);
  return running == running_.end() || running->second < per_lane_;
}

bool HandlerLanes::over_share_locked(std::uint64_t lane) const {
  auto waiting = waiting_.find(lane);
  auto running = running_.find(lane);
  return (waiting == waiting_.end() ? 0 : waiting->second.size()) + (running == running_.end() ? 0 : running->second) >
         per_lane_;
}

HandlerLanes::Job HandlerLanes::next_job_locked(TurnPriority priority, std::uint64_t& lane) {
  const bool lowered = priority == TurnPriority::lowered;
  auto turn = std::find_if(turns_.begin(), turns_.end(), [&](std::uint64_t candidate) {
    return may_run_locked(candidate) && over_share_locked(candidate) == lowered;
  });
  if (turn == turns_.end() && !lowered) {  // no lane within its share: any job that may run
    turn =
        std::find_if(turns_.begin(), turns_.end(), [&](std::uint64_t candidate) { return may_run_locked(candidate); });
  }
  // Nothing for a lowered turn when no lane over its share may run; for a normal turn this cannot
  // happen, as a turn is scheduled per job that may run.
  if (turn == turns_.end()) return {};
  lane = *turn;
  turns_.erase(turn);
  auto found = waiting_.find(lane);
  Job job = std::move(found->second.front());
  found->second.pop_front();
  if (found->second.empty()) {
    waiting_.erase(found);
  } else {
    turns_.push_back(lane);
  }
  ++running_[lane];
  return job;
}

void HandlerLanes::finished(std::uint64_t lane) {
  bool frees_a_waiting_job = false;
  bool over_share = false;
  {
    std::lock_guard lock(mutex_);
    auto running = running_.find(lane);
    const std::size_t still_running = --running->second;
    if (still_running == 0) running_.erase(running);
    // A job the share held back (one beyond share less running) may run now.
    auto waiting = waiting_.find(lane);
    frees_a_waiting_job = waiting != waiting_.end() && waiting->second.size() >= per_lane_ - still_running;
    over_share = over_share_locked(lane);
  }
  if (frees_a_waiting_job) schedule_turn(over_share ? TurnPriority::lowered : TurnPriority::normal);
}

}  // namespace mendavor::http
