// The year reports from the books' period totals at 10,000 and at 1,000,000 lines, each beside
// the same report folded from the lines (the road the reports took before the totals, kept as
// their reference) and beside the same sums in plain SQL over the totals, in one run; and the
// office dashboard's review counts, kept against counted.
//
// The books: posted sales of 2024 of three lines (write_sales_of_2024: 120 accounts, one journal,
// the months spread evenly), written into freshly migrated database files by plain prepared
// inserts, so the schema's triggers keep the totals as the server's writes would. Each figure is
// the median of the rounds. The ratio columns are the 1,000,000-line figure over the 10,000-line
// one: a report that reads the totals stays near 1, one that reads the lines near 100.
//
// Before the figures, the plans of the totals road's statements on a migrated database without
// statistics (as a new server has them), so that a plan that would read the year shows.
//
// Targets: the trial balance, balance sheet and profit and loss under 10 ms at 1,000,000 lines,
// at most 2x their 10,000-line figure.
//
//   build/bench/report_totals_bench [rounds=7] [folder=/tmp]
//
// Existing database files of the right size are reused (delete them to write them again).
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "annual_report/account_balances.h"
#include "bench_sqlite.h"
#include "companies/company_store.h"
#include "core/log.h"
#include "ledger/books.h"
#include "reports/annual_accounts.h"
#include "reports/dashboard_stats.h"
#include "reports/open_items.h"
#include "reports/report_store.h"
#include "reports/statements.h"
#include "reports/year_comparison.h"
#include "reports/year_totals.h"
#include "storage/migrations.h"
#include "storage/pool.h"

using namespace mendavor;

namespace {

struct Size {
  const char* name;
  int bookings;
};
constexpr Size kSizes[] = {{"10k", 3'334}, {"1M", 333'334}};

Date day(int year, unsigned month, unsigned d) {
  return Date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{d}};
}

reports::ReportRequest whole_year() {
  return *reports::statement_request("bench", 2024, day(2024, 1, 1), day(2024, 12, 31), {std::nullopt, "from"},
                                     {std::nullopt, "to"});
}
reports::ReportRequest cut_at(const Date& last) {
  return *reports::statement_request("bench", 2024, day(2024, 1, 1), day(2024, 12, 31), {std::nullopt, "from"},
                                     {last, "to"});
}
reports::ReportRequest days(const Date& first, const Date& last) {
  return *reports::statement_request("bench", 2024, day(2024, 1, 1), day(2024, 12, 31), {first, "from"}, {last, "to"});
}

void check(bool ok, const char* what) {
  if (!ok) die(what);
}

// The year's figures by the lines alone, as the reports read them before the totals.
reports::YearTotals lines_of(storage::Pool& pool, const reports::ReportRequest& request) {
  auto totals = reports::load_year_totals_from_lines(pool, "bench", 2024, 2024, request.days);
  check(totals.has_value(), "the fold of the lines failed");
  return std::move(*totals);
}

std::vector<LedgerAccount> accounts_of(storage::Pool& pool) {
  auto accounts = reports::list_accounts(pool, "bench");
  check(accounts.has_value(), "the accounts failed");
  return std::move(*accounts);
}

// One report: from the totals (what the route runs now) and from the lines (before).
struct Report {
  const char* name;
  std::function<void(storage::Pool&)> totals;
  std::function<void(storage::Pool&)> lines;
};

