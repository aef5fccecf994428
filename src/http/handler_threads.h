// A set of handler threads taking jobs from one queue. A thread that runs out of work waits a
// little before it sleeps: it watches the queue for a bounded time (`spin`), so a job that comes
// in a burst or right after the last one is taken without a wake-up through the kernel, which on a
// virtual machine costs an interrupt to another CPU and can start the woken thread milliseconds
// late. A job posted while enough threads watch wakes no one; otherwise it wakes one sleeper.
// Transport-internal: used by server.cc.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mendavor::http {

// How long an idle handler thread watches the queue before it sleeps: a few requests' time, so a
// burst is served without a wake-up per request, and an idle server sleeps again at once.
inline constexpr std::chrono::microseconds kIdleSpin{50};

// The server's threads that want a CPU now (the I/O threads, threads running a job, threads
// watching for one) against the CPUs the process may use. A thread watches for work only on a CPU
// that no other of them wants, and stops once they want more CPUs than there are: on a busy
// server a watcher would take the CPU from a thread with work. Thread-safe.
class CpuClaims {
 public:
  CpuClaims(std::size_t cpus, std::size_t claimed) : cpus_(cpus), claimed_(claimed) {}
  void claim() { claimed_.fetch_add(1); }
  void release() { claimed_.fetch_sub(1); }
  // Claims a CPU that no one wants; false when there is none.
  bool claim_spare() {
    std::size_t now = claimed_.load();
    while (now < cpus_) {
      if (claimed_.compare_exchange_weak(now, now + 1)) return true;
    }
    return false;
  }
  // Some CPU is wanted by none of the threads that claimed one (a caller that claimed one counts).
  bool spare() const { return claimed_.load() < cpus_; }
  bool oversubscribed() const { return claimed_.load() > cpus_; }

 private:
  const std::size_t cpus_;
  std::atomic<std::size_t> claimed_;
};

class HandlerThreads {
 public:
  using Job = std::function<void()>;

  struct Options {
    std::size_t threads = 1;
    std::function<void()> prepare;               // run once on each thread before it takes jobs (may be empty)
    std::chrono::microseconds spin = kIdleSpin;  // 0: an idle thread sleeps at once
    std::size_t most_spinning = 1;               // idle threads that watch the queue at once; the rest sleep
    CpuClaims* cpus = nullptr;                   // when given: running and watching threads claim a CPU
  };

  // Returns once every thread is prepared.
  explicit HandlerThreads(Options options);
  // Joins (see join).
  ~HandlerThreads();
  HandlerThreads(const HandlerThreads&) = delete;
  HandlerThreads& operator=(const HandlerThreads&) = delete;

  // Queues `job`; some thread runs it. Thread-safe. A job posted after join() began runs only if
  // a thread is still working through the queue (a job posting another, for example).
  void post(Job job);

  // Returns once every job posted so far has run and the threads have ended. Owner thread only.
  void join();

  // For tests: the wake-ups `post` asked for, and the idle threads now watching or asleep.
  std::uint64_t wake_ups() const { return wake_ups_.load(); }
  std::size_t spinning() const { return spinning_.load(); }
  std::size_t sleeping() const;

 private:
  void run();
  // Watches the queue for up to the spin time; true when a job came.
  bool spin_for_job();
  bool take_spinner_place();
  void run_job(Job& job);

  const std::chrono::microseconds spin_;
  const std::size_t most_spinning_;
  CpuClaims* const cpus_;
  std::vector<std::thread> threads_;

  mutable std::mutex mutex_;
  std::condition_variable job_posted_;
  std::deque<Job> jobs_;      // guarded by mutex_
  std::size_t sleeping_ = 0;  // guarded by mutex_
  bool ending_ = false;       // guarded by mutex_
  // Written under mutex_ beside jobs_, read without it by the watching threads.
  std::atomic<std::size_t> queued_{0};
  // Threads watching the queue: changed without the lock; post reads it under the lock, and a
  // watcher leaves the count before it takes the lock to look at the queue (see the .cc).
  std::atomic<std::size_t> spinning_{0};
  std::atomic<std::uint64_t> wake_ups_{0};
  std::atomic<bool> stop_watching_{false};  // set by join: a watcher stops at once
};

}  // namespace mendavor::http
