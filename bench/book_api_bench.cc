// The cost of booking through POST /api/v1/journals/book over loopback (wrk with bench/book.lua,
// which varies every body), in one run:
//
//   1. the API rate at 8 clients beside bare SQLite inserts of the same rows, one commit per
//      booking (target: the API reaches at least 50 %);
//   2. the cost of one booking (one client, keep-alive) with 100,000 bookings of history beside
//      empty books (target: at most 1.2 times), for bookings without and with a relation, on
//      history that came three ways: written before the server opened the books; written straight
//      into books the server has open, booked right after (no restart, so no statistics but those
//      the server gathers itself); and brought by an XAF import (the export of the first books)
//      into books the server has open, booked right after;
//   3. the fdatasync calls per booking at 8 clients (target: at most 1.2), counted by a VFS shim
//      around every file SQLite syncs, request audit rows included.
//
//   build/bench/book_api_bench [seconds=3] [history=100000] [rounds=4]
//   BOOK_BENCH_STATEMENTS=1 build/bench/book_api_bench ...   (each run also prints its costliest
//                                                             statements and the syncs' time)
//
// Part 2 runs in rounds, and a round runs every case once, each between two runs of the same kind
// of booking on empty books of the round, so that a case and its empty books are measured within
// seconds of each other on the same machine load. Every round fills books of its own, so the
// cases "into open books" and "after an import" are always booked within the first minute after
// their fill; the kind booked first in a round alternates, so both kinds meet the fill's first
// seconds. A case's ratio is taken in each round against the mean of the two empty runs beside
// it; the figure is the median of the rounds' ratios, beside the lowest and the highest.
//
// Each booked request runs the whole road: the layers and the session lookup, the JSON reader,
// the base-currency setting, the near-duplicate search, the booking's write transaction, the five
// check switches and the posting checks, the approval rules (none match) and the audit row. The
// history is as dense as it gets: the same accounts and the same days of 2024 as the new bookings,
// and a hundred bookings of the relation that the bookings with a relation name.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "api/api_router.h"
#include "core/log.h"
#include "http/front_end.h"
#include "http/server.h"
#include "ledger/books.h"
#include "storage/pool.h"
#include "xaf/audit_file_import.h"
#include "xaf/xaf_export.h"

#include "bench_books.h"
#include "sync_counter.h"

using namespace mendavor;

namespace {

// ---------------------------------------------------------------- databases (bench_books.h)

// The rows one booking writes, as book.lua varies them: the date, the period and the amount.
struct BookingRows {
  std::string date;
  int period;
  std::string amount;
};

BookingRows rows_of(long counter) {
  int month = static_cast<int>(counter % 12 + 1);
  return {fmt::format("2024-{:02}-{:02}", month, counter % 28 + 1), month,
          fmt::format("{}.{:02}", 100 + counter / 100, counter % 100)};
}

// Writes booking `id` the way the booking service does, inside the caller's transaction.
template <class Db>
bool insert_booking(Db& db, std::int64_t id, const BookingRows& rows) {
  if (!db.execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, "
                  "date, currency) VALUES ('default', ?1, 'MEM', 'Bench', ?2, 2024, ?3, 'EUR')",
                  {id, rows.period, rows.date})) {
    return false;
  }
  for (auto [line, account, side] : {std::tuple{1, "4000", "Debit"}, {2, "1600", "Credit"}}) {
    if (!db.execute("INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
                    "description, amount, debit_credit, relation_id) VALUES ('default', ?1, ?2, ?3, ?4, 'line', ?5, "
                    "?6, ?7)",
                    {id, line, account, rows.date, rows.amount, side, fmt::format("R{}", id % 1000)})) {
      return false;
    }
  }
  return true;
}

// The journal, the accounts and the 1,000 relations the bookings name (R0 .. R999; a relation has
// a thousandth of the history), so that the books export whole.
bool add_master_data(storage::Pool& pool) {
  return pool
      .execute_batch(
          "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
          "VALUES ('default', 'MEM', 'Memoriaal', 'Memorial');"
          "INSERT OR IGNORE INTO ledger_accounts (company_id, id, description, account_type) VALUES "
          "('default', '4000', 'Kosten', 'ProfitLoss'), ('default', '1600', 'Crediteuren', 'Balance');"
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
          "INSERT OR IGNORE INTO relations (company_id, id, name) SELECT 'default', 'R' || i, 'Leverancier ' || i "
          "FROM n;")
      .has_value();
}

