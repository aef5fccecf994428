// An integration's API key against a staff member's session on the same route, through the real
// server on loopback, measured with wrk in one run:
//   1. GET /api/v1/ledger at N clients through a session, then through an API key (goal: the key's
//      rate at least 80 % of the session's);
//   2. one session client's latency (p50, p99) alone, then while N key clients run (goal: its
//      p99 within 2x of the quiet figure): once with the key clients polling (each waits
//      `poll_ms` between its requests, as integrations do), once with them flat out, when they
//      take every core the server has and the session client waits its turn among them.
//
//   build/bench/api_key_bench [seconds=5] [clients=64] [threads=1] [poll_ms=20] [rounds=3]
//
// The latency part runs in `rounds`, each of: alone, beside polling keys, alone, beside flat-out
// keys, and one more run alone at the end; every run beside keys is compared with the mean p99 of
// the two runs alone right before and right after it. On a shared machine (or a virtual one, whose
// idle CPUs wake late when the host is busy) the p99 of one client alone moves by two or three
// times from one minute to the next, so a run beside keys compared with one run alone a minute
// earlier mostly measured the machine; the figures of every run are printed, with the machine's
// load and the CPU time its host took from it (steal) during each.
//
// The clients stand in for other machines: with three or more CPUs allowed, wrk runs on the last
// of them and the server on the others, so that the load generator's own threads do not queue
// the server's (nor the measuring client behind the server's); with five or more, the measuring
// client has the last CPU to itself and the N clients the one before it, so that its latency is
// not its wait behind the load generator. `threads` is wrk's for the N
// clients; the session client is one connection of one thread, its requests back to back.
//
// The key is used once before the runs, as an integration would have used it before; answers
// other than 2xx are counted and printed.
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "api/api_router.h"
#include "core/log.h"
#include "crypto/password.h"
#include "http/front_end.h"
#include "http/server.h"
#include "storage/pool.h"

#include "bench_books.h"

using namespace mendavor;

namespace {

const std::string kToken = "mdkbench-0123456789abcdef0123456789abcdef";

// "taskset -c N " when the clients have a CPU of their own: the N clients', the measuring one's.
std::string g_load_cpu_prefix;
std::string g_measuring_cpu_prefix;

int last_cpu_of(const cpu_set_t& set) {
  int last = CPU_SETSIZE - 1;
  while (!CPU_ISSET(last, &set)) --last;
  return last;
}

// Keeps the last allowed CPU for the clients (the last two, from five on: the measuring client's
// and the N clients') and the others for this process (the server), when three or more are
// allowed; returns what the split is, for the report.
std::string split_cpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 3) {
    return "server and clients share the allowed CPUs";
  }
  cpu_set_t server = allowed;
  const int measuring = last_cpu_of(server);
  CPU_CLR(measuring, &server);
  int load = measuring;
  if (CPU_COUNT(&allowed) >= 5) {
    load = last_cpu_of(server);
    CPU_CLR(load, &server);
  }
  if (::sched_setaffinity(0, sizeof server, &server) != 0) return "server and clients share the allowed CPUs";
  g_load_cpu_prefix = "taskset -c " + std::to_string(load) + " ";
  g_measuring_cpu_prefix = "taskset -c " + std::to_string(measuring) + " ";
  const std::string server_cpus = std::to_string(CPU_COUNT(&server)) + " CPUs for the server, ";
  if (load == measuring) return server_cpus + "CPU " + std::to_string(load) + " for wrk";
  return server_cpus + "CPU " + std::to_string(load) + " for the N clients' wrk, CPU " + std::to_string(measuring) +
         " for the measuring one";
}

struct WrkRun {
  double rate = 0;
  double p50_ms = 0;
  double p99_ms = 0;
  long refused = 0;      // answers other than 2xx and 3xx
  double steal_pct = 0;  // of the machine's CPU time during the run, taken by its host
  double load = 0;       // the one-minute load average at its end
};

// The machine's CPU time so far, all of it and the part its host took (steal), in ticks.
struct CpuTicks {
  long long total = 0;
  long long steal = 0;
};

CpuTicks cpu_ticks() {
  std::ifstream stat("/proc/stat");
  std::string cpu;
  long long field[8] = {};
  stat >> cpu;
  for (long long& value : field) stat >> value;
  CpuTicks ticks;
  for (long long value : field) ticks.total += value;
  ticks.steal = field[7];
  return ticks;
}

