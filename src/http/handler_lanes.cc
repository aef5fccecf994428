#include "http/handler_lanes.h"

#include <algorithm>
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

std::size_t threads_per_lane(std::size_t usable_cpus, std::size_t io_threads) {
  return usable_cpus > io_threads ? usable_cpus - io_threads : 1;
}

HandlerLanes::HandlerLanes(std::function<void(Job)> schedule, std::size_t per_lane)
    : schedule_(std::move(schedule)), per_lane_(std::max<std::size_t>(1, per_lane)) {}

// There are always as many turns to come as jobs that may run (a lane's waiting jobs up to its
// share less its running ones): a job posted schedules a turn when its lane's share has room for
// it, and a job that ends schedules one when that lets a held-back job of its lane run. So no
// handler thread wakes for a job that must wait, and no job that may run lacks a turn.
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
  if (may_run) schedule_([this] { take_turn(); });
}

void HandlerLanes::take_turn() {
  std::uint64_t lane = 0;
  Job job;
  {
    std::lock_guard lock(mutex_);
    job = next_job_locked(lane);
  }
  if (!job) return;
  struct Finish {  // counts the job as ended even when it throws
    HandlerLanes& lanes;
    std::uint64_t lane;
    ~Finish() { lanes.finished(lane); }
  } finish{*this, lane};
  job();
}

HandlerLanes::Job HandlerLanes::next_job_locked(std::uint64_t& lane) {
  auto turn = std::find_if(turns_.begin(), turns_.end(), [this](std::uint64_t candidate) {
    auto running = running_.find(candidate);
    return running == running_.end() || running->second < per_lane_;
  });
  if (turn == turns_.end()) return {};  // cannot happen: a turn is scheduled per job that may run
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
  {
    std::lock_guard lock(mutex_);
    auto running = running_.find(lane);
    const std::size_t still_running = --running->second;
    if (still_running == 0) running_.erase(running);
    // A job the share held back (one beyond share less running) may run now.
    auto waiting = waiting_.find(lane);
    frees_a_waiting_job = waiting != waiting_.end() && waiting->second.size() >= per_lane_ - still_running;
  }
  if (frees_a_waiting_job) schedule_([this] { take_turn(); });
}

}  // namespace mendavor::http
