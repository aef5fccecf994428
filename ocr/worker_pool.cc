#include "worker_pool.h"

#include "log.h"
#include "worker.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace pirvo {
namespace {

using Clock = std::chrono::steady_clock;

// A worker that could not load the engine is tried again after this pause, not in a tight loop.
constexpr auto kRetryPause = std::chrono::seconds(5);
// How long a worker may take to end after its socket is closed at shutdown.
constexpr auto kShutdownGrace = std::chrono::seconds(5);

std::string describe_end(int status) {
  if (WIFSIGNALED(status)) {
    const int number = WTERMSIG(status);
    const char* name = ::sigabbrev_np(number);
    return fmt::format("the OCR worker ended by signal {} (SIG{})", number, name != nullptr ? name : "?");
  }
  return fmt::format("the OCR worker exited with code {}", WEXITSTATUS(status));
}

OcrCoreError start_error(std::string what) {
  return OcrCoreError{OcrErrorKind::engine_init, std::move(what)};
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Waits up to `grace` for the process behind `pidfd` to end.
// Why a job got no answer that the worker's own end will not tell: empty when the worker closed
// its socket (it died), else what the service ends it for.
std::string failure_of(const std::expected<std::string, FrameError>& frame, std::chrono::milliseconds job_timeout) {
  if (frame || frame.error() == FrameError::broken) return "the OCR worker answered in a form the service cannot read";
  if (frame.error() == FrameError::timed_out)
    return fmt::format("the OCR worker was stopped after {} s on this image",
                       std::chrono::duration_cast<std::chrono::seconds>(job_timeout).count());
  return {};
}

bool ended_within(int pidfd, std::chrono::milliseconds grace) {
  pollfd ended{pidfd, POLLIN, 0};
  return ::poll(&ended, 1, static_cast<int>(grace.count())) > 0;
}

}  // namespace

// One descriptor the supervisor waits on: a worker's end, or its first answer.
struct WorkerPool::Watched {
  size_t index;
  pid_t pid;
  bool ready_answer;  // the socket of a starting worker, else its pidfd
};

WorkerPool::WorkerPool(WorkerLaunch launch)
    : launch_(std::move(launch)), workers_(std::max(1u, launch_.slots)), wake_(::eventfd(0, EFD_CLOEXEC)) {}

std::expected<std::unique_ptr<WorkerPool>, OcrCoreError> WorkerPool::start(WorkerLaunch launch) {
  std::unique_ptr<WorkerPool> pool(new WorkerPool(std::move(launch)));
  if (pool->wake_ < 0) return std::unexpected(start_error(std::string("eventfd: ") + std::strerror(errno)));
  std::unique_lock lock(pool->mutex_);
  pool->spawn(pool->workers_.front());
  pool->supervisor_ = std::thread([raw = pool.get()] { raw->supervise(); });
  pool->changed_.wait(lock, [&] { return pool->any_in(State::idle) || pool->none_coming(); });
  if (!pool->any_in(State::idle)) {
    OcrCoreError error = pool->first_load_error();
    lock.unlock();
    return std::unexpected(std::move(error));
  }
  return pool;
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  wake_supervisor();
  if (supervisor_.joinable()) supervisor_.join();
  // A closed socket ends an idle worker; one still busy is killed after the grace.
  for (Worker& worker : workers_) close_fd(worker.socket);
  const auto deadline = Clock::now() + kShutdownGrace;
  for (Worker& worker : workers_) {
    if (worker.pidfd < 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!ended_within(worker.pidfd, std::max(left, std::chrono::milliseconds(0)))) ::kill(worker.pid, SIGKILL);
    ::waitpid(worker.pid, nullptr, 0);
    close_fd(worker.pidfd);
  }
  close_fd(wake_);
}

void WorkerPool::wake_supervisor() const {
  const uint64_t one = 1;
  if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
}

bool WorkerPool::any_in(State state) const {
  return std::any_of(workers_.begin(), workers_.end(), [&](const Worker& worker) { return worker.state == state; });
}

size_t WorkerPool::count_in(State state) const {
  return static_cast<size_t>(
      std::count_if(workers_.begin(), workers_.end(), [&](const Worker& worker) { return worker.state == state; }));
}

bool WorkerPool::jobs_outnumber_idle_workers() const {
  return waiting_jobs_ > count_in(State::idle);
}

void WorkerPool::become_idle(Worker& worker) {
  worker.state = State::idle;
  worker.idle_since = Clock::now();
  changed_.notify_all();
}

std::optional<Clock::time_point> WorkerPool::retire_quiet_workers() {
  const auto now = Clock::now();
  std::optional<Clock::time_point> next;
  for (Worker& worker : workers_) {
    if (worker.state != State::idle) continue;
    const size_t running = count_in(State::idle) + count_in(State::busy) + count_in(State::starting);
    if (running <= 1) break;
    const auto due = worker.idle_since + launch_.idle_stop;
    if (due > now) {
      next = next ? std::min(*next, due) : due;
      continue;
    }
    // A closed socket ends the worker; reap() then frees its slot.
    log_at(kTargetServer, LogLevel::debug, "OCR worker {} stops after a quiet time", worker.pid);
    close_fd(worker.socket);
    worker.state = State::retiring;
  }
  return next;
}

bool WorkerPool::none_coming() const {
  return any_in(State::broken) && std::all_of(workers_.begin(), workers_.end(), [](const Worker& worker) {
           return worker.state == State::broken || worker.state == State::pending;
         });
}

const OcrCoreError& WorkerPool::first_load_error() const {
  return *std::find_if(workers_.begin(), workers_.end(), [](const Worker& worker) {
            return worker.state == State::broken;
          })->load_error;
}

void WorkerPool::mark_broken(Worker& worker, OcrCoreError why) {
  close_fd(worker.socket);
  worker.state = State::broken;
  worker.load_error = std::move(why);
  worker.retry_at = Clock::now() + kRetryPause;
  changed_.notify_all();
}

// Starts a worker in this slot (under mutex_). posix_spawn starts it from a clean image: the
// service has threads by now, and a fork alone would copy their locks in whatever state they hold.
void WorkerPool::spawn(Worker& worker) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return mark_broken(worker, start_error(std::string("socketpair: ") + std::strerror(errno)));
  // dup2 onto the same number would leave close-on-exec set.
  if (ends[1] == kWorkerSocketFd) {
    const int moved = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kWorkerSocketFd + 1);
    ::close(ends[1]);
    ends[1] = moved;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], kWorkerSocketFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kWorkerSocketFd + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const std::string detection = launch_.detection_model.string(), recognition = launch_.recognition_model.string();
  const char* args[] = {launch_.program.c_str(), kWorkerMode.data(), detection.c_str(), recognition.c_str(), nullptr};
  pid_t pid = -1;
  const int failed =
      ::posix_spawn(&pid, launch_.program.c_str(), &actions, &attributes, const_cast<char* const*>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(ends[1]);
  if (failed != 0) {
    ::close(ends[0]);
    return mark_broken(
        worker, start_error(fmt::format("cannot start the OCR worker {}: {}", launch_.program, std::strerror(failed))));
  }
  // A worker that stops taking bytes cannot hold a job past its time-out.
  const auto send_limit = std::chrono::duration_cast<std::chrono::microseconds>(launch_.job_timeout).count();
  const timeval send_timeout{static_cast<time_t>(send_limit / 1'000'000),
                             static_cast<suseconds_t>(send_limit % 1'000'000)};
  ::setsockopt(ends[0], SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  worker.pid = pid;
  worker.socket = ends[0];
  worker.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (worker.pidfd < 0) {  // a worker whose end the supervisor cannot see must not serve
    const std::string why = std::strerror(errno);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return mark_broken(worker, start_error("pidfd_open: " + why));
  }
  worker.state = State::starting;
  worker.load_error.reset();
  wake_supervisor();
}

// Collects a worker that has ended (under mutex_): a busy one's end goes to its job, any other is
// replaced.
void WorkerPool::reap(Worker& worker) {
  int status = 0;
  ::waitpid(worker.pid, &status, 0);
  close_fd(worker.pidfd);
  const std::string how = describe_end(status);
  if (worker.state == State::busy) {
    worker.state = State::ended;
    worker.ended_how = how;
    changed_.notify_all();
    return;
  }
  if (worker.state == State::retiring) {
    worker.state = State::pending;
    return;
  }
  if (worker.state == State::starting) {
    OcrCoreError why = worker.load_error.value_or(start_error("the OCR worker ended while loading the engine: " + how));
    log_at(kTargetServer, LogLevel::error, "OCR worker {} could not load the engine: {}", worker.pid, why.display());
    return mark_broken(worker, std::move(why));
  }
  log_at(kTargetServer, LogLevel::warn, "OCR worker {} ended while idle ({}); a new one takes its place", worker.pid,
         how);
  replace(worker);
}

void WorkerPool::replace(Worker& worker) {
  close_fd(worker.socket);
  worker.ended_how.clear();
  if (stopping_) {
    worker.state = State::broken;
    return;
  }
  spawn(worker);
}

// The first frame of a starting worker: idle once its engine is loaded, else the load error (the
// worker then ends, and reap() marks it broken).
void WorkerPool::take_ready_answer(Worker& worker) {
  auto frame = read_frame(worker.socket, Clock::now() + std::chrono::seconds(1));
  std::optional<WorkerAnswer> loaded = frame ? decode_answer(*frame) : std::nullopt;
  if (loaded && *loaded) {
    log_at(kTargetServer, LogLevel::debug, "OCR worker {} has loaded the engine", worker.pid);
    engine_loaded_ = true;
    become_idle(worker);
    return;
  }
  worker.load_error = loaded ? loaded->error() : start_error("the OCR worker ended while loading the engine");
  ::kill(worker.pid, SIGKILL);  // a worker whose engine failed has nothing more to say
}

std::vector<WorkerPool::Watched> WorkerPool::watch_list() {
  std::vector<Watched> watched;
  for (size_t i = 0; i < workers_.size(); ++i) {
    Worker& worker = workers_[i];
    if (worker.state == State::broken && Clock::now() >= worker.retry_at) spawn(worker);
    // One at a time, and only while jobs wait: a load takes a core for a second or more, beside the
    // jobs already served, and each worker holds its models for as long as it runs.
    if (worker.state == State::pending && engine_loaded_ && !any_in(State::starting) && jobs_outnumber_idle_workers())
      spawn(worker);
    if (worker.pidfd >= 0) watched.push_back({i, worker.pid, false});
    if (worker.state == State::starting && !worker.load_error) watched.push_back({i, worker.pid, true});
  }
  return watched;
}

// The supervisor thread: notices workers that end (killed from outside, crashed while idle or on a
// job) and the first answer of starting ones, and retries the slots whose start failed.
void WorkerPool::supervise() {
  for (;;) {
    std::vector<Watched> watched;
    std::vector<pollfd> fds{{wake_, POLLIN, 0}};
    int timeout_ms = -1;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      watched = watch_list();
      for (const Watched& item : watched) {
        const Worker& worker = workers_[item.index];
        fds.push_back({item.ready_answer ? worker.socket : worker.pidfd, POLLIN, 0});
      }
      if (any_in(State::broken)) timeout_ms = static_cast<int>(std::chrono::milliseconds(kRetryPause).count());
      if (auto due = retire_quiet_workers()) {
        const auto until = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
        const int wait = static_cast<int>(std::clamp<int64_t>(until, 0, 24 * 3600 * 1000));
        timeout_ms = timeout_ms < 0 ? wait : std::min(timeout_ms, wait);
      }
    }
    if (::poll(fds.data(), fds.size(), timeout_ms) < 0 && errno != EINTR) return;
    if ((fds[0].revents & POLLIN) != 0) {
      uint64_t count = 0;
      (void)!::read(wake_, &count, sizeof count);
    }
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < watched.size(); ++i) {
      Worker& worker = workers_[watched[i].index];
      if (fds[i + 1].revents == 0 || worker.pid != watched[i].pid) continue;
      if (watched[i].ready_answer) {
        if (worker.state == State::starting && !worker.load_error) take_ready_answer(worker);
      } else if (worker.pidfd >= 0) {
        reap(worker);
      }
    }
  }
}

