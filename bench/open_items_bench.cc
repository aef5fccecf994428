// The debtors, creditors and aging reports and the bank's open-items list at 10,000 and at
// 1,000,000 booking lines of one year, each with its ratio, in one run; each also from the lines,
// as they read them without the relation totals and open items the schema keeps.
//
// The books: bookings of four lines in fiscal year 2024, spread evenly over its days, written into
// a freshly migrated database file (the real schema, triggers and indexes) by SQLite itself. Of
// every four bookings two are sales to one of 1,000 debtors (1300, with an invoice reference), one
// a purchase from one of 500 creditors (1600) and one the payment of the first of the two sales;
// so a quarter of the lines name a relation and half the sales stay open. The relations are the
// same in both books: the smaller book has fewer lines per relation, not fewer relations. The
// aging report's reference day is the year's last.
//
// The line side is taken by removing the row that says the totals (or the kept open items) are
// complete, so that the reports and the list read the lines, and put back after (which adds them
// up again). Each figure is the median of the rounds.
//
// Targets: at 1,000,000 lines debtors, creditors and aging within 20 ms and at most 2x their
// 10,000-line figure; a page of the open-items list (100 items and the count of all), the summary
// per relation and a page of one amount at most 2x their 10,000-line figures. The whole list is
// measured beside them, as a page cost before it was read a page at a time, and so are the open
// items the match suggestions read (what is open, not the lines).
//
//   build/bench/open_items_bench [rounds=5] [folder=/tmp]
//
// An existing database file of the right size is reused (delete it to generate it again).
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bank/open_items.h"
#include "bank/suggestions.h"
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

// The bookings and their lines, written by SQLite itself from a counter (?1 the bookings): the
// booking's date by its place in the year, its kind by id % 4 (0 and 1 sales, 2 a purchase, 3 the
// payment of the sale three bookings before it, whose amounts follow from that sale's id).
constexpr const char* kBookingsSql =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
    "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
    "SELECT 'bench', i, 'VRK', 'Boeking', CAST(strftime('%m', d) AS INTEGER), 2024, d "
    "FROM (SELECT i, date('2024-01-01', '+' || ((i - 1) * 366 / ?1) || ' days') AS d FROM n)";
constexpr const char* kLinesSql =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1), "
    "b AS (SELECT t.id, t.date, t.id % 4 AS kind, CASE t.id % 4 WHEN 3 THEN t.id - 3 ELSE t.id END AS of "
    "FROM n CROSS JOIN transactions t ON t.company_id = 'bench' AND t.id = n.i), "
    "a AS (SELECT *, 1000 + (of * 7919) % 500000 AS net, (1000 + (of * 7919) % 500000) * 21 / 100 AS vat FROM b), "
    "m AS (SELECT *, printf('%d.%02d', (net + vat) / 100, (net + vat) % 100) AS gross_text, "
    "printf('%d.%02d', net / 100, net % 100) AS net_text, printf('%d.%02d', vat / 100, vat % 100) AS vat_text, "
    "printf('R%04d', of % 1000) AS debtor, printf('F%07d', of) AS invoice FROM a), "
    "nr(k) AS (VALUES (1), (2), (3), (4)) "
    "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
    "amount, debit_credit, relation_id, invoice_ref) "
    "SELECT 'bench', id, k, "
    "CASE kind WHEN 2 THEN CASE k WHEN 1 THEN '1600' WHEN 2 THEN CAST(8000 + id % 60 AS TEXT) WHEN 3 THEN '1040' "
    "ELSE '1000' END WHEN 3 THEN CASE k WHEN 1 THEN '1100' WHEN 2 THEN '1300' WHEN 3 THEN '1030' ELSE '1000' END "
    "ELSE CASE k WHEN 1 THEN '1300' WHEN 2 THEN CAST(8000 + id % 60 AS TEXT) WHEN 3 THEN '1030' ELSE '1000' END END, "
    "date, 'regel', "
    "CASE WHEN k = 4 AND kind = 2 THEN '0.00' WHEN k >= 3 AND kind = 3 OR k = 4 THEN '0.50' "
    "WHEN k = 2 AND kind <> 3 THEN net_text WHEN k = 3 THEN vat_text ELSE gross_text END, "
    "CASE kind WHEN 2 THEN CASE k WHEN 1 THEN 'Credit' ELSE 'Debit' END "
    "WHEN 3 THEN CASE k WHEN 1 THEN 'Debit' WHEN 2 THEN 'Credit' WHEN 3 THEN 'Debit' ELSE 'Credit' END "
    "ELSE CASE k WHEN 1 THEN 'Debit' WHEN 4 THEN 'Debit' ELSE 'Credit' END END, "
    "CASE WHEN kind = 2 AND k = 1 THEN printf('L%04d', id % 500) WHEN kind = 3 AND k = 2 OR kind < 2 AND k = 1 "
    "THEN debtor END, "
    "CASE WHEN kind = 2 AND k = 1 THEN printf('P%07d', id) WHEN kind = 3 AND k = 2 OR kind < 2 AND k = 1 "
    "THEN invoice END "
    "FROM m CROSS JOIN nr ORDER BY id, k";

void write_books(const std::filesystem::path& path, int lines) {
  sqlite3* db = start_bench_books(path, 60);
  // The books' pages stay in memory while they are written.
  exec(db, "PRAGMA cache_size = -1000000");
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
  sqlite3_stmt* bookings = prepare(db, kBookingsSql);
  sqlite3_stmt* booking_lines = prepare(db, kLinesSql);
  exec(db, "BEGIN");
  for (sqlite3_stmt* statement : {bookings, booking_lines}) {
    sqlite3_bind_int(statement, 1, lines / 4);
    step_done(statement);
  }
  finish_bench_books(db, {bookings, booking_lines});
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
  // The whole list (what a page cost when it was cut from the list) and a first and a last page
  // of the route's size with their count.
  auto list = [&] { return bank::list_open_items(pool, "bench", {}).has_value(); };
  auto first_page = [&] { return bank::list_open_items_page(pool, "bench", {}, 0, 100).has_value(); };
  auto last_page = [&] {
    auto all = bank::list_open_items_page(pool, "bench", {}, 0, 0);
    return all &&
           bank::list_open_items_page(pool, "bench", {}, all->count - std::min<std::size_t>(all->count, 100), 100)
               .has_value();
  };
  // The summary per relation, and a page of the items of one amount (the filter a bank line's
  // amount asks) with their count.
  auto summary = [&] { return bank::summarize_open_items(pool, "bench", bank::OpenItemsFilter{}).has_value(); };
  const bank::OpenItemsFilter one_amount{.amount = Decimal::from_parts(15000, 2)};
  auto amount_page = [&] { return bank::list_open_items_page(pool, "bench", one_amount, 0, 100).has_value(); };
  // The open items an import's match suggestions read.
  auto suggestions = [&] { return bank::load_match_open_items(pool, "bench").has_value(); };
  const std::vector<std::pair<std::string, std::function<bool()>>> lists = {
      {"open items (list)", list},       {"open items (page 1)", first_page},  {"open items (last)", last_page},
      {"open items (summary)", summary}, {"open items (amount)", amount_page}, {"suggestions' items", suggestions}};
  const std::size_t first_list = out.size();
  for (const auto& [name, run] : lists) out.push_back({name, time(run), 0});
  if (!pool.execute("DELETE FROM open_item_totals_complete")) die("cannot set the open items aside");
  for (std::size_t i = 0; i < lists.size(); ++i) out[first_list + i].lines_ms = time(lists[i].second);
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