// History of `count` bookings in one transaction, numbered from 1, with the counter set after it.
bool add_history(storage::Pool& pool, int count) {
  auto db = pool.begin();
  if (!db) return false;
  for (int id = 1; id <= count; ++id) {
    if (!insert_booking(*db, id, rows_of(50'000'000 + id))) return false;
  }
  if (!db->execute("INSERT INTO sequences (company_id, name, value) VALUES ('default', 'transaction_id', ?1)",
                   {count})) {
    return false;
  }
  return db->commit().has_value();
}

// Bare SQLite: one booking per transaction (number drawn, header, lines, commit), nothing else.
double bare_rate(storage::Pool& pool, int n) {
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    auto db = pool.begin_immediate();
    if (!db) return 0;
    auto id = db->fetch_int(
        "INSERT INTO sequences (company_id, name, value) VALUES ('default', 'transaction_id', 1) "
        "ON CONFLICT(company_id, name) DO UPDATE SET value = value + 1 RETURNING value");
    if (!id || !insert_booking(*db, *id, rows_of(i)) || !db->commit()) return 0;
  }
  return n / std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// ---------------------------------------------------------------- statement times

// With BOOK_BENCH_STATEMENTS=1 in the environment, every connection opened afterwards reports the
// time of each statement it runs (SQLite's profile trace: from the first step to the reset, the
// commit's syncs included), and each run prints the statements that took the most of it.
std::mutex g_statements_mutex;
std::map<std::string, std::pair<long long, long>> g_statement_times;  // text: nanoseconds, runs

int add_statement_time(unsigned, void*, void* statement, void* nanoseconds) {
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  if (sql == nullptr) return 0;
  std::lock_guard lock(g_statements_mutex);
  auto& [total, runs] = g_statement_times[sql];
  total += *static_cast<const sqlite3_int64*>(nanoseconds);
  ++runs;
  return 0;
}

int install_statement_timer(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, add_statement_time, nullptr);
  return SQLITE_OK;
}

bool statement_times_asked() {
  const char* asked = std::getenv("BOOK_BENCH_STATEMENTS");
  return asked != nullptr && std::string_view(asked) == "1";
}

void clear_statement_times() {
  std::lock_guard lock(g_statements_mutex);
  g_statement_times.clear();
}

// The statements that took the most time, per booking stored, and the syncs' time beside them.
void print_statement_times(long bookings, long long sync_nanoseconds) {
  if (bookings <= 0) return;
  std::vector<std::tuple<long long, long, std::string>> times;
  {
    std::lock_guard lock(g_statements_mutex);
    for (const auto& [sql, time] : g_statement_times) times.emplace_back(time.first, time.second, sql);
  }
  std::sort(times.begin(), times.end(), std::greater<>());
  long long all = 0;
  for (const auto& time : times) all += std::get<0>(time);
  std::printf("      syncs: %8.1f us/booking, all statements: %8.1f us/booking\n", sync_nanoseconds / 1e3 / bookings,
              all / 1e3 / bookings);
  for (std::size_t i = 0; i < std::min<std::size_t>(times.size(), 12); ++i) {
    const auto& [total, runs, sql] = times[i];
    std::printf("      %8.1f us/booking  %5.2f runs/booking  %.110s\n", total / 1e3 / bookings,
                static_cast<double>(runs) / bookings, sql.c_str());
  }
}

// ---------------------------------------------------------------- the API under wrk

struct ApiFigures {
  double per_second = 0;
  long failed = 0;    // non-2xx answers, and bookings answered but not stored (held as look-alikes)
  long bookings = 0;  // stored during the run
  double syncs_per_booking = 0;
};

// One wrk run: `offset` moves book.lua's counters, so runs on the same books book different
// amounts and never meet the duplicate warning; `relation` (when not empty) is the relation that
// every booking names.
struct WrkRun {
  int seconds = 5;
  int connections = 1;
  long offset = 0;
  std::string relation;
};

