#include "http/handler_threads.h"

#include <utility>

namespace mendavor::http {

namespace {

// Tells the CPU this is a wait loop: it saves power and lets the core's other thread run.
void pause_a_moment() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

HandlerThreads::HandlerThreads(Options options)
    : spin_(options.spin), most_spinning_(options.most_spinning), cpus_(options.cpus) {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t prepared = 0;  // guarded by mutex
  for (std::size_t i = 0; i < options.threads; ++i) {
    threads_.emplace_back([&, this] {
      if (options.prepare) options.prepare();
      {
        std::lock_guard lock(mutex);  // notified under the lock: the waiter cannot leave before
        ++prepared;
        changed.notify_one();
      }
      run();
    });
  }
  std::unique_lock lock(mutex);
  changed.wait(lock, [&] { return prepared == options.threads; });
}

HandlerThreads::~HandlerThreads() {
  join();
}

// No job is left waiting while every thread sleeps: a post wakes a sleeper unless a watcher is
// counted for each queued job, and a watcher leaves the count before it takes the lock to look
// at the queue. So either the post read the count after the watcher left it (and wakes someone
// when needed), or the watcher takes the lock after the post and finds the job. The count is read
// before the job is shown to the watchers: a watcher that takes it at once then still counts, and
// wakes no one needlessly.
void HandlerThreads::post(Job job) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    const std::size_t watching = spinning_.load();
    jobs_.push_back(std::move(job));
    queued_.store(jobs_.size());
    wake = sleeping_ > 0 && jobs_.size() > watching;
  }
  if (wake) {
    wake_ups_.fetch_add(1);
    job_posted_.notify_one();
  }
}

void HandlerThreads::join() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  stop_watching_.store(true);
  job_posted_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

std::size_t HandlerThreads::sleeping() const {
  std::lock_guard lock(mutex_);
  return sleeping_;
}

void HandlerThreads::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!jobs_.empty()) {
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      queued_.store(jobs_.size());
      lock.unlock();
      run_job(job);
      job = nullptr;  // what the job holds is let go outside the lock
      lock.lock();
      continue;
    }
    if (ending_) return;
    lock.unlock();
    const bool came = spin_.count() > 0 && take_spinner_place() && spin_for_job();
    lock.lock();
    if (came || !jobs_.empty() || ending_) continue;
    ++sleeping_;
    job_posted_.wait(lock, [this] { return !jobs_.empty() || ending_; });
    --sleeping_;
  }
}

void HandlerThreads::run_job(Job& job) {
  if (!cpus_) return job();
  struct Claim {  // released even when the job throws
    CpuClaims& cpus;
    ~Claim() { cpus.release(); }
  };
  cpus_->claim();
  Claim claim{*cpus_};
  job();
}

bool HandlerThreads::take_spinner_place() {
  std::size_t now = spinning_.load();
  while (now < most_spinning_) {
    if (spinning_.compare_exchange_weak(now, now + 1)) {
      if (!cpus_ || cpus_->claim_spare()) return true;
      spinning_.fetch_sub(1);
      return false;
    }
  }
  return false;
}

bool HandlerThreads::spin_for_job() {
  const auto until = std::chrono::steady_clock::now() + spin_;
  bool came = false;
  while (!(came = queued_.load() > 0) && !stop_watching_.load() && !(cpus_ && cpus_->oversubscribed()) &&
         std::chrono::steady_clock::now() < until) {
    pause_a_moment();
  }
  if (cpus_) cpus_->release();
  spinning_.fetch_sub(1);  // before the lock is taken: see post
  return came;
}

}  // namespace mendavor::http
