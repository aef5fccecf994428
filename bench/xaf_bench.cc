// The XAF export and the XAF 3.2 reader, each beside a bare pass over the same data.
//
// export: 333,334 posted bookings of 3 lines (1,000,000 lines) in one journal and year, exported
//   by build_xaf_export, beside a bare SQLite pass of the same join (every column of every
//   booking and line stepped and read as text). Goal: the bare pass at least 33 % of the export.
// read: a generated XAF 3.2 file of about 100 MB read by read_xaf32, beside a bare libxml2
//   xmlTextReader pass that only visits every node. Each runs in its own child process, so that
//   its peak resident memory can be told apart (both children start with the file in memory).
//
// import: the same generated file posted to POST /api/v1/xaf/import of a server on loopback (a
//   child process with a fresh database, importing into a new company) beside the bare libxml2
//   pass over the same bytes. Goal: the bare pass at least 50 % of the import. The server's peak
//   resident memory is its whole process: the request body, the upload, the parse result and
//   SQLite's cache. Then the floor: the imported bookings and lines copied by SQLite alone into
//   fresh books of the same schema, which no import that stores these rows can beat, and the
//   import's time over it (goal: at most 1.5), in rounds, each with a server of its own.
//
// generated: 2,000 generated files (support/xaf_generator.h) validated against the schema and
//   read, then one of 10,000 bookings in every journal type imported by the server on loopback:
//   its time, and its booked debit and credit beside the file's totals.
//
// peek: the same generated file posted to POST /api/v1/xaf/peek of a server on loopback: its time
//   and the server's peak resident memory.
//
//   build/bench/xaf_bench [export|read|import|peek|both=both] [lines=1000000] [read MB=100]
//   build/bench/xaf_bench import 0 [MB=100] [rounds=3]
//   build/bench/xaf_bench generated [seeds=2000]
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "api/api_router.h"
#include "bare_xml_pass.h"
#include "bench_books.h"
#include "bench_server.h"
#include "core/log.h"
#include "http/server.h"
#include "ledger/books.h"
#include "support/xaf_generator.h"
#include "support/xaf_schema.h"
#include "xaf/xaf32_reader.h"
#include "xaf/xaf_export.h"
#include "xaf/xaf_writer.h"

using namespace mendavor;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point started) {
  return std::chrono::duration<double>(Clock::now() - started).count();
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "xaf_bench: %s\n", what.c_str());
  std::exit(1);
}

void run(storage::Pool& pool, const std::string& sql) {
  if (!pool.execute(sql)) die("statement failed: " + sql);
}

// The books: one journal, three accounts, `bookings` posted bookings of 2024 with 3 lines each.
void fill_books(storage::Pool& pool, int bookings) {
  run(pool,
      "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('default', 'MEMO', 'Memo', "
      "'Memorial')");
  run(pool,
      "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
      "('default', '1300', 'Debiteuren', 'Balance'), ('default', '1500', 'Btw', 'Balance'), "
      "('default', '8000', 'Omzet', 'ProfitLoss')");
  const std::string numbers =
      fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) ", bookings);
  run(pool, numbers +
                "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
                "SELECT 'default', i, 'MEMO', 'Verkoop ' || i, i % 12 + 1, 2024, "
                "printf('2024-%02d-%02d', i % 12 + 1, i % 28 + 1) FROM n");
  const char* lines[][4] = {
      {"1", "1300", "121.00", "Debit"}, {"2", "8000", "100.00", "Credit"}, {"3", "1500", "21.00", "Credit"}};
  for (const auto& line : lines) {
    run(pool, numbers + fmt::format("INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, "
                                    "effective_date, description, amount, debit_credit, invoice_ref) "
                                    "SELECT 'default', i, {}, '{}', printf('2024-%02d-%02d', i % 12 + 1, i % 28 + 1), "
                                    "'Factuur ' || i, '{}', '{}', 'F' || i FROM n",
                                    line[0], line[1], line[2], line[3]));
  }
}

