// The background loops' supervisor: each loop runs on a thread of its own, is restarted after it
// ends or throws, and every wait in it ends early when the process stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mendavor::server {

// A stop signal that waits can watch. Thread-safe.
class StopSignal {
 public:
  // Waits `duration`; false when the stop came first (the caller then returns).
  bool wait_for(std::chrono::steady_clock::duration duration);
  void request_stop();
  bool stop_requested() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;  // guarded by mutex_
};

// A loop body: runs until the signal stops it (or it returns or throws).
using LoopBody = std::function<void(StopSignal&)>;

// Runs loops under supervision: a body that returns is logged "background-task '{name}' returned
// normally — restart in 60s", one that throws "background-task '{name}' panicked: {what} —
// restart in 60s"; either way it starts afresh after the restart delay. stop() ends every loop at
// its next wait and joins the threads.
class Supervisor {
 public:
  explicit Supervisor(std::chrono::steady_clock::duration restart_delay = std::chrono::seconds(60));
  ~Supervisor();
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  void supervise_loop(std::string name, LoopBody body);
  void stop();

 private:
  const std::chrono::steady_clock::duration restart_delay_;
  StopSignal stop_;
  std::vector<std::thread> threads_;
};

}  // namespace mendavor::server