double load_average() {
  std::ifstream loadavg("/proc/loadavg");
  double load = 0;
  loadavg >> load;
  return load;
}

// "1.23ms", "456.00us", "1.02s" in milliseconds.
double milliseconds(double value, const char* unit) {
  std::string u(unit);
  if (u == "us") return value / 1000;
  if (u == "s") return value * 1000;
  if (u == "m") return value * 60000;
  return value;
}

// A wrk run; `script` (a Lua file) may make each connection pause between its requests.
WrkRun run_wrk(const std::string& url, const std::string& header, int seconds, int clients, int threads,
               const std::string& script = "") {
  const std::string& cpu_prefix = clients == 1 ? g_measuring_cpu_prefix : g_load_cpu_prefix;
  std::string command = cpu_prefix + "wrk --latency -t" + std::to_string(std::min(threads, clients)) + " -c" +
                        std::to_string(clients) + " -d" + std::to_string(seconds) + "s -H '" + header + "' " +
                        (script.empty() ? "" : "-s " + script + " ") + url + " 2>&1";
  WrkRun run;
  const CpuTicks before = cpu_ticks();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    double value = 0;
    char unit[8] = {};
    std::sscanf(line, " Requests/sec: %lf", &run.rate);
    std::sscanf(line, " Non-2xx or 3xx responses: %ld", &run.refused);
    if (std::sscanf(line, " 50%% %lf%7s", &value, unit) == 2) run.p50_ms = milliseconds(value, unit);
    if (std::sscanf(line, " 99%% %lf%7s", &value, unit) == 2) run.p99_ms = milliseconds(value, unit);
  }
  ::pclose(pipe);
  const CpuTicks after = cpu_ticks();
  if (after.total > before.total) {
    run.steal_pct =
        100.0 * static_cast<double>(after.steal - before.steal) / static_cast<double>(after.total - before.total);
  }
  run.load = load_average();
  return run;
}

void print(const std::string& what, const WrkRun& run) {
  std::printf("%-42s %7.0f req/s  p50 %6.2f ms  p99 %6.2f ms  refused %ld  (load %.1f, steal %.1f %%)\n", what.c_str(),
              run.rate, run.p50_ms, run.p99_ms, run.refused, run.load, run.steal_pct);
}

// The session client's runs of the latency part, in the order they ran.
struct LatencyRuns {
  std::vector<WrkRun> alone;     // one more than rounds * 2: before, between and after the others
  std::vector<WrkRun> beside;    // beside polling keys, then flat out, in each round
  std::vector<WrkRun> key_load;  // the key clients during each run in `beside`
};

// A run beside keys against the mean p99 of the runs alone right before and after it.
double ratio_to_neighbours(const LatencyRuns& runs, std::size_t beside) {
  const double alone = (runs.alone[beside].p99_ms + runs.alone[beside + 1].p99_ms) / 2;
  return alone > 0 ? runs.beside[beside].p99_ms / alone : 0.0;
}

// The bench user's API key for company `default`, stored as the key route stores one.
bool add_bench_key(storage::Pool& pool) {
  auto hash = crypto::hash_password(kToken);
  return hash && pool.execute(
                     "INSERT INTO api_keys (id, name, key_hash, key_prefix, user_id, company_id) "
                     "VALUES ('k1', 'bench', ?1, ?2, 'u1', 'default')",
                     {*hash, kToken.substr(0, 8)});
}

// The session client's run while `clients` key clients run (with `script`, when given).
std::pair<WrkRun, WrkRun> session_beside_keys(const std::string& url, const std::string& session,
                                              const std::string& key, int seconds, int clients, int threads,
                                              const std::string& script) {
  auto load = std::async(std::launch::async, [&] { return run_wrk(url, key, seconds + 2, clients, threads, script); });
  ::sleep(1);
  WrkRun loaded = run_wrk(url, session, seconds, 1, 1);
  return {loaded, load.get()};
}

// The latency part: `rounds` of alone, beside polling keys, alone, beside flat-out keys; then
// alone once more.
LatencyRuns latency_rounds(const std::string& url, const std::string& session, const std::string& key, int seconds,
                           int clients, int threads, const std::string& poll_script, int rounds) {
  LatencyRuns runs;
  for (int round = 0; round < rounds; ++round) {
    for (const std::string& script : {poll_script, std::string()}) {
      runs.alone.push_back(run_wrk(url, session, seconds, 1, 1));
      auto [beside, load] = session_beside_keys(url, session, key, seconds, clients, threads, script);
      runs.beside.push_back(beside);
      runs.key_load.push_back(load);
    }
  }
  runs.alone.push_back(run_wrk(url, session, seconds, 1, 1));
  return runs;
}

