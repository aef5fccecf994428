// The debtors, creditors and aging reports and the bank's open-items list at 10,000 and at
// 1,000,000 booking lines of one year, each with its ratio, in one run; each also from the lines,
// as they read them without the relation totals and open items the schema keeps.
//
// The books: bookings of four lines in fiscal year 2024, spread evenly over its days, written into
// a freshly migrated database file (the real schema, triggers and indexes) by plain prepared
// inserts. Of every four bookings two are sales to one of 1,000 debtors (1300, with an invoice
// reference), one a purchase from one of 500 creditors (1600) and one the payment of the first of
// the two sales; so a quarter of the lines name a relation and half the sales stay open. The
// relations are the same in both books: the smaller book has fewer lines per relation, not fewer
// relations. The aging report's reference day is the year's last.
//
// The line side is taken by removing the row that says the totals (or the kept open items) are
// complete, so that the reports and the list read the lines, and put back after (which adds them
// up again). Each figure is the median of the rounds.
//
// Targets: at 1,000,000 lines debtors, creditors and aging within 20 ms and at most 2x their
// 10,000-line figure.
//
//   build/bench/open_items_bench [rounds=5] [folder=/tmp]
//
// An existing database file of the right size is reused (delete it to generate it again).
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bank/open_items.h"
#include "bench_sqlite.h"
#include "core/dates.h"
#include "core/log.h"
#include "ledger/books.h"
#include "reports/aging.h"
#include "reports/open_items.h"
#include "storage/pool.h"

using namespace mendavor;