// wrk against a server on `books`; `after_start` (when given) runs once the server listens, before
// wrk starts: history that reaches books the server has open.
ApiFigures run_wrk(ledger::Books& books, const std::string& script, const WrkRun& run,
                   const std::function<bool()>& after_start = {}) {
  api::AppState state{.pool = books};
  auto router = api::api_router(state, *api::CorsPolicy::from_env(std::nullopt),
                                [](http::Request&) { return http::Response::empty(404); });
  auto server = http::Server::start(http::ServerOptions{}, http::with_security_headers(api::as_handler(router)));
  if (!server) return {};
  if (after_start && !after_start()) return {};
  auto before = books.pool().fetch_int("SELECT COUNT(*) FROM transactions").value_or(0);
  long syncs_before = g_syncs.load();
  long long sync_nanoseconds_before = g_sync_nanoseconds.load();
  clear_statement_times();

  std::string command = fmt::format(
      "wrk -t{} -c{} -d{}s -s '{}' -H 'x-session-id: {}' http://127.0.0.1:{}/api/v1/journals/book -- {} {} {} 2>&1",
      std::min(run.connections, 2), run.connections, run.seconds, script, kSessionId, (*server)->port(), run.offset,
      run.relation.empty() ? "none" : "relation", run.relation);
  ApiFigures figures;
  long requests = 0;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      std::sscanf(line, " Requests/sec: %lf", &figures.per_second);
      std::sscanf(line, " Non-2xx or 3xx responses: %ld", &figures.failed);
      std::sscanf(line, " %ld requests in", &requests);
    }
    ::pclose(pipe);
  }
  (*server)->stop();
  server->reset();
  router.reset();
  state.audit_writer.reset();  // the last audit rows are written before the syncs are read
  figures.bookings = books.pool().fetch_int("SELECT COUNT(*) FROM transactions").value_or(0) - before;
  if (figures.bookings > 0) {
    figures.syncs_per_booking = static_cast<double>(g_syncs.load() - syncs_before) / figures.bookings;
  }
  figures.failed = std::max(figures.failed, requests - figures.bookings);
  if (statement_times_asked())
    print_statement_times(figures.bookings, g_sync_nanoseconds.load() - sync_nanoseconds_before);
  return figures;
}

// History written by another connection into books the server has open, as a script or a copy
// would: the server's connections learn of it only from the rows themselves.
std::function<bool()> history_from_outside(const std::filesystem::path& path, int history) {
  return [path, history] {
    auto outside = ledger::open_books("sqlite:" + path.string());
    return outside && add_history(outside->pool(), history);
  };
}

// The audit file `xaf` imported into books the server has open.
std::function<bool()> history_from_audit_file(ledger::Books& books, const std::string& xaf) {
  return [&books, &xaf] {
    auto imported = xaf::import_audit_file(books, xaf, {.company_id = "default", .sha256 = "bench"});
    if (!imported) std::fprintf(stderr, "import: %s\n", imported.error().message().c_str());
    return imported.has_value();
  };
}

void print(const char* label, const ApiFigures& f) {
  std::printf("%-52s %8.0f bookings/s  %7.3f ms/booking  %5.2f syncs/booking  (%ld stored, %ld refused or held)\n",
              label, f.per_second, f.per_second > 0 ? 1000.0 / f.per_second : 0.0, f.syncs_per_booking, f.bookings,
              f.failed);
}

// The kinds of history of part 2, in the order a round books them.
enum class History { before_start, into_open_books, from_audit_file };
constexpr History kHistories[] = {History::before_start, History::into_open_books, History::from_audit_file};
constexpr const char* kHistoryLabels[] = {"history written before the start", "history written into open books",
                                          "history imported from an audit file"};
constexpr const char* kKindLabels[] = {"without a relation", "with a relation"};

// What the rounds measured of one case (a kind of history and a kind of booking), or of empty books.
struct CaseFigures {
  std::vector<double> ms;      // per round
  std::vector<double> ratios;  // per round, over that round's empty books (none for empty books)
  long bookings = 0;
  long refused = 0;
};

// The books of one round: empty books for each kind of booking, and books for the two cases
// that fill them while the server runs.
struct RoundBooks {
  std::optional<ledger::Books> empty[2];
  std::optional<ledger::Books> filled_open;
  std::optional<ledger::Books> imported;
};

constexpr const char* kRoundBookNames[] = {"empty-0", "empty-1", "filled-open", "imported"};