std::expected<WorkerAnswer, std::string> WorkerPool::run(const StepOptions& steps, std::string_view image) {
  std::unique_lock lock(mutex_);
  auto ready = [&] { return stopping_ || any_in(State::idle) || none_coming(); };
  if (!ready()) {
    ++waiting_jobs_;
    wake_supervisor();  // a job waits: time for another worker, if a slot is free
    changed_.wait(lock, ready);
    --waiting_jobs_;
  }
  if (stopping_) return std::unexpected(std::string("the service is stopping"));
  // The worker idle for the shortest time: the others stay idle and stop after the quiet time.
  auto free = workers_.end();
  for (auto it = workers_.begin(); it != workers_.end(); ++it)
    if (it->state == State::idle && (free == workers_.end() || it->idle_since > free->idle_since)) free = it;
  if (free == workers_.end()) return WorkerAnswer(std::unexpected(first_load_error()));
  Worker& worker = *free;
  worker.state = State::busy;
  const pid_t pid = worker.pid;
  const int socket = worker.socket;
  lock.unlock();

  const auto deadline = Clock::now() + launch_.job_timeout;
  std::expected<std::string, FrameError> frame = std::unexpected(FrameError::closed);
  if (write_frame(socket, encode_job(steps, image)))
    frame = read_frame(socket, deadline);
  else if (Clock::now() >= deadline)
    frame = std::unexpected(FrameError::timed_out);  // the worker took no bytes for the whole time-out
  std::optional<WorkerAnswer> answer = frame ? decode_answer(*frame) : std::nullopt;
  std::string how;
  if (!answer) how = failure_of(frame, launch_.job_timeout);

  lock.lock();
  if (answer && worker.state == State::busy) {
    become_idle(worker);
    wake_supervisor();  // its quiet time starts now
    return std::move(*answer);
  }
  // An overrun, a stuck or a garbled worker is ended here (under the lock, so the pid is still its
  // own); a worker that died ends by itself.
  if (!how.empty() && worker.state == State::busy) ::kill(pid, SIGKILL);
  changed_.wait(lock, [&] { return worker.state == State::ended; });
  if (how.empty()) how = worker.ended_how;
  log_at(kTargetServer, LogLevel::warn, "OCR worker {} ended on a job ({}); a new one takes its place", pid, how);
  replace(worker);
  changed_.notify_all();
  if (answer) return std::move(*answer);  // it answered before it ended
  return std::unexpected(std::move(how));
}

}  // namespace pirvo