// Every run of the latency part, in the order they ran.
void print_latency(const LatencyRuns& runs) {
  for (std::size_t i = 0; i < runs.beside.size(); ++i) {
    const std::string round = "round " + std::to_string(i / 2 + 1) + ": ";
    print(round + "one session client alone", runs.alone[i]);
    print(round + (i % 2 == 0 ? "beside polling keys" : "beside flat-out keys"), runs.beside[i]);
    print("  (the key clients meanwhile)", runs.key_load[i]);
    std::printf("  p99 / mean p99 alone before and after: %.2f\n", ratio_to_neighbours(runs, i));
  }
  print("last: one session client alone", runs.alone.back());
}

// The medians of the p99s, and the highest and median ratio of each kind of run beside keys.
void print_latency_goal(const LatencyRuns& runs) {
  std::vector<double> alone;
  for (const WrkRun& run : runs.alone) alone.push_back(run.p99_ms);
  std::vector<double> beside[2];
  std::vector<double> ratios[2];
  for (std::size_t i = 0; i < runs.beside.size(); ++i) {
    beside[i % 2].push_back(runs.beside[i].p99_ms);
    ratios[i % 2].push_back(ratio_to_neighbours(runs, i));
  }
  std::printf("session p99 median alone %.2f ms, beside polling keys %.2f ms, beside flat-out keys %.2f ms\n",
              median(alone), median(beside[0]), median(beside[1]));
  for (int kind = 0; kind < 2; ++kind) {
    std::printf("session p99 beside %s / the runs alone around it (goal <= 2): highest %.2f, median %.2f\n",
                kind == 0 ? "polling keys" : "flat-out keys",
                *std::max_element(ratios[kind].begin(), ratios[kind].end()), median(ratios[kind]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  int clients = argc > 2 ? std::atoi(argv[2]) : 64;
  int threads = argc > 3 ? std::atoi(argv[3]) : 1;
  int poll_ms = argc > 4 ? std::atoi(argv[4]) : 20;
  int rounds = std::max(1, argc > 5 ? std::atoi(argv[5]) : 3);
  log::init("warn");
  const std::string cpus = split_cpus();  // before any thread of the server starts

  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-key-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  const std::string poll_script = (dir / "poll.lua").string();
  if (FILE* script = std::fopen(poll_script.c_str(), "w")) {
    std::fprintf(script, "function delay()\n  return %d\nend\n", poll_ms);
    std::fclose(script);
  }
  auto storage = fresh_database(dir / "books.db");
  if (!storage || !add_bench_user(storage->pool()) || !add_bench_key(storage->pool())) return 1;

  api::AppState state{.pool = *storage};
  auto router = api::api_router(state, *api::CorsPolicy::from_env(std::nullopt),
                                [](http::Request&) { return http::Response::empty(404); });
  // One caller's threads leave a database connection for the others, as the server sets them.
  auto server =
      http::Server::start(http::ServerOptions{.most_threads_per_caller = storage->pool().options().max_connections - 1},
                          http::with_security_headers(api::as_handler(router)));
  if (!server) return 1;

  const std::string url = "http://127.0.0.1:" + std::to_string((*server)->port()) + "/api/v1/ledger";
  const std::string session = "x-session-id: " + kSessionId;
  const std::string key = "authorization: Bearer " + kToken;
  run_wrk(url, key, 1, 1, 1);  // the integration's earlier use

  WrkRun by_session = run_wrk(url, session, seconds, clients, threads);
  WrkRun by_key = run_wrk(url, key, seconds, clients, threads);
  const LatencyRuns runs = latency_rounds(url, session, key, seconds, clients, threads, poll_script, rounds);
  std::printf("== GET /api/v1/ledger, %d clients, %d s per run, %d rounds; %s\n", clients, seconds, rounds,
              cpus.c_str());
  print("session clients", by_session);
  print("API key clients", by_key);
  print_latency(runs);
  std::printf("\nkey rate / session rate: %.2f (goal >= 0.80)\n",
              by_session.rate > 0 ? by_key.rate / by_session.rate : 0.0);
  print_latency_goal(runs);
  std::printf("(a p99 of 0 means no answer came within wrk's 2 s time-out)\n");

  (*server)->stop();
  server->reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return by_session.rate > 0 && by_key.rate > 0 ? 0 : 1;
}