std::vector<Report> reports_to_run() {
  const reports::ReportRequest year = whole_year();
  const reports::ReportRequest june_end = cut_at(day(2024, 6, 30));
  const reports::ReportRequest mid_june = cut_at(day(2024, 6, 15));
  const reports::ReportRequest june = days(day(2024, 6, 1), day(2024, 6, 30));
  auto statement = [](const reports::ReportRequest& request, auto build, auto place) {
    return Report{"", [=](storage::Pool& p) { check(build(p, request).has_value(), "report failed"); },
                  [=](storage::Pool& p) { check(place(p, request).has_value(), "report failed"); }};
  };
  auto tb = [](storage::Pool& p, const reports::ReportRequest& r) {
    return reports::trial_balance_of(r, accounts_of(p), lines_of(p, r));
  };
  auto bs = [](storage::Pool& p, const reports::ReportRequest& r) {
    return reports::balance_sheet_of(r, accounts_of(p), lines_of(p, r), reports::read_close_accounts(p, "bench"));
  };
  auto pl = [](storage::Pool& p, const reports::ReportRequest& r) {
    return reports::profit_loss_of(r, accounts_of(p), lines_of(p, r));
  };
  std::vector<Report> list;
  auto add = [&](const char* name, Report report) {
    report.name = name;
    list.push_back(std::move(report));
  };
  add("trial balance", statement(year, reports::build_trial_balance, tb));
  add("balance sheet", statement(year, reports::build_balance_sheet, bs));
  add("profit and loss", statement(year, reports::build_profit_loss, pl));
  add("trial balance to 30 Jun", statement(june_end, reports::build_trial_balance, tb));
  add("trial balance to 15 Jun", statement(mid_june, reports::build_trial_balance, tb));
  add("profit and loss of June", statement(june, reports::build_profit_loss, pl));
  add("comparison 2023-2024",
      {"", [](storage::Pool& p) { check(reports::year_comparison(p, "bench", 2023, 2024).has_value(), "comparison"); },
       [](storage::Pool& p) {
         auto totals = reports::load_year_totals_from_lines(p, "bench", 2023, 2024);
         check(totals && reports::compare_years(accounts_of(p), *totals, 2023, 2024).has_value(), "comparison");
       }});
  add("dashboard statistics",
      {"", [](storage::Pool& p) { check(reports::dashboard_stats(p, "bench", 2024).has_value(), "stats"); },
       [](storage::Pool& p) {
         check(reports::profit_loss_figures(accounts_of(p), lines_of(p, whole_year())).has_value(), "stats");
       }});
  add("annual accounts",
      {"", [year](storage::Pool& p) { check(reports::annual_accounts_report(p, year).has_value(), "annual accounts"); },
       [year, tb, bs, pl](storage::Pool& p) {
         check(tb(p, year) && bs(p, year) && pl(p, year) && reports::debtors_report(p, "bench", 2024) &&
                   reports::creditors_report(p, "bench", 2024),
               "annual accounts");
       }});
  const std::int32_t years[] = {2023, 2024};
  add("annual report balances",
      {"",
       [years](storage::Pool& p) {
         check(annual_report::sum_account_balances_by_year(p, "bench", years, std::nullopt).has_value(), "balances");
       },
       [years](storage::Pool& p) {
         check(annual_report::sum_account_balances_by_year_from_lines(p, "bench", years, std::nullopt).has_value(),
               "balances");
       }});
  add("dashboard review counts",
      {"", [](storage::Pool& p) { check(companies::review_counts(p, "bench").has_value(), "review counts"); },
       [](storage::Pool& p) {
         check(p.fetch_int("SELECT COUNT(*) FROM transactions WHERE company_id = 'bench'").has_value(), "count");
       }});
  return list;
}

// The plain SQL of the sums over the totals: each account's and side's cents of the year.
constexpr const char* kPlainTotals =
    "SELECT account_id, debit_credit, SUM(cents), SUM(lines_0dp), SUM(lines_1dp), SUM(lines_2dp) "
    "FROM period_account_totals WHERE company_id = 'bench' AND fiscal_year = 2024 AND is_posted = 1 GROUP BY 1, 2";

double plain_totals(sqlite3* db) {
  return seconds_of([&] {
    sqlite3_stmt* statement = prepare(db, kPlainTotals);
    std::int64_t sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) sum += sqlite3_column_int64(statement, 2);
    sqlite3_finalize(statement);
    if (sum == 42) std::printf(" ");
  });
}

