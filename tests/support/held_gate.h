// A gate that holds the threads that enter it until it is opened, so that a test sees how many
// are inside at once (a pool's threads, a verifier's slots) before it lets them go.
#pragma once

#include <condition_variable>
#include <mutex>

namespace mendavor::testing {

class HeldGate {
 public:
  // Counts the calling thread in and holds it until open().
  void enter() {
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return opened_; });
  }
  // Returns once `count` threads have entered in all.
  void wait_for_entered(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_ >= count; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    opened_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;      // guarded by mutex_
  bool opened_ = false;  // guarded by mutex_
};

}  // namespace mendavor::testing
