// The memory budget on its own: what fits is admitted, what cannot fit is refused at once, and the
// rest waits its turn in arrival order until room is given back or the wait runs out.
#include "memory_budget.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace pirvo {
namespace {

using namespace std::chrono_literals;
using Refusal = MemoryBudget::Refusal;

// Whether `count` reservations came to be waiting in the budget (a guard against a hang, not a
// measure of speed).
bool await_waiting(const MemoryBudget& budget, size_t count) {
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (budget.waiting() != count) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::future<bool> reserve_and_hold(MemoryBudget& budget, uint64_t bytes, std::shared_future<void> release) {
  return std::async(std::launch::async, [&budget, bytes, release] {
    auto reservation = budget.reserve(bytes);
    if (reservation) release.wait();
    return reservation.has_value();
  });
}

TEST(MemoryBudgetTest, AdmitsWhatFitsAndRefusesWhatNeverCan) {
  MemoryBudget budget(100, 0ms);
  auto first = budget.reserve(60);
  ASSERT_TRUE(first);
  auto second = budget.reserve(40);
  ASSERT_TRUE(second);
  EXPECT_EQ(budget.reserve(1).error(), Refusal::timed_out);  // full, and no wait allowed
  EXPECT_EQ(budget.reserve(101).error(), Refusal::larger_than_budget);
  { auto moved = std::move(*second); }  // handing a reservation on keeps one release
  EXPECT_TRUE(budget.reserve(40));
  EXPECT_EQ(budget.reserve(41).error(), Refusal::timed_out);
}

TEST(MemoryBudgetTest, AWaitingJobIsAdmittedWhenRoomIsGivenBack) {
  MemoryBudget budget(100, 20s);
  std::optional<MemoryBudget::Reservation> held(*budget.reserve(80));
  auto waiter = std::async(std::launch::async, [&] { return budget.reserve(50).has_value(); });
  ASSERT_TRUE(await_waiting(budget, 1));
  held.reset();
  EXPECT_TRUE(waiter.get());
  EXPECT_EQ(budget.waiting(), 0u);
}

TEST(MemoryBudgetTest, JobsAreAdmittedInArrivalOrder) {
  MemoryBudget budget(100, 20s);
  std::optional<MemoryBudget::Reservation> held(*budget.reserve(60));
  std::promise<void> release_large;
  auto large = reserve_and_hold(budget, 80, release_large.get_future().share());
  ASSERT_TRUE(await_waiting(budget, 1));
  // 30 would fit beside the 60 held, but the large job came first.
  std::promise<void> release_small;
  auto small = reserve_and_hold(budget, 30, release_small.get_future().share());
  EXPECT_TRUE(await_waiting(budget, 2));

  held.reset();
  EXPECT_TRUE(await_waiting(budget, 1));  // the large job took its room; the small one waits (80 + 30 > 100)
  release_large.set_value();
  EXPECT_TRUE(large.get());
  release_small.set_value();
  EXPECT_TRUE(small.get());
}

TEST(MemoryBudgetTest, AWaitRunsOutAndLeavesTheQueue) {
  MemoryBudget budget(100, 50ms);
  auto held = budget.reserve(100);
  ASSERT_TRUE(held);
  EXPECT_EQ(budget.reserve(10).error(), Refusal::timed_out);
  EXPECT_EQ(budget.waiting(), 0u);
}

}  // namespace
}  // namespace pirvo