// The plans of the totals road's statements on a migrated database without statistics.
void print_plans(const std::filesystem::path& path) {
  sqlite3* db = start_bench_books(path, 2);
  exec(db, "DROP TABLE IF EXISTS sqlite_stat1; DROP TABLE IF EXISTS sqlite_stat4;");
  sqlite3_close(db);
  db = open_plain(path);
  const char* statements[] = {
      "SELECT fiscal_year, period_number, account_id, debit_credit, cents FROM period_account_totals "
      "WHERE company_id = 'bench' AND (is_posted = 1 OR 1 = 0) AND fiscal_year IN (2024)",
      "SELECT (SELECT MIN(date) FROM transactions INDEXED BY idx_transactions_period_dates WHERE company_id = 'bench' "
      "AND fiscal_year = 2024 AND period_number = 6 AND is_posted = 1)",
      "SELECT EXISTS (SELECT 1 FROM transactions INDEXED BY idx_transactions_period_dates WHERE company_id = 'bench' "
      "AND fiscal_year = 2024 AND period_number = 6 AND is_posted = 1 AND date >= '2024-06-01' AND date <= "
      "'2024-06-15')",
      "SELECT tl.account_id FROM transactions t INDEXED BY idx_transactions_period_dates CROSS JOIN transaction_lines "
      "tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id WHERE t.company_id = 'bench' AND t.fiscal_year "
      "= 2024 AND t.period_number = 6 AND t.is_posted = 1 AND ('' = '' OR t.date >= '') AND ('2024-06-15' = '' OR "
      "t.date <= '2024-06-15')",
      "SELECT review_status, bookings FROM booking_review_counts WHERE company_id = 'bench'",
  };
  std::printf("plans without statistics:\n");
  for (const char* sql : statements) {
    sqlite3_stmt* plan = prepare(db, std::string("EXPLAIN QUERY PLAN ") + sql);
    while (sqlite3_step(plan) == SQLITE_ROW) {
      std::printf("  %s\n", reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
    }
    sqlite3_finalize(plan);
  }
  sqlite3_close(db);
}

struct Figures {
  std::vector<double> totals;
  std::vector<double> lines;
  double plain = 0;
};

Figures measure_size(const std::filesystem::path& path, const std::vector<Report>& list, int rounds) {
  auto storage = ledger::open_books("sqlite:" + path.string());
  if (!storage) die(storage.error().message());
  storage::Pool& pool = storage->pool();
  storage::migrate(pool);
  Figures figures;
  for (const Report& report : list) {
    report.totals(pool);  // warm: statements prepared, pages in the OS cache
    report.lines(pool);
    std::vector<double> totals;
    std::vector<double> lines;
    for (int round = 0; round < rounds; ++round) {
      totals.push_back(seconds_of([&] { report.totals(pool); }));
      lines.push_back(seconds_of([&] { report.lines(pool); }));
    }
    figures.totals.push_back(median(totals));
    figures.lines.push_back(median(lines));
  }
  sqlite3* plain = open_plain(path);
  std::vector<double> plain_times;
  for (int round = 0; round < rounds; ++round) plain_times.push_back(plain_totals(plain));
  figures.plain = median(plain_times);
  sqlite3_close(plain);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  log::init("warn");
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::filesystem::path folder =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
  print_plans(folder / "mendavor_report_totals_plans.db");

  const std::vector<Report> list = reports_to_run();
  std::vector<Figures> by_size;
  for (const Size& size : kSizes) {
    const auto path = folder / fmt::format("mendavor_report_totals_{}.db", size.name);
    if (!std::filesystem::exists(path) || count_lines(path) != 3LL * size.bookings) {
      std::printf("writing %d bookings into %s ...\n", size.bookings, path.c_str());
      const double took = seconds_of([&] { write_sales_of_2024(path, size.bookings); });
      std::printf("written in %.1f s\n", took);
    }
    by_size.push_back(measure_size(path, list, rounds));
  }
  std::printf("median of %d rounds, ms; 'lines' is the fold of the lines the reports made before the totals\n", rounds);
  std::printf("%-26s %9s %9s %7s %9s %9s %7s\n", "report", "10k tot", "1M tot", "ratio", "10k lines", "1M lines",
              "ratio");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const double t0 = by_size[0].totals[i] * 1e3;
    const double t1 = by_size[1].totals[i] * 1e3;
    const double l0 = by_size[0].lines[i] * 1e3;
    const double l1 = by_size[1].lines[i] * 1e3;
    std::printf("%-26s %9.3f %9.3f %7.2f %9.3f %9.1f %7.1f\n", list[i].name, t0, t1, t1 / t0, l0, l1, l1 / l0);
  }
  const double p0 = by_size[0].plain * 1e3;
  const double p1 = by_size[1].plain * 1e3;
  std::printf("%-26s %9.3f %9.3f %7.2f\n", "plain SQL over the totals", p0, p1, p1 / p0);
  return 0;
}