// The same bookings and lines stepped on a plain connection, every column read as text.
std::size_t bare_scan(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) die("open");
  sqlite3_stmt* statement = nullptr;
  const char* sql =
      "SELECT t.id, t.description, t.date, t.period_number, l.line_nr, l.account_id, l.description, l.doc_ref, "
      "l.relation_id, l.invoice_ref, l.amount, l.effective_date, l.debit_credit "
      "FROM transactions t JOIN transaction_lines l ON l.company_id = t.company_id AND l.transaction_id = t.id "
      "WHERE t.company_id = 'default' AND t.journal_id = 'MEMO' AND t.fiscal_year = 2024 AND t.is_posted = 1";
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
  std::size_t bytes = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int i = 0; i < 13; ++i) {
      sqlite3_column_text(statement, i);
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return bytes;
}

void export_bench(int lines) {
  auto dir = std::filesystem::temp_directory_path() / fmt::format("xaf_bench_{}", ::getpid());
  std::filesystem::create_directories(dir);
  auto path = dir / "books.db";
  auto storage = fresh_database(path);
  if (!storage) die("database");
  int bookings = (lines + 2) / 3;
  auto started = Clock::now();
  fill_books(storage->pool(), bookings);
  std::printf("export: %d bookings, %d lines (filled in %.1f s)\n", bookings, bookings * 3, seconds_since(started));

  double best_export = 1e9;
  double best_bare = 1e9;
  std::size_t size = 0;
  for (int round = 0; round < 3; ++round) {
    started = Clock::now();
    if (bare_scan(path) == 0) die("bare scan read nothing");
    best_bare = std::min(best_bare, seconds_since(started));
    started = Clock::now();
    auto file = xaf::build_xaf_export(*storage, "default", 2024);
    if (!file) die(file.error().message());
    best_export = std::min(best_export, seconds_since(started));
    size = file->size();
  }
  std::printf("export   %8.1f ms (%.0f MiB)  bare scan %8.1f ms  ratio %5.1f %% (goal >= 33 %%)\n", best_export * 1e3,
              size / 1048576.0, best_bare * 1e3, 100.0 * best_bare / best_export);
  std::filesystem::remove_all(dir);
}

// A file of about `megabytes` MB in the writer's own layout: relations, accounts, and bookings of
// three lines in one journal.
std::string generated_file(int megabytes) {
  xaf::XafExportData data;
  data.fiscal_year = 2024;
  data.start_date = Date{std::chrono::year{2024}, std::chrono::month{1}, std::chrono::day{1}};
  data.end_date = Date{std::chrono::year{2024}, std::chrono::month{12}, std::chrono::day{31}};
  data.date_created = data.start_date;
  data.currency = "EUR";
  data.software_desc = "Mendavor";
  data.company_name = "Bench BV";
  data.tax_registration_country = "NL";
  data.country = "NL";
  for (int i = 0; i < 1000; ++i) {
    xaf::XafExportRelation relation;
    relation.id = fmt::format("R{}", i);
    relation.name = fmt::format("Relatie {}", i);
    relation.tax_registration_country = "NL";
    relation.street_address = {"Straat 1", "Utrecht", "1234 AB", "NL"};
    relation.bank_accounts = {{fmt::format("NL{:02}BANK{:010}", i % 90, i), std::nullopt}};
    data.relations.push_back(std::move(relation));
  }
  for (const char* id : {"1300", "1500", "8000"})
    data.ledger_accounts.push_back({id, "Rekening", AccountType::Balance});
  xaf::XafExportJournal journal{"MEMO", "Memoriaal", JournalType::Memorial, {}};
  const std::size_t bookings = static_cast<std::size_t>(megabytes) * 1'000'000 / 1100;
  for (std::size_t i = 1; i <= bookings; ++i) {
    Date date{std::chrono::year{2024}, std::chrono::month{static_cast<unsigned>(i % 12 + 1)},
              std::chrono::day{static_cast<unsigned>(i % 28 + 1)}};
    xaf::XafExportTransaction booking{
        static_cast<std::int64_t>(i), fmt::format("Verkoop {}", i), date, static_cast<std::uint8_t>(i % 12 + 1), {}};
    const char* accounts[] = {"1300", "8000", "1500"};
    const char* amounts[] = {"121.00", "100.00", "21.00"};
    for (int k = 0; k < 3; ++k) {
      xaf::XafExportLine line;
      line.line_nr = k + 1;
      line.account_id = accounts[k];
      line.description = fmt::format("Factuur {}", i);
      line.amount = *Decimal::parse(amounts[k]);
      line.effective_date = date;
      line.debit_credit = k == 0 ? DebitCredit::Debit : DebitCredit::Credit;
      line.invoice_ref = fmt::format("F{}", i);
      if (k == 0) line.relation_id = fmt::format("R{}", i % 1000);
      booking.lines.push_back(std::move(line));
    }
    journal.transactions.push_back(std::move(booking));
  }
  data.journals.push_back(std::move(journal));
  std::string text;
  if (!xaf::write_xaf_audit_file(text, data)) die("write");
  return text;
}

