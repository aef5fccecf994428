// AfterAnswer: work a handler leaves for after its answer. One background thread runs the jobs in
// the order they were posted, so that the answer neither waits for them nor tells by its timing
// what they found: the password reset request answers at once, and only then is the address
// looked up and the mail sent, whether or not the address is known.
//
// The queue is bounded: a job posted to a full queue is dropped with a warning (the routes that post
// are rate limited, so only a flood fills it). A job that throws is logged and the thread goes on.
// Destroying the object (the last copy of the state, at shutdown) runs what is still queued first.
//
// Thread-safe. AppState carries one per state.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace mendavor::api {

class AfterAnswer {
 public:
  static constexpr std::size_t kDefaultCapacity = 256;

  explicit AfterAnswer(std::size_t capacity = kDefaultCapacity);
  AfterAnswer(const AfterAnswer&) = delete;
  AfterAnswer& operator=(const AfterAnswer&) = delete;
  // Runs every queued job (a hold ends), then stops the thread.
  ~AfterAnswer();

  // Queues `job`, named `what` in log lines; starts the thread on first use. False when the queue
  // is full: the job is dropped and a warning logged. Never blocks on the jobs.
  bool post(std::string_view what, std::function<void()> job);

  // Waits until every job posted before the call has run (tests and orderly hand-overs). Not while
  // held.
  void flush();

  // Holds the queued jobs until release(), so that a test sees what the answer did before them.
  void hold();
  void release();

 private:
  struct Job {
    std::string what;
    std::function<void()> run;
  };
  void run();
  static void run_job(const Job& job);

  // Constant after construction.
  const std::size_t capacity_;

  std::mutex mutex_;
  std::condition_variable wake_;  // the thread waits for work, a release or stop
  std::condition_variable idle_;  // flush waits for an empty queue and no job running
  std::deque<Job> queue_;         // guarded by mutex_
  bool running_ = false;          // guarded by mutex_
  bool held_ = false;             // guarded by mutex_
  bool stopping_ = false;         // guarded by mutex_
  std::thread thread_;            // started under mutex_ on the first post
};

// A fresh queue (the default of AppState::after_answer).
std::shared_ptr<AfterAnswer> make_after_answer();

}  // namespace mendavor::api
