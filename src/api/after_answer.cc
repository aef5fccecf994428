// The queue of work left for after an answer.
#include "api/after_answer.h"

#include <exception>

#include "core/log.h"

namespace mendavor::api {

AfterAnswer::AfterAnswer(std::size_t capacity) : capacity_(capacity) {}

AfterAnswer::~AfterAnswer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    held_ = false;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool AfterAnswer::post(std::string_view what, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() < capacity_) {
      queue_.push_back(Job{std::string(what), std::move(job)});
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
      wake_.notify_one();
      return true;
    }
  }
  log::warn("the queue of work after answers is full ({} jobs); dropped: {}", capacity_, what);
  return false;
}

void AfterAnswer::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !running_; });
}

void AfterAnswer::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void AfterAnswer::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  wake_.notify_all();
}

void AfterAnswer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || (!held_ && !queue_.empty()); });
    if (queue_.empty()) return;  // stopping, and everything run
    Job job = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    lock.unlock();  // the job runs without the lock: post never waits for it
    run_job(job);
    job = Job{};  // what the job holds goes before the lock is taken again
    lock.lock();
    running_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

void AfterAnswer::run_job(const Job& job) {
  try {
    job.run();
  } catch (const std::exception& e) {
    log::warn("work after an answer failed ({}): {}", job.what, e.what());
  } catch (...) {
    log::warn("work after an answer failed ({})", job.what);
  }
}

std::shared_ptr<AfterAnswer> make_after_answer() {
  return std::make_shared<AfterAnswer>();
}

}  // namespace mendavor::api
