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
//      into books the server has open;
//   3. the fdatasync calls per booking at 8 clients (target: at most 1.2), counted by a VFS shim
//      around every file SQLite syncs, request audit rows included.
//
//   build/bench/book_api_bench [seconds=5] [history=100000]
//
// Each booked request runs the whole road: the layers and the session lookup, the JSON reader,
// the base-currency setting, the near-duplicate search, the booking's write transaction, the five
// check switches and the posting checks, the approval rules (none match) and the audit row. The
// history is as dense as it gets: the same accounts and the same days of 2024 as the new bookings,
// and a hundred bookings of the relation that the bookings with a relation name.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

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

// ---------------------------------------------------------------- the API under wrk

struct ApiFigures {
  double per_second = 0;
  long failed = 0;    // non-2xx answers
  long bookings = 0;  // stored during the run
  double syncs_per_booking = 0;
};

// One wrk run: `offset` moves book.lua's counters, so runs on the same books book different
// amounts and never meet the duplicate warning; `relation` has every booking name relation R1.
struct WrkRun {
  int seconds = 5;
  int connections = 1;
  long offset = 0;
  bool relation = false;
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

  std::string command = fmt::format(
      "wrk -t{} -c{} -d{}s -s '{}' -H 'x-session-id: {}' http://127.0.0.1:{}/api/v1/journals/book -- {} {} 2>&1",
      std::min(run.connections, 2), run.connections, run.seconds, script, kSessionId, (*server)->port(), run.offset,
      run.relation ? "relation" : "none");
  ApiFigures figures;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      std::sscanf(line, " Requests/sec: %lf", &figures.per_second);
      std::sscanf(line, " Non-2xx or 3xx responses: %ld", &figures.failed);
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
  std::printf("%-44s %8.0f bookings/s  %7.3f ms/booking  %5.2f syncs/booking  (%ld stored, %ld refused)\n", label,
              f.per_second, f.per_second > 0 ? 1000.0 / f.per_second : 0.0, f.syncs_per_booking, f.bookings, f.failed);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  int history = argc > 2 ? std::atoi(argv[2]) : 100'000;
  log::init("warn");
  install_sync_counter();
  const std::string script = (std::filesystem::path(__FILE__).parent_path() / "book.lua").string();
  if (!std::filesystem::exists(script)) {
    std::fprintf(stderr, "wrk script not found: %s\n", script.c_str());
    return 1;
  }

  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-book-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  auto bare = fresh_database(dir / "bare.db");
  auto empty = fresh_database(dir / "empty.db");
  auto empty_one = fresh_database(dir / "empty-one.db");
  auto full = fresh_database(dir / "history.db");
  auto filled_open = fresh_database(dir / "filled-open.db");
  auto imported = fresh_database(dir / "imported.db");
  if (!bare || !empty || !empty_one || !full || !filled_open || !imported) return 1;
  for (auto* books : {&*empty, &*empty_one, &*full, &*filled_open, &*imported}) {
    if (!add_bench_user(books->pool()) || !add_master_data(books->pool())) return 1;
  }
  std::printf("== %d bookings of history ...\n", history);
  if (!add_history(full->pool(), history)) return 1;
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

  auto api_empty = run_wrk(*empty, script, {.seconds = seconds, .connections = 8});
  print("api, empty books, 8 clients", api_empty);

  // One client: each kind of history beside empty books, without and with a relation. Every run
  // on the same books books other amounts (the offset).
  struct Growth {
    const char* label;
    double ratio[2];
  };
  std::vector<Growth> growths = {{"history written before the start", {}},
                                 {"history written into open books", {}},
                                 {"history imported from an audit file", {}}};
  bool refused = api_empty.failed > 0;
  bool ran = bare_per_second > 0 && api_empty.per_second > 0;
  for (int relation = 0; relation < 2; ++relation) {
    const char* kind = relation ? "with a relation" : "without a relation";
    const long offset = relation * 2'000'000;
    auto base = run_wrk(*empty_one, script, {.seconds = seconds, .offset = offset, .relation = relation == 1});
    print(fmt::format("api, empty books, 1 client, {}", kind).c_str(), base);
    const std::function<bool()> fills[] = {
        {},
        relation ? std::function<bool()>{} : history_from_outside(dir / "filled-open.db", history),
        relation ? std::function<bool()>{} : history_from_audit_file(*imported, *xaf)};
    ledger::Books* books[] = {&*full, &*filled_open, &*imported};
    for (std::size_t k = 0; k < growths.size(); ++k) {
      auto figures =
          run_wrk(*books[k], script, {.seconds = seconds, .offset = offset, .relation = relation == 1}, fills[k]);
      print(fmt::format("  {}, {}", growths[k].label, kind).c_str(), figures);
      growths[k].ratio[relation] = figures.per_second > 0 ? base.per_second / figures.per_second : 0;
      ran = ran && base.per_second > 0 && figures.per_second > 0;
      refused = refused || base.failed + figures.failed > 0;
    }
  }
  auto api_full = run_wrk(*full, script, {.seconds = seconds, .connections = 8, .offset = 4'000'000});
  print(fmt::format("api, {} bookings of history, 8 clients", history).c_str(), api_full);
  refused = refused || api_full.failed > 0;

  double rate_share = bare_per_second > 0 ? api_empty.per_second / bare_per_second : 0;
  std::printf("\napi rate / bare rate (8 clients):                          %5.2f   (target >= 0.50)\n", rate_share);
  for (const Growth& growth : growths) {
    std::printf(
        "cost with history / on empty books, %-37s %5.2f / %5.2f   (without / with a relation; target <= "
        "1.20)\n",
        fmt::format("{}:", growth.label).c_str(), growth.ratio[0], growth.ratio[1]);
  }
  std::printf("syncs per booking (8 clients):                               %5.2f   (target <= 1.20)\n",
              api_empty.syncs_per_booking);

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ran && !refused ? 0 : 1;
}
