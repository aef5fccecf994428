#include "http/handler_lanes.h"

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

HandlerLanes::HandlerLanes(std::function<void(Job)> schedule) : schedule_(std::move(schedule)) {}

void HandlerLanes::post(std::uint64_t lane, Job job) {
  {
    std::lock_guard lock(mutex_);
    auto& jobs = waiting_[lane];
    if (jobs.empty()) turns_.push_back(lane);
    jobs.push_back(std::move(job));
  }
  schedule_([this] { take_turn(); });
}

void HandlerLanes::take_turn() {
  Job job;
  {
    std::lock_guard lock(mutex_);
    if (turns_.empty()) return;  // cannot happen: one turn is scheduled per job
    const std::uint64_t lane = turns_.front();
    turns_.pop_front();
    auto found = waiting_.find(lane);
    job = std::move(found->second.front());
    found->second.pop_front();
    if (found->second.empty()) {
      waiting_.erase(found);
    } else {
      turns_.push_back(lane);
    }
  }
  job();
}

}  // namespace mendavor::http