std::optional<RoundBooks> round_books(const std::filesystem::path& dir, int round) {
  auto path = [&](const char* name) { return dir / fmt::format("{}-{}.db", name, round); };
  RoundBooks books{{fresh_database(path(kRoundBookNames[0])), fresh_database(path(kRoundBookNames[1]))},
                   fresh_database(path(kRoundBookNames[2])),
                   fresh_database(path(kRoundBookNames[3]))};
  for (auto* db : {&books.empty[0], &books.empty[1], &books.filled_open, &books.imported}) {
    if (!*db || !add_bench_user((*db)->pool()) || !add_master_data((*db)->pool())) return std::nullopt;
  }
  return books;
}

void remove_round_books(const std::filesystem::path& dir, int round) {
  std::error_code ec;
  for (const char* name : kRoundBookNames) {
    for (const char* suffix : {".db", ".db-wal", ".db-shm"}) {
      std::filesystem::remove(dir / fmt::format("{}-{}{}", name, round, suffix), ec);
    }
  }
}

void add_run(CaseFigures& figures, const ApiFigures& run) {
  figures.ms.push_back(run.per_second > 0 ? 1000.0 / run.per_second : 0.0);
  figures.bookings += run.bookings;
  figures.refused += run.failed;
}

double lowest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}
double highest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

struct Setting {
  int seconds;
  int history;
  int rounds;
  std::filesystem::path dir;
  std::string script;
};

// Part 2: `rounds` rounds over books written before the start (`full`) and each round's books;
// figures[kind][0] is empty books, [kind][1 + history] the cases. Each case runs between two runs
// on empty books and is taken against their mean, so a slow minute of the shared disk falls on
// both sides of the ratio.
bool run_rounds(const Setting& setting, ledger::Books& full, const std::string& xaf, CaseFigures (&figures)[2][4]) {
  for (int round = 0; round < setting.rounds; ++round) {
    auto books = round_books(setting.dir, round);
    if (!books) return false;
    bool filled = false;  // the first kind of the round books right after the fills
    for (int step = 0; step < 2; ++step) {
      const int kind = (round + step) % 2;
      // Every run books amounts of its own, so that none meets the look-alike warning, and names
      // a relation of its own, which the history holds a hundred bookings of and the empty books
      // none: a run never reads the bookings of an earlier run as the relation's history.
      int runs = 0;
      auto next_run = [&] {
        int run = round * 8 + runs++;
        return WrkRun{.seconds = setting.seconds,
                      .offset = kind * 2'000'000L + run * 20'000L,
                      .relation = kind == 1 ? fmt::format("R{}", 1 + run) : std::string()};
      };
      std::printf("round %d, %s:\n", round + 1, kKindLabels[kind]);
      auto before = run_wrk(*books->empty[kind], setting.script, next_run());
      print("  empty books", before);
      add_run(figures[kind][0], before);
      for (History history : kHistories) {
        std::function<bool()> fill;
        ledger::Books* target = &full;
        if (history == History::into_open_books) {
          target = &*books->filled_open;
          if (!filled)
            fill = history_from_outside(setting.dir / fmt::format("filled-open-{}.db", round), setting.history);
        } else if (history == History::from_audit_file) {
          target = &*books->imported;
          if (!filled) fill = history_from_audit_file(*books->imported, xaf);
        }
        auto dense = run_wrk(*target, setting.script, next_run(), fill);
        const auto k = static_cast<std::size_t>(history);
        print(fmt::format("  {}", kHistoryLabels[k]).c_str(), dense);
        auto after = run_wrk(*books->empty[kind], setting.script, next_run());
        print("  empty books", after);
        add_run(figures[kind][0], after);
        CaseFigures& figure = figures[kind][1 + k];
        add_run(figure, dense);
        if (before.per_second <= 0 || dense.per_second <= 0 || after.per_second <= 0) return false;
        double empty_ms = (1000.0 / before.per_second + 1000.0 / after.per_second) / 2;
        figure.ratios.push_back(1000.0 / dense.per_second / empty_ms);
        before = after;
      }
      filled = true;
    }
    books.reset();
    remove_round_books(setting.dir, round);
  }
  return true;
}

