// The service's OCR worker processes: up to one per job slot, each holding its own engine. The
// first starts with the pool; another starts (one at a time) while jobs wait for a free one, and a
// worker beyond the first that has been idle for the quiet time is stopped, so a service at rest
// holds one engine. A job takes a free worker, sends it the upload and waits for the answer; a
// worker that dies on a page (or overruns the job time-out and is killed) costs that job alone,
// and a fresh worker takes its place while the others go on serving.
#pragma once

#include "worker_protocol.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pirvo {

struct WorkerLaunch {
  // The executable started as a worker (the service's own binary).
  std::string program;
  std::filesystem::path detection_model;
  std::filesystem::path recognition_model;
  unsigned slots = 1;
  std::chrono::milliseconds job_timeout{std::chrono::seconds(120)};
  // How long a worker beyond the last one running may stay idle before it is stopped.
  std::chrono::milliseconds idle_stop{std::chrono::seconds(60)};
};

class WorkerPool {
 public:
  // Starts every worker; returns once one of them has loaded the engine, or the load error when
  // none could.
  static std::expected<std::unique_ptr<WorkerPool>, OcrCoreError> start(WorkerLaunch launch);
  // Closes the workers' sockets and waits for them to end (a worker that does not is killed).
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Reads one image on a free worker (waiting for one): the worker's answer, or how the worker
  // ended while it read the image.
  std::expected<WorkerAnswer, std::string> run(const StepOptions& steps, std::string_view image);

 private:
  // pending: not running; started, one after another, while jobs wait for a free worker once a
  // first worker has loaded the engine. retiring: idle past the quiet time, its socket closed; it
  // ends by itself and its slot is pending again.
  enum class State { pending, starting, idle, busy, ended, broken, retiring };
  struct Worker {
    pid_t pid = -1;
    int socket = -1;  // the service's end
    int pidfd = -1;   // readable once the process has ended
    State state = State::pending;
    std::string ended_how;  // set when a busy worker ends
    // Why the start failed; while starting, set once its first answer is read and was an error.
    std::optional<OcrCoreError> load_error;
    std::chrono::steady_clock::time_point retry_at;
    std::chrono::steady_clock::time_point idle_since;  // while idle
  };
  struct Watched;

  explicit WorkerPool(WorkerLaunch launch);
  void spawn(Worker& worker);
  void reap(Worker& worker);
  void take_ready_answer(Worker& worker);
  void replace(Worker& worker);
  void mark_broken(Worker& worker, OcrCoreError why);
  void supervise();
  std::vector<Watched> watch_list();
  bool any_in(State state) const;
  size_t count_in(State state) const;
  // More jobs wait for a worker than there are idle ones.
  bool jobs_outnumber_idle_workers() const;
  // Stops the workers idle past the quiet time while another runs; when the next one may be due.
  std::optional<std::chrono::steady_clock::time_point> retire_quiet_workers();
  void become_idle(Worker& worker);
  // No worker is or will be serving: each failed to start, or waits behind one that failed.
  bool none_coming() const;
  const OcrCoreError& first_load_error() const;
  void wake_supervisor() const;

  const WorkerLaunch launch_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Worker> workers_;  // fixed size; guarded by mutex_
  bool stopping_ = false;        // guarded by mutex_
  bool engine_loaded_ = false;   // a worker has loaded the engine; guarded by mutex_
  size_t waiting_jobs_ = 0;      // jobs waiting for an idle worker; guarded by mutex_
  int wake_ = -1;                // eventfd that wakes the supervisor
  std::thread supervisor_;
};

}  // namespace pirvo