namespace {

constexpr int kDebtors = 1000;
constexpr int kCreditors = 500;

struct Statements {
  sqlite3_stmt* booking;
  sqlite3_stmt* line;
};

void write_line(const Statements& s, int booking, int nr, const std::string& account, const std::string& date,
                const std::string& amount, const char* side, const std::string& relation = {},
                const std::string& invoice = {}) {
  sqlite3_bind_int(s.line, 1, booking);
  sqlite3_bind_int(s.line, 2, nr);
  sqlite3_bind_text(s.line, 3, account.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s.line, 4, date.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s.line, 5, amount.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s.line, 6, side, -1, SQLITE_STATIC);
  if (relation.empty()) {
    sqlite3_bind_null(s.line, 7);
    sqlite3_bind_null(s.line, 8);
  } else {
    sqlite3_bind_text(s.line, 7, relation.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.line, 8, invoice.c_str(), -1, SQLITE_TRANSIENT);
  }
  step_done(s.line);
}

// Booking `id` of `bookings`: its date by its place in the year, its kind by id % 4.
void write_booking(const Statements& s, int id, int bookings) {
  const Date day = add_days(*parse_date("2024-01-01"), static_cast<int>((id - 1LL) * 366 / bookings));
  const std::string date = format_date(day);
  sqlite3_bind_int(s.booking, 1, id);
  sqlite3_bind_int(s.booking, 2, static_cast<int>(static_cast<unsigned>(day.month())));
  sqlite3_bind_text(s.booking, 3, date.c_str(), -1, SQLITE_TRANSIENT);
  step_done(s.booking);
  // A payment settles the sale three bookings before it, whose amounts follow from its id.
  const int of = id % 4 == 3 ? id - 3 : id;
  const auto amounts = sale_amounts(1000 + (of * 7919LL) % 500'000);
  const std::string invoice = fmt::format("F{:07}", of);
  switch (id % 4) {
    case 0:
    case 1:
    case 3: {
      const std::string debtor = fmt::format("R{:04}", of % kDebtors);
      if (id % 4 == 3) {
        write_line(s, id, 1, "1100", date, amounts[0], "Debit");
        write_line(s, id, 2, "1300", date, amounts[0], "Credit", debtor, invoice);
      } else {
        write_line(s, id, 1, "1300", date, amounts[0], "Debit", debtor, invoice);
        write_line(s, id, 2, std::to_string(8000 + id % 60), date, amounts[1], "Credit");
      }
      write_line(s, id, 3, "1030", date, id % 4 == 3 ? "0.50" : amounts[2], id % 4 == 3 ? "Debit" : "Credit");
      write_line(s, id, 4, "1000", date, "0.50", id % 4 == 3 ? "Credit" : "Debit");
      break;
    }
    default: {
      const std::string creditor = fmt::format("L{:04}", id % kCreditors);
      write_line(s, id, 1, "1600", date, amounts[0], "Credit", creditor, fmt::format("P{:07}", id));
      write_line(s, id, 2, std::to_string(8000 + id % 60), date, amounts[1], "Debit");
      write_line(s, id, 3, "1040", date, amounts[2], "Debit");
      write_line(s, id, 4, "1000", date, "0.00", "Debit");
    }
  }
}

void write_books(const std::filesystem::path& path, int lines) {
  const int bookings = lines / 4;
  sqlite3* db = start_bench_books(path, 60);
  exec(db,
       "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
       "('bench', '1100', 'Bank', 'Balance'), ('bench', '1300', 'Debiteuren', 'Balance'), "
       "('bench', '1600', 'Crediteuren', 'Balance');");
  exec(db, fmt::format("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
                       "INSERT INTO relations (company_id, id, name) SELECT 'bench', printf('R%04d', i), "
                       "'Klant ' || i FROM n WHERE i < {} UNION ALL SELECT 'bench', printf('L%04d', i), "
                       "'Leverancier ' || i FROM n WHERE i < {}",
                       kDebtors, kDebtors, kCreditors)
               .c_str());
  const Statements s{prepare(db,
                             "INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
                             "fiscal_year, date) VALUES ('bench', ?1, 'VRK', 'Boeking', ?2, 2024, ?3)"),
                     prepare(db,
                             "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, "
                             "effective_date, description, amount, debit_credit, relation_id, invoice_ref) "
                             "VALUES ('bench', ?1, ?2, ?3, ?4, 'regel', ?5, ?6, ?7, ?8)")};
  exec(db, "BEGIN");
  for (int id = 1; id <= bookings; ++id) write_booking(s, id, bookings);
  finish_bench_books(db, {s.booking, s.line});
}

struct Measured {
  std::string name;
  double kept_ms = 0;   // from the relation totals or the kept open items
  double lines_ms = 0;  // from the lines
};

// The four figures on the books at `path`.
std::vector<Measured> measure_books(const std::filesystem::path& path, int rounds) {
  auto books = ledger::open_books("sqlite:" + path.string());
  if (!books) die(books.error().message());
  storage::Pool& pool = books->pool();
  const Date reference = *parse_date("2024-12-31");
  const std::vector<std::pair<std::string, std::function<bool()>>> reports = {
      {"debtors", [&] { return reports::debtors_report(pool, "bench", 2024).has_value(); }},
      {"creditors", [&] { return reports::creditors_report(pool, "bench", 2024).has_value(); }},
      {"aging", [&] { return reports::aging_report(pool, "bench", 2024, "debtors", reference).has_value(); }},
  };
  std::vector<Measured> out;
  auto time = [&](const std::function<bool()>& run) {
    return measure(rounds,
                   [&] {
                     if (!run()) die("a report failed");
                   })
               .seconds *
           1000;
  };
  for (const auto& [name, run] : reports) out.push_back({name, time(run), 0});
  if (!pool.execute("DELETE FROM relation_totals_complete")) die("cannot set the totals aside");
  for (std::size_t i = 0; i < reports.size(); ++i) out[i].lines_ms = time(reports[i].second);
  if (!pool.execute("INSERT INTO relation_totals_complete (id, added_up_at) VALUES (1, datetime('now'))")) {
    die("cannot add the totals up again");
  }
  auto list = [&] { return bank::list_open_items(pool, "bench", {}).has_value(); };
  out.push_back({"open items (list)", time(list), 0});
  if (!pool.execute("DELETE FROM open_item_totals_complete")) die("cannot set the open items aside");
  out.back().lines_ms = time(list);
  if (!pool.execute("INSERT INTO open_item_totals_complete (id, added_up_at) VALUES (1, datetime('now'))")) {
    die("cannot add the open items up again");
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::filesystem::path folder = argc > 2 ? argv[2] : "/tmp";
  log::init("warn");
  std::vector<std::vector<Measured>> sizes;
  for (int lines : {10'000, 1'000'000}) {
    const std::filesystem::path path = folder / fmt::format("mendavor_open_items_bench_{}.db", lines);
    if (!std::filesystem::exists(path) || count_lines(path) != lines) {
      std::printf("writing %d lines to %s ...\n", lines, path.c_str());
      std::fflush(stdout);
      const double seconds = seconds_of([&] { write_books(path, lines); });
      std::printf("  written in %.1f s\n", seconds);
    }
    sizes.push_back(measure_books(path, rounds));
  }
  std::printf("\n%-20s %12s %12s %8s %14s %14s\n", "figure (median ms)", "10,000", "1,000,000", "ratio", "lines 10,000",
              "lines 1,000,000");
  for (std::size_t i = 0; i < sizes[0].size(); ++i) {
    const Measured& small = sizes[0][i];
    const Measured& large = sizes[1][i];
    std::printf("%-20s %12.2f %12.2f %8.2f", small.name.c_str(), small.kept_ms, large.kept_ms,
                large.kept_ms / small.kept_ms);
    std::printf(" %14.2f %14.2f", small.lines_ms, large.lines_ms);
    std::printf("\n");
  }
  return 0;
}
