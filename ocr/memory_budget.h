// Admission of recognition jobs by the memory they are expected to need. The whole job pool
// shares one budget: a job reserves its estimate before it decodes anything, waits its turn (in
// arrival order) for a bounded time when the budget is taken, and gives the reservation back when
// it ends. A job larger than the whole budget is refused at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>

namespace pirvo {

class MemoryBudget {
 public:
  enum class Refusal { larger_than_budget, timed_out };

  // Held while a job runs; gives its bytes back when destroyed.
  class Reservation {
   public:
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&&) = delete;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation();

   private:
    friend class MemoryBudget;
    Reservation(MemoryBudget* budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    MemoryBudget* budget_;
    uint64_t bytes_;
  };

  MemoryBudget(uint64_t capacity_bytes, std::chrono::milliseconds max_wait)
      : capacity_(capacity_bytes), max_wait_(max_wait) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Waits (at most max_wait, behind the jobs that came earlier) until `bytes` fit.
  std::expected<Reservation, Refusal> reserve(uint64_t bytes);

  uint64_t capacity() const { return capacity_; }
  size_t waiting() const;
  std::chrono::milliseconds max_wait() const { return max_wait_; }

 private:
  void release(uint64_t bytes);

  const uint64_t capacity_;
  const std::chrono::milliseconds max_wait_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t in_use_ = 0;         // guarded by mutex_
  uint64_t next_ticket_ = 0;    // guarded by mutex_
  std::deque<uint64_t> queue_;  // waiting tickets in arrival order; guarded by mutex_
};

}  // namespace pirvo
