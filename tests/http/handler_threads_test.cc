// The handler threads' queue: every job runs, whether the idle threads watch the queue or sleep,
// and a job posted while a thread watches wakes no one.
#include "http/handler_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "support/held_gate.h"

namespace mendavor::http {
namespace {

using namespace std::chrono_literals;

// Far longer than any test: a watching thread never gives up on its own.
constexpr std::chrono::microseconds kWatchForever = std::chrono::hours(1);

template <typename Condition>
void wait_until(Condition condition) {
  while (!condition()) std::this_thread::yield();
}

struct Setting {
  const char* name;
  std::chrono::microseconds spin;
  std::size_t most_spinning;
};

// Producers post in bursts and wait for their last job each time, so the threads go idle, watch,
// fall asleep and are woken again many times; a lost wake-up would leave a producer waiting.
TEST(HandlerThreadsTest, EveryJobRunsWhetherIdleThreadsWatchOrSleep) {
  const Setting settings[] = {
      {"sleep at once", 0us, 0},
      {"one watcher", kIdleSpin, 1},
      {"every thread watches", kIdleSpin, 4},
      {"one watcher that never sleeps", kWatchForever, 1},
  };
  constexpr int kProducers = 3;
  constexpr int kBursts = 300;
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.name);
    std::atomic<int> ran{0};
    {
      HandlerThreads threads({.threads = 4, .spin = setting.spin, .most_spinning = setting.most_spinning});
      std::vector<std::thread> producers;
      for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
          for (int burst = 0; burst < kBursts; ++burst) {
            const int jobs = 1 + (burst + p) % 5;
            auto last = std::make_shared<std::promise<void>>();  // the job may still hold it when the wait ends
            std::future<void> done = last->get_future();
            for (int j = 0; j < jobs; ++j) {
              const bool is_last = j + 1 == jobs;
              threads.post([&ran, last, is_last] {
                ran.fetch_add(1);
                if (is_last) last->set_value();
              });
            }
            done.wait();
          }
        });
      }
      for (std::thread& producer : producers) producer.join();
    }
    int expected = 0;
    for (int p = 0; p < kProducers; ++p) {
      for (int burst = 0; burst < kBursts; ++burst) expected += 1 + (burst + p) % 5;
    }
    EXPECT_EQ(ran.load(), expected);
  }
}

TEST(HandlerThreadsTest, AJobPostedWhileAThreadWatchesWakesNoOne) {
  // Its jobs stay running until it opens, so the thread running one cannot go back to watching.
  // Declared before the threads: a job let go may still be leaving it when the test ends.
  testing::HeldGate held;
  HandlerThreads threads({.threads = 2, .spin = kWatchForever, .most_spinning = 1});
  wait_until([&] { return threads.spinning() == 1 && threads.sleeping() == 1; });

  threads.post([&] { held.enter(); });
  held.wait_for_entered(1);
  EXPECT_EQ(threads.wake_ups(), 0u) << "the watching thread took it";

  // The watcher is busy now: the next job wakes the sleeper, and both run at once.
  threads.post([&] { held.enter(); });
  held.wait_for_entered(2);
  EXPECT_EQ(threads.wake_ups(), 1u);
  held.open();
}

TEST(HandlerThreadsTest, IdleThreadsSleepAfterWatchingAndWakeForTheNextJob) {
  std::promise<void> first;
  std::promise<void> second;  // before the threads: they may still be setting it when the test ends
  HandlerThreads threads({.threads = 3, .spin = kIdleSpin, .most_spinning = 1});
  threads.post([&] { first.set_value(); });
  first.get_future().wait();
  wait_until([&] { return threads.sleeping() == 3; });
  EXPECT_EQ(threads.spinning(), 0u);

  const std::uint64_t before = threads.wake_ups();
  threads.post([&] { second.set_value(); });
  second.get_future().wait();
  EXPECT_EQ(threads.wake_ups(), before + 1);
}

TEST(HandlerThreadsTest, JoinRunsEveryJobPostedBeforeAndTheJobsTheyPost) {
  std::atomic<int> ran{0};
  HandlerThreads threads({.threads = 2});
  for (int i = 0; i < 100; ++i) {
    threads.post([&] {
      ran.fetch_add(1);
      threads.post([&] { ran.fetch_add(1); });
    });
  }
  threads.join();
  EXPECT_EQ(ran.load(), 200);
}

}  // namespace
}  // namespace mendavor::http
