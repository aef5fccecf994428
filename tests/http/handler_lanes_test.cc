// Turn-taking on the handler pool: one caller's queue never holds back another caller's request,
// and one caller never runs on more threads than its share.
#include "http/handler_lanes.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http/request.h"
#include "http/server.h"
#include "raw_client.h"

namespace mendavor::http {
namespace {

using namespace std::chrono_literals;

TEST(HandlerLanesTest, TakesOneJobOfEachLaneInTurn) {
  std::vector<HandlerLanes::Job> turns;  // the pool, run by hand
  HandlerLanes lanes([&](HandlerLanes::Job turn) { turns.push_back(std::move(turn)); }, 4);
  std::string ran;
  auto job = [&](std::string name) { return [&ran, name] { ran += name + " "; }; };

  for (const char* name : {"a1", "a2", "a3", "a4"}) lanes.post(1, job(name));
  lanes.post(2, job("b1"));
  lanes.post(3, job("c1"));
  lanes.post(3, job("c2"));
  ASSERT_EQ(turns.size(), 7u);
  for (std::size_t i = 0; i < turns.size(); ++i) {
    auto turn = std::move(turns[i]);  // a turn may schedule more, growing the vector
    turn();
  }
  EXPECT_EQ(turns.size(), 7u) << "no lane reached its share: no turn beyond one per job";

  EXPECT_EQ(ran, "a1 b1 c1 a2 c2 a3 a4 ");
}

// Counts what the jobs of lane 1 do; they stay running until released, as handlers blocked on
// the database or a slow client would.
class Held {
 public:
  HandlerLanes::Job held_job() {
    return [this] {
      std::unique_lock lock(mutex_);
      ++entered_;
      most_at_once_ = std::max(most_at_once_, ++running_);
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      --running_;
    };
  }
  HandlerLanes::Job free_job() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++free_ran_;
      changed_.notify_all();
    };
  }
  // A turn's end, whether it ran a job or found none it could run.
  void turn_ended() {
    std::lock_guard lock(mutex_);
    ++turns_ended_;
    changed_.notify_all();
  }
  bool wait_for(int entered, int free_ran, int turns_ended) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(
        lock, 10s, [&] { return entered_ >= entered && free_ran_ >= free_ran && turns_ended_ >= turns_ended; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  int most_at_once() {
    std::lock_guard lock(mutex_);
    return most_at_once_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  int running_ = 0;
  int most_at_once_ = 0;
  int free_ran_ = 0;
  int turns_ended_ = 0;
  bool released_ = false;
};

TEST(HandlerLanesTest, ALaneRunsOnNoMoreThreadsThanItsShare) {
  Held held;
  std::mutex threads_mutex;
  std::vector<std::thread> threads;  // a thread per turn: as many threads as the lanes ask for
  HandlerLanes lanes(
      [&](HandlerLanes::Job turn) {
        std::lock_guard lock(threads_mutex);
        threads.emplace_back([&held, turn = std::move(turn)] {
          turn();
          held.turn_ended();
        });
      },
      2);

  for (int i = 0; i < 5; ++i) lanes.post(1, held.held_job());
  lanes.post(2, held.free_job());

  // Two of lane 1 run and stay, and the other caller's job runs beside them; the three others of
  // lane 1 wait without waking a thread.
  ASSERT_TRUE(held.wait_for(2, 1, 1));
  EXPECT_EQ(held.entered(), 2);
  {
    std::lock_guard lock(threads_mutex);
    EXPECT_EQ(threads.size(), 3u);
  }

  held.release();
  ASSERT_TRUE(held.wait_for(5, 1, 6));
  EXPECT_EQ(held.most_at_once(), 2);
  // A turn's thread schedules any further turn before it ends: join until none is left.
  for (;;) {
    std::vector<std::thread> ending;
    {
      std::lock_guard lock(threads_mutex);
      ending.swap(threads);
    }
    if (ending.empty()) break;
    for (auto& thread : ending) thread.join();
  }
}

// The pool run by hand, each turn with the threads it is meant for.
struct PrioritizedTurns {
  std::vector<std::pair<HandlerLanes::Job, TurnPriority>> turns;
  HandlerLanes::Schedule schedule() {
    return [this](HandlerLanes::Job turn, TurnPriority priority) { turns.emplace_back(std::move(turn), priority); };
  }
  void run(std::size_t index) {
    auto turn = std::move(turns[index].first);  // a turn may schedule more, growing the vector
    turn();
  }
};

TEST(HandlerLanesTest, TurnsThatLeaveACallerOverItsShareAreMeantForTheLoweredThreads) {
  PrioritizedTurns pool;
  HandlerLanes lanes(pool.schedule(), 1);
  std::string ran;
  auto job = [&](std::string name) { return [&ran, name] { ran += name + " "; }; };

  for (const char* name : {"a1", "a2", "a3"}) lanes.post(1, job(name));
  lanes.post(2, job("b1"));
  ASSERT_EQ(pool.turns.size(), 2u) << "one turn for lane 1 within its share, one for lane 2";
  EXPECT_EQ(pool.turns[0].second, TurnPriority::normal);
  EXPECT_EQ(pool.turns[1].second, TurnPriority::normal);

  pool.run(0);  // b1: a normal turn serves the caller within its share first
  pool.run(1);  // a1; a2 may run next while a3 still waits: over its share
  ASSERT_EQ(pool.turns.size(), 3u);
  EXPECT_EQ(pool.turns[2].second, TurnPriority::lowered);
  pool.run(2);  // a2; a3 may run next and is the last: within its share
  ASSERT_EQ(pool.turns.size(), 4u);
  EXPECT_EQ(pool.turns[3].second, TurnPriority::normal);
  pool.run(3);
  EXPECT_EQ(pool.turns.size(), 4u);
  EXPECT_EQ(ran, "b1 a1 a2 a3 ");
}

TEST(HandlerLanesTest, NormalThreadsServeCallersWithinTheirShareFirstAndElseAnyThatMayRun) {
  PrioritizedTurns pool;
  HandlerLanes lanes(pool.schedule(), 2);
  std::string ran;
  auto job = [&](std::string name) { return [&ran, name] { ran += name + " "; }; };

  // Lane 1 has five jobs (over its share of 2) and comes first in turn; lane 2 has one.
  for (const char* name : {"a1", "a2", "a3", "a4", "a5"}) lanes.post(1, job(name));
  lanes.post(2, job("b1"));
  ASSERT_EQ(pool.turns.size(), 3u);
  lanes.post(3, job("c1"));
  ASSERT_EQ(pool.turns.size(), 4u);
  for (std::size_t i = 0; i < pool.turns.size(); ++i) pool.run(i);
  EXPECT_EQ(ran, "b1 c1 a1 a2 a3 a4 a5 ");
}

// A lowered turn scheduled while a caller was over its share runs when that caller has caught up
// and another caller's job waits in front: that job runs on a normal turn, which the lowered one
// hands on, and every job still runs once.
TEST(HandlerLanesTest, ALoweredTurnNeverRunsACallerWithinItsShare) {
  PrioritizedTurns pool;
  HandlerLanes lanes(pool.schedule(), 2);
  std::vector<std::pair<std::string, TurnPriority>> ran;
  TurnPriority running = TurnPriority::normal;
  auto job = [&](std::string name) { return [&, name] { ran.emplace_back(name, running); }; };
  auto run = [&](std::size_t index) {
    running = pool.turns[index].second;
    pool.run(index);
  };

  for (const char* name : {"a1", "a2", "a3", "a4", "a5"}) lanes.post(1, job(name));
  ASSERT_EQ(pool.turns.size(), 2u);
  run(0);  // a1; four wait, over the share of 2: lowered turn 2
  run(1);  // a2; three wait: lowered turn 3
  ASSERT_EQ(pool.turns.size(), 4u);
  EXPECT_EQ(pool.turns[2].second, TurnPriority::lowered);
  EXPECT_EQ(pool.turns[3].second, TurnPriority::lowered);
  lanes.post(2, job("b1"));  // normal turn 4
  run(2);                    // a3; lane 1 is within its share again (a4, a5): normal turn 5
  ASSERT_EQ(pool.turns.size(), 6u);
  EXPECT_EQ(pool.turns[5].second, TurnPriority::normal);

  run(3);  // lowered, and b1 comes first in turn: passed on to the normal threads as turn 6
  ASSERT_EQ(pool.turns.size(), 7u);
  EXPECT_EQ(pool.turns[6].second, TurnPriority::normal);
  EXPECT_EQ(ran.size(), 3u) << "the lowered turn ran nothing itself";
  for (std::size_t i = 4; i < pool.turns.size(); ++i) run(i);

  const std::vector<std::pair<std::string, TurnPriority>> expected = {
      {"a1", TurnPriority::normal}, {"a2", TurnPriority::normal}, {"a3", TurnPriority::lowered},
      {"b1", TurnPriority::normal}, {"a4", TurnPriority::normal}, {"a5", TurnPriority::normal}};
  EXPECT_EQ(ran, expected);
  EXPECT_EQ(pool.turns.size(), 7u) << "one turn per job, and the one passed on";
}

// The nice value of the calling thread.
int thread_nice() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

TEST(HandlerLanesTest, LoweringAThreadsPriorityLeavesTheOthersAlone) {
  const int before = thread_nice();
  int lowered = 0;
  std::thread([&] {
    ASSERT_TRUE(lower_this_threads_priority(kLoweredNiceSteps));
    lowered = thread_nice();
  }).join();
  EXPECT_EQ(lowered, std::min(19, before + kLoweredNiceSteps));
  EXPECT_EQ(thread_nice(), before);
}

// The threads of this process at nice value `nice` (the 19th field of /proc/self/task/*/stat).
std::set<std::string> threads_at_nice(int nice) {
  std::set<std::string> threads;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (text.empty()) continue;                               // the thread has ended meanwhile
    std::istringstream in(text.substr(text.rfind(')') + 2));  // the name may hold spaces
    std::string field;
    for (int i = 3; i <= 19 && in >> field; ++i) {
      if (i == 19 && std::stoi(field) == nice) threads.insert(task.path().filename().string());
    }
  }
  return threads;
}

// The slice the calling thread asked for, in nanoseconds (sched_getattr's sched_runtime).
std::uint64_t thread_slice_ns() {
  struct {
    std::uint32_t size, policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
  } attr{};
  if (::syscall(SYS_sched_getattr, ::gettid(), &attr, sizeof attr, 0u) != 0) return 0;
  return attr.runtime;
}

// Whether this kernel takes slice requests, asked on a thread of its own.
bool kernel_takes_slices() {
  bool taken = false;
  std::thread([&] { taken = request_this_threads_slice(kPromptSlice); }).join();
  return taken;
}

TEST(HandlerLanesTest, TheServerHasLoweredThreadsBesideThoseThatServeCallersWithinTheirShare) {
  const int base = thread_nice();
  const int lowered = std::min(19, base + kLoweredNiceSteps);
  const auto lowered_before = threads_at_nice(lowered);  // of servers of other tests still ending

  int handler_nice = -100;
  std::uint64_t handler_slice_ns = 0;
  std::uint64_t io_slice_ns = 0;
  ServerOptions options;
  options.handler_threads = 3;
  options.body_limit = [&](const Request&) {  // runs on the I/O thread
    io_slice_ns = thread_slice_ns();
    return BodyLimit{};
  };
  auto server = Server::start(options, [&](Request&) {
    handler_nice = thread_nice();
    handler_slice_ns = thread_slice_ns();
    return Response::text(200, "ok");
  });
  ASSERT_TRUE(server.has_value());
  std::vector<std::string> started;
  std::ranges::set_difference(threads_at_nice(lowered), lowered_before, std::back_inserter(started));
  EXPECT_EQ(started.size(), 3u) << "as many lowered threads as handler threads";

  testing::RawClient staff((*server)->port());
  ASSERT_TRUE(staff.send("GET / HTTP/1.1\r\nHost: x\r\nX-Session-Id: staff\r\n\r\n"));
  auto answer = staff.read_response();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(handler_nice, base) << "a caller within its share runs at the process's priority";
  if (kernel_takes_slices()) {
    const auto prompt_ns = static_cast<std::uint64_t>(std::chrono::nanoseconds(kPromptSlice).count());
    EXPECT_EQ(handler_slice_ns, prompt_ns);
    EXPECT_EQ(io_slice_ns, prompt_ns) << "the I/O thread reads every caller's request head";
  }
}

TEST(HandlerLanesTest, ALaneIsOneCallerOnOneAddress) {
  auto request = [](std::string peer, std::string header, std::string value) {
    Request r;
    r.peer_address = std::move(peer);
    if (!header.empty()) r.headers.add(header, value);
    return r;
  };
  const auto key = lane_of(request("10.0.0.1", "Authorization", "Bearer mdk-one"));
  EXPECT_EQ(lane_of(request("10.0.0.1", "authorization", "Bearer mdk-one")), key);
  EXPECT_NE(lane_of(request("10.0.0.1", "Authorization", "Bearer mdk-two")), key);
  EXPECT_NE(lane_of(request("10.0.0.2", "Authorization", "Bearer mdk-one")), key);
  EXPECT_NE(lane_of(request("10.0.0.1", "X-Session-Id", "s-1")), lane_of(request("10.0.0.1", "X-Session-Id", "s-2")));
  EXPECT_EQ(lane_of(request("10.0.0.1", "", "")), lane_of(request("10.0.0.1", "Accept", "*/*")));
}

TEST(HandlerLanesTest, ACallersShareIsTheCpusTheTransportLeaves) {
  struct Case {
    std::size_t cpus, io_threads, share;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{2, 1, 1}, Case{3, 1, 2}, Case{16, 1, 15}, Case{4, 2, 2}, Case{2, 4, 1}}) {
    EXPECT_EQ(threads_per_lane(c.cpus, c.io_threads), c.share) << c.cpus << " CPUs, " << c.io_threads << " io";
  }
  // Bounded by what the handlers share (the database pool's five connections), never below one.
  for (const Case& c : {Case{16, 1, 5}, Case{6, 1, 5}, Case{4, 1, 3}, Case{2, 1, 1}, Case{2, 4, 1}}) {
    EXPECT_EQ(threads_per_lane(c.cpus, c.io_threads, 5), c.share) << c.cpus << " CPUs, " << c.io_threads << " io";
  }
}

// The real server started from a thread that may run on one CPU: a caller whose request is held
// keeps its second request waiting, and another caller is answered meanwhile.
TEST(HandlerLanesTest, OnOneCpuACallerHoldsOneHandlerThreadAndAnotherIsServed) {
  std::mutex mutex;
  std::condition_variable changed;
  int held = 0;
  bool released = false;
  Handler handler = [&](Request& request) {
    if (request.header("authorization") == "Bearer integration") {
      std::unique_lock lock(mutex);
      ++held;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
    }
    return Response::text(200, "ok");
  };
  auto release = [&] {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  };
  struct ReleaseAtEnd {
    std::function<void()> release;
    ~ReleaseAtEnd() { release(); }
  } release_at_end{release};

  std::unique_ptr<Server> server;
  std::thread starter([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    ASSERT_EQ(::sched_getaffinity(0, sizeof one, &one), 0);
    int first = 0;
    while (!CPU_ISSET(first, &one)) ++first;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    auto started = Server::start(ServerOptions{}, handler);  // its threads inherit the one CPU
    ASSERT_TRUE(started.has_value());
    server = std::move(*started);
  });
  starter.join();
  ASSERT_TRUE(server);

  const std::string_view integration = "GET / HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer integration\r\n\r\n";
  testing::RawClient first(server->port());
  testing::RawClient second(server->port());
  ASSERT_TRUE(first.send(integration));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return held == 1; }));
  }
  ASSERT_TRUE(second.send(integration));
  testing::RawClient staff(server->port());
  ASSERT_TRUE(staff.send("GET / HTTP/1.1\r\nHost: x\r\nX-Session-Id: staff\r\n\r\n"));
  auto answer = staff.read_response();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(held, 1) << "the integration's second request waits for its first";
  }

  release();
  EXPECT_EQ(first.read_response()->status, 200);
  EXPECT_EQ(second.read_response()->status, 200);
}

}  // namespace
}  // namespace mendavor::http
