// Supervision of the background loops.
#include "server/supervisor.h"

#include <exception>

#include "core/log.h"

namespace mendavor::server {

bool StopSignal::wait_for(std::chrono::steady_clock::duration duration) {
  std::unique_lock lock(mutex_);
  return !cv_.wait_for(lock, duration, [this] { return stopped_; });
}

void StopSignal::request_stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  cv_.notify_all();
}

bool StopSignal::stop_requested() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

Supervisor::Supervisor(std::chrono::steady_clock::duration restart_delay) : restart_delay_(restart_delay) {}

Supervisor::~Supervisor() {
  stop();
}

void Supervisor::supervise_loop(std::string name, LoopBody body) {
  threads_.emplace_back([this, name = std::move(name), body = std::move(body)] {
    while (!stop_.stop_requested()) {
      try {
        body(stop_);
        if (stop_.stop_requested()) return;
        log::info("background-task '{}' returned normally — restart in 60s", name);
      } catch (const std::exception& e) {
        log::error("background-task '{}' panicked: {} — restart in 60s", name, e.what());
      } catch (...) {
        log::error("background-task '{}' panicked: unknown error — restart in 60s", name);
      }
      if (!stop_.wait_for(restart_delay_)) return;
    }
  });
}

void Supervisor::stop() {
  stop_.request_stop();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

}  // namespace mendavor::server