// Runs `measure` in a child process: the seconds it reports (negative when it failed) and the
// child's peak resident memory in MiB.
template <class Measure>
std::pair<double, double> measured_in_child(Measure measure) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) die("pipe");
  pid_t child = ::fork();
  if (child < 0) die("fork");
  if (child == 0) {
    double seconds = measure();
    if (::write(pipe_fds[1], &seconds, sizeof seconds) != sizeof seconds) ::_exit(2);
    ::_exit(0);
  }
  double seconds = -1;
  if (::read(pipe_fds[0], &seconds, sizeof seconds) != sizeof seconds) die("child");
  struct rusage usage {};
  int status = 0;
  ::wait4(child, &status, 0, &usage);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  if (seconds < 0) die("the child's work failed");
  return {seconds, usage.ru_maxrss / 1024.0};
}

// Runs `work` in a child process; its wall time and its peak resident memory in MiB.
template <class Work>
std::pair<double, double> in_child(Work work) {
  return measured_in_child([&] {
    auto started = Clock::now();
    return work() ? seconds_since(started) : -1.0;
  });
}

void read_bench(int megabytes) {
  std::string text = generated_file(megabytes);
  struct rusage self {};
  ::getrusage(RUSAGE_SELF, &self);
  std::printf("read: XAF file of %.1f MB (the parent's peak while making it: %.0f MiB)\n", text.size() / 1e6,
              self.ru_maxrss / 1024.0);
  auto reader = in_child([&] {
    auto parsed = xaf::read_xaf32(text);
    if (!parsed) std::fprintf(stderr, "%s\n", parsed.error().message().c_str());
    return parsed.has_value() && !parsed->transactions.empty();
  });
  auto bare = in_child([&] { return bare_xml_pass(text) > 0; });
  std::printf("read_xaf32 %8.1f ms  peak %6.0f MiB   bare xmlTextReader %8.1f ms  peak %6.0f MiB   ratio %5.1f %%\n",
              reader.first * 1e3, reader.second, bare.first * 1e3, bare.second, 100.0 * bare.first / reader.first);
}

// The floor of any import of these rows: the bookings and lines the import wrote, copied by SQLite
// itself (INSERT ... SELECT in rowid order, one transaction) into the same company of a fresh
// database with the same schema, as the import found its books: the same rows in the same order
// into the same tables, indexes and triggers, with no reading, converting or binding. The imported
// books are attached, so that SQLite reads them straight (a copy within one table would first
// set every row aside in a temporary table, which no import pays). The company, journals, accounts
// and relations are copied first and not timed; the connection has the pool's settings and the
// import's page cache (256 MiB), and no checkpoint runs inside the copy (the server checkpoints on
// a thread of its own). The company's period-total triggers stand aside during the copy, as they
// do for the import's writer, and the floor adds no totals: the import's adding of its lines to
// the totals counts against it. Returns the seconds of the bookings and lines, commit included.
double copy_floor_seconds(const std::filesystem::path& imported) {
  const std::filesystem::path path = imported.parent_path() / "floor.db";
  if (!fresh_database(path)) die("the floor's books");
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    die("open the floor's books");
  }
  auto exec = [&](const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) die(message ? message : sql);
  };
  auto copy = [](std::string_view table, std::string_view company_column) {
    return fmt::format("INSERT INTO main.{0} SELECT * FROM imported.{0} WHERE {1} = 'bench' ORDER BY rowid;", table,
                       company_column);
  };
  exec(
      "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA temp_store = MEMORY; "
      "PRAGMA wal_autocheckpoint = 0; PRAGMA cache_size = -262144;");
  exec(fmt::format("ATTACH DATABASE '{}' AS imported;", imported.string()));
  exec(copy("companies", "id") + copy("journals", "company_id") + copy("ledger_accounts", "company_id") +
       copy("relations", "company_id"));
  auto started = Clock::now();
  exec("BEGIN IMMEDIATE; INSERT INTO period_account_totals_deferred (company_id) VALUES ('bench');" +
       copy("transactions", "company_id") + copy("transaction_lines", "company_id") +
       "DELETE FROM period_account_totals_deferred; COMMIT;");
  double seconds = seconds_since(started);
  sqlite3_close(db);
  return seconds;
}

