#include "memory_budget.h"

#include <algorithm>

namespace pirvo {

MemoryBudget::Reservation::Reservation(Reservation&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
  other.budget_ = nullptr;
}

MemoryBudget::Reservation::~Reservation() {
  if (budget_ != nullptr) budget_->release(bytes_);
}

std::expected<MemoryBudget::Reservation, MemoryBudget::Refusal> MemoryBudget::reserve(uint64_t bytes) {
  if (bytes > capacity_) return std::unexpected(Refusal::larger_than_budget);
  std::unique_lock lock(mutex_);
  const uint64_t ticket = next_ticket_++;
  queue_.push_back(ticket);
  // Only the longest waiting job may take room, so a large job is not overtaken for ever by
  // small ones.
  const bool admitted =
      changed_.wait_for(lock, max_wait_, [&] { return queue_.front() == ticket && in_use_ + bytes <= capacity_; });
  queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
  changed_.notify_all();  // the next in line may fit now, or may have become the first
  if (!admitted) return std::unexpected(Refusal::timed_out);
  in_use_ += bytes;
  return Reservation(this, bytes);
}

size_t MemoryBudget::waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void MemoryBudget::release(uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    in_use_ -= bytes;
  }
  changed_.notify_all();
}

}  // namespace pirvo