void print_rounds(const CaseFigures (&figures)[2][4]) {
  std::printf("\n%-60s %9s %9s %19s %8s\n", "one client, median over the rounds", "ms", "ratio", "lowest - highest",
              "bookings");
  for (int kind = 0; kind < 2; ++kind) {
    const CaseFigures& base = figures[kind][0];
    std::printf("%-60s %9.3f %9s %19s %8ld\n", fmt::format("empty books, {}", kKindLabels[kind]).c_str(),
                median(base.ms), "", "", base.bookings);
    for (std::size_t k = 0; k < 3; ++k) {
      const CaseFigures& f = figures[kind][1 + k];
      std::printf("%-60s %9.3f %9.2f %8.2f - %8.2f %8ld\n",
                  fmt::format("  {}, {}", kHistoryLabels[k], kKindLabels[kind]).c_str(), median(f.ms), median(f.ratios),
                  lowest(f.ratios), highest(f.ratios), f.bookings);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Setting setting{.seconds = argc > 1 ? std::atoi(argv[1]) : 3,
                  .history = argc > 2 ? std::atoi(argv[2]) : 100'000,
                  .rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4};
  log::init("warn");
  install_sync_counter();
  if (statement_times_asked()) sqlite3_auto_extension(reinterpret_cast<void (*)()>(install_statement_timer));
  setting.script = (std::filesystem::path(__FILE__).parent_path() / "book.lua").string();
  if (!std::filesystem::exists(setting.script)) {
    std::fprintf(stderr, "wrk script not found: %s\n", setting.script.c_str());
    return 1;
  }

  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-book-bench-XXXXXX").string();
  setting.dir = ::mkdtemp(pattern.data());
  const auto& dir = setting.dir;
  auto bare = fresh_database(dir / "bare.db");
  auto empty = fresh_database(dir / "empty.db");
  auto full = fresh_database(dir / "history.db");
  if (!bare || !empty || !full) return 1;
  for (auto* books : {&*empty, &*full}) {
    if (!add_bench_user(books->pool()) || !add_master_data(books->pool())) return 1;
  }
  std::printf("== %d bookings of history, %d rounds of %d s per case ...\n", setting.history, setting.rounds,
              setting.seconds);
  if (!add_history(full->pool(), setting.history)) return 1;
  auto xaf = xaf::build_xaf_export(*full, "default", 2024);
  if (!xaf) {
    std::fprintf(stderr, "export: %s\n", xaf.error().message().c_str());
    return 1;
  }

  long syncs_before = g_syncs.load();
  const int bare_count = 2000;
  double bare_per_second = bare_rate(bare->pool(), bare_count);
  double bare_syncs = static_cast<double>(g_syncs.load() - syncs_before) / bare_count;
  std::printf("%-52s %8.0f bookings/s  %7.3f ms/booking  %5.2f syncs/booking\n", "bare SQLite, one commit per booking",
              bare_per_second, 1000.0 / bare_per_second, bare_syncs);

  auto api_empty = run_wrk(*empty, setting.script, {.seconds = setting.seconds, .connections = 8});
  print("api, empty books, 8 clients", api_empty);

  CaseFigures figures[2][4];
  bool ran = bare_per_second > 0 && api_empty.per_second > 0 && run_rounds(setting, *full, *xaf, figures);
  bool refused = api_empty.failed > 0;
  for (const auto& kind : figures) {
    for (const CaseFigures& f : kind) refused = refused || f.refused > 0;
  }

  auto api_full = run_wrk(*full, setting.script, {.seconds = setting.seconds, .connections = 8, .offset = 4'000'000});
  print(fmt::format("api, {} bookings of history, 8 clients", setting.history).c_str(), api_full);
  refused = refused || api_full.failed > 0;

  if (ran) print_rounds(figures);
  double rate_share = bare_per_second > 0 ? api_empty.per_second / bare_per_second : 0;
  std::printf("\napi rate / bare rate (8 clients):                          %5.2f   (target >= 0.50)\n", rate_share);
  if (ran) {
    for (std::size_t k = 0; k < 3; ++k) {
      std::printf(
          "cost with history / on empty books, %-37s %5.2f / %5.2f   (median; without / with a relation; target <= "
          "1.20)\n",
          fmt::format("{}:", kHistoryLabels[k]).c_str(), median(figures[0][1 + k].ratios),
          median(figures[1][1 + k].ratios));
    }
  }
  std::printf("syncs per booking (8 clients):                               %5.2f   (target <= 1.20)\n",
              api_empty.syncs_per_booking);

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ran && !refused ? 0 : 1;
}