struct ImportRound {
  double import_seconds = 0;
  double floor_seconds = 0;
  double ratio() const { return import_seconds / floor_seconds; }
};

// One import of the generated file by a fresh server, then its floor. The file is generated after
// the server has started, so that the server's child process does not hold a copy of it.
ImportRound import_round(int megabytes, std::optional<std::pair<double, double>>& bare) {
  BenchServer server = start_bench_server("xaf_import_bench");
  std::string text = generated_file(megabytes);
  if (!bare) {
    std::printf("import: XAF file of %.1f MB\n", text.size() / 1e6);
    bare = in_child([&] { return bare_xml_pass(text) > 0; });
  }
  auto [status, import_seconds] = post_file(server, "/api/v1/xaf/import?company_id=bench", "bench.xaf", text);
  struct rusage usage = stop_bench_server(server);
  if (status != "200") {
    std::fprintf(stderr, "import answered %s\n", status.c_str());
    std::system(fmt::format("cat {}", (server.dir / "answer.json").string()).c_str());
    die("the import failed");
  }
  std::printf(
      "import   %8.1f ms  server peak %6.0f MiB   bare xmlTextReader %8.1f ms  peak %6.0f MiB   "
      "ratio %5.1f %% (goal >= 50 %%)\n",
      import_seconds * 1e3, usage.ru_maxrss / 1024.0, bare->first * 1e3, bare->second,
      100.0 * bare->first / import_seconds);
  // In a child: SQLite's cache would stay in this process's heap, and the next round's server
  // would start with it.
  const double floor = measured_in_child([&] { return copy_floor_seconds(server.dir / "books.db"); }).first;
  ImportRound round{.import_seconds = import_seconds, .floor_seconds = floor};
  std::printf(
      "floor    %8.1f ms  (the imported bookings and lines copied by SQLite into fresh books of the same schema; "
      "import / floor %.2f, goal <= 1.50)\n",
      round.floor_seconds * 1e3, round.ratio());
  std::filesystem::remove_all(server.dir);
  return round;
}

// The import and its floor in `rounds`: each round's sync of some 300 MB of log moves by a third
// from one minute to the next on a shared disk, so one round mostly measures the disk.
void import_bench(int megabytes, int rounds) {
  std::optional<std::pair<double, double>> bare;
  std::vector<double> ratios;
  std::vector<double> imports;
  std::vector<double> floors;
  for (int i = 0; i < rounds; ++i) {
    const ImportRound round = import_round(megabytes, bare);
    ratios.push_back(round.ratio());
    imports.push_back(round.import_seconds);
    floors.push_back(round.floor_seconds);
  }
  std::printf(
      "import / floor over %d rounds: median %.2f, highest %.2f (goal <= 1.50); median import %.1f ms, "
      "floor %.1f ms\n",
      rounds, median(ratios), *std::max_element(ratios.begin(), ratios.end()), median(imports) * 1e3,
      median(floors) * 1e3);
}

// The peek of the same generated file (POST /api/v1/xaf/peek): the server's peak resident memory
// beside the file's size, which the request body alone takes once.
void peek_bench(int megabytes) {
  BenchServer server = start_bench_server("xaf_peek_bench");
  std::string text = generated_file(megabytes);
  auto [status, seconds] = post_file(server, "/api/v1/xaf/peek?company_id=default", "bench.xaf", text);
  struct rusage usage = stop_bench_server(server);
  if (status != "200") die("the peek answered " + status + ": " + last_answer(server));
  std::printf("peek: XAF file of %.1f MB  %8.1f ms  server peak %6.0f MiB\n", text.size() / 1e6, seconds * 1e3,
              usage.ru_maxrss / 1024.0);
  std::filesystem::remove_all(server.dir);
}

// Generated files of every kind the schema allows (support/xaf_generator.h): `seeds` small ones
// validated and read with their stated totals, then one of 10,000 bookings in all ten journal
// types (and one without a type) imported by the server, its lines summed side by side.
void generated_bench(int seeds) {
  for (int seed = 0; seed < seeds; ++seed) {
    testing::GeneratedXaf file = testing::generate_xaf(static_cast<std::uint64_t>(seed));
    if (std::string errors = xaf::testing::schema_errors(file.utf8_text); !errors.empty()) {
      die(fmt::format("seed {} is not valid: {}", seed, errors));
    }
    auto parsed = xaf::read_xaf32(file.text);
    if (!parsed || parsed->transactions.size() != static_cast<std::size_t>(file.transactions) ||
        parsed->total_debit.to_string() != Decimal::from_parts(file.total_debit_cents, 2).to_string()) {
      die(fmt::format("seed {} does not read as generated", seed));
    }
  }
  std::printf("generated: %d seeds valid and read\n", seeds);

  testing::GeneratedXaf big = testing::generate_xaf(20240101, {.transactions = 10'000, .max_lines = 4, .journals = 11});
  if (std::string errors = xaf::testing::schema_errors(big.utf8_text); !errors.empty())
    die("the large file: " + errors);
  BenchServer server = start_bench_server("xaf_import_bench");
  auto [status, seconds] = post_file(server, "/api/v1/xaf/import?company_id=bench", "bench.xaf", big.text);
  stop_bench_server(server);
  if (status != "200") die("the import of the large file answered " + status);
  auto storage = ledger::open_books("sqlite:" + (server.dir / "books.db").string());
  if (!storage) die("open the imported books");
  Decimal debit, credit;
  auto rows =
      storage->pool().fetch_all("SELECT amount, debit_credit FROM transaction_lines WHERE company_id = 'bench'");
  if (!rows) die("the imported lines");
  for (const auto& row : *rows) {
    Decimal& side = row.lenient_text("debit_credit").value_or("") == "Debit" ? debit : credit;
    side += *Decimal::parse(row.lenient_text("amount").value_or("0"));
  }
  bool equal = debit.rescaled(2).to_string() == Decimal::from_parts(big.total_debit_cents, 2).to_string() &&
               credit.rescaled(2).to_string() == Decimal::from_parts(big.total_credit_cents, 2).to_string();
  std::printf("generated: %lld bookings, %lld lines (%.1f MB) imported in %.1f ms; booked %s / %s, file %s / %s%s\n",
              static_cast<long long>(big.transactions), static_cast<long long>(big.lines), big.text.size() / 1e6,
              seconds * 1e3, debit.to_string().c_str(), credit.to_string().c_str(),
              Decimal::from_parts(big.total_debit_cents, 2).to_string().c_str(),
              Decimal::from_parts(big.total_credit_cents, 2).to_string().c_str(), equal ? "" : "  MISMATCH");
  std::filesystem::remove_all(server.dir);
  if (!equal) die("the imported totals differ from the file's");
}

}  // namespace

int main(int argc, char** argv) {
  log::init("warn");
  std::string mode = argc > 1 ? argv[1] : "both";
  int lines = argc > 2 ? std::atoi(argv[2]) : 1'000'000;
  int megabytes = argc > 3 ? std::atoi(argv[3]) : 100;
  // The reading first: its children start from this process's memory, which the export would swell.
  if (mode == "import") import_bench(megabytes, std::max(1, argc > 4 ? std::atoi(argv[4]) : 3));
  if (mode == "peek") peek_bench(megabytes);
  if (mode == "generated") generated_bench(argc > 2 ? std::atoi(argv[2]) : 2000);
  if (mode == "read" || mode == "both") read_bench(megabytes);
  if (mode == "export" || mode == "both") export_bench(lines);
  return 0;
}
