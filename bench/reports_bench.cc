// The trial balance, the profit and loss, the year comparison, the monthly trend and the
// liquidity trend over 1,000,000 booking lines, each beside a bare SQLite pass of its own
// statements in the same run.
//
// The books: 333,334 posted bookings of three lines in fiscal year 2024 over 120 accounts (60
// balance, 60 profit and loss), written into a freshly migrated database file (the real schema,
// triggers and indexes) by plain prepared inserts, lines of a booking side by side as the booking
// service stores them. The bare pass runs the report's join and filter on a plain connection with
// the pool's settings, steps every row and reads its columns; nothing is parsed or added. The
// monthly trend's bare side runs its one statement for both prefixes (8 and 4), the liquidity
// trend's its opening and its period statement (the accounts 10.. are cash here: two lines in three).
// The report side runs the report body through the pool: the statements' passes that fold the
// lines into exact decimal totals, and the placement. The two trends read the books' period
// totals instead (a few hundred rows, kept by the schema's triggers), so their bare side is the
// pass over the lines that they make without those totals (and still make when a line's amount
// is not one the totals add). Each figure is the median of the rounds; the sides alternate so
// that all see the same machine.
//
// A bare pass of the report's own statement hides a poor plan (both take it), so each report is
// also set beside the best of its bare pass and other plans of the same pass: for the trends, the
// statements without their named indexes, as the planner takes them on books without statistics.
//
// Targets: the statements at most 2x their bare pass and under 0.5 s, the trends at most 1.5x
// theirs (the monthly trend under 0.5 s); under 100 MB resident.
//
//   build/bench/reports_bench [rounds=5] [database=/tmp/mendavor_reports_bench.db]
//
// An existing database file of the right size is reused (delete it to generate it again).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "bench_sqlite.h"
#include "core/log.h"
#include "ledger/books.h"
#include "reports/liquidity_trend.h"
#include "reports/monthly_trend.h"
#include "reports/statements.h"
#include "reports/year_comparison.h"
#include "storage/migrations.h"
#include "storage/pool.h"

using namespace mendavor;

namespace {

constexpr int kBookings = 333'334;
constexpr std::int64_t kLines = 3LL * kBookings;

// Balance accounts 1000..1059 and profit-and-loss accounts 8000..8059. Each booking debits a
// balance account and credits a revenue account and a second balance account (the VAT).
void write_books(const std::filesystem::path& path) {
  write_sales_of_2024(path, kBookings);
}

// The reports' joins and filters (reports/report_store.cc, reports/trend_store.cc) as plain
// selects of the columns their visit_rows() takes.
constexpr std::string_view kBareYearLines =
    "SELECT tl.account_id, tl.debit_credit, COALESCE(tl.base_amount, tl.amount) "
    "FROM transactions t CROSS JOIN transaction_lines tl "
    "ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE t.company_id = ?1 AND t.fiscal_year IN (?2, ?3) AND t.is_posted = 1";

constexpr std::string_view kBareProfitLossLines =
    "SELECT tl.account_id, t.period_number, tl.debit_credit, COALESCE(tl.base_amount, tl.amount) "
    "FROM transactions t INDEXED BY idx_transactions_year_posted "
    "CROSS JOIN transaction_lines tl INDEXED BY idx_tl_booking_amounts "
    "ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 AND t.period_number BETWEEN 1 AND 12 "
    "AND t.journal_id NOT IN (SELECT id FROM journals WHERE company_id = ?1 AND journal_type = 'Opening') "
    "AND +tl.account_id IN (SELECT id FROM ledger_accounts WHERE company_id = ?1 AND account_type = 'ProfitLoss' "
    "AND (id LIKE ?3 OR id LIKE ?4))";

constexpr std::string_view kBareCashOpening =
    "SELECT tl.debit_credit, COALESCE(tl.base_amount, tl.amount) "
    "FROM transactions t CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "CROSS JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = tl.account_id "
    "WHERE t.company_id = ?1 AND (t.fiscal_year < ?2 OR (t.fiscal_year = ?2 AND t.period_number = 0)) "
    "AND t.is_posted = 1 AND tl.account_id >= '10' AND tl.account_id < '12'";

constexpr std::string_view kBareCashPeriodLines =
    "SELECT t.period_number, tl.debit_credit, COALESCE(tl.base_amount, tl.amount) "
    "FROM transactions t INDEXED BY idx_transactions_year_posted "
    "CROSS JOIN transaction_lines tl INDEXED BY idx_tl_booking_amounts "
    "ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 AND t.period_number BETWEEN 1 AND 12 "
    "AND tl.account_id >= '10' AND tl.account_id < '12'";

// The trends' statements as the planner takes them when no index is named.
constexpr std::string_view kPlannersProfitLossLines =
    "SELECT tl.account_id, t.period_number, tl.debit_credit, COALESCE(tl.base_amount, tl.amount) "
    "FROM transactions t LEFT JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id "
    "CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "CROSS JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = tl.account_id "
    "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 AND t.period_number BETWEEN 1 AND 12 "
    "AND (j.journal_type IS NULL OR j.journal_type <> 'Opening') "
    "AND (tl.account_id LIKE ?3 OR tl.account_id LIKE ?4) AND la.account_type = 'ProfitLoss'";

// The monthly trend's pass with a journal per booking and an account per line, as it was written
// before the lists.
constexpr std::string_view kJoinedProfitLossLines =
    "SELECT tl.account_id, t.period_number, tl.debit_credit, COALESCE(tl.base_amount, tl.amount) "
    "FROM transactions t INDEXED BY idx_transactions_year_posted "
    "LEFT JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id "
    "CROSS JOIN transaction_lines tl INDEXED BY idx_tl_booking_amounts "
    "ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "CROSS JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = tl.account_id "
    "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 AND t.period_number BETWEEN 1 AND 12 "
    "AND (j.journal_type IS NULL OR j.journal_type <> 'Opening') "
    "AND (tl.account_id LIKE ?3 OR tl.account_id LIKE ?4) AND la.account_type = 'ProfitLoss'";

// The liquidity trend's period pass as the planner takes it when no index is named.
constexpr std::string_view kPlannersCashPeriodLines =
    "SELECT t.period_number, tl.debit_credit, COALESCE(tl.base_amount, tl.amount) "
    "FROM transactions t CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 AND t.period_number BETWEEN 1 AND 12 "
    "AND tl.account_id >= '10' AND tl.account_id < '12'";

// One statement of a bare pass: ?1 is the company; ?2, ?3 and ?4 are bound as given when the
// statement has them (an integer, else text).
struct BareStatement {
  std::string_view sql;
  std::vector<std::variant<int, const char*>> params;
};

struct BarePass {
  std::int64_t rows = 0;
  std::int64_t bytes = 0;
};

// Every row stepped and every column read; the byte count keeps the reads from being optimised
// away.
BarePass bare_pass(sqlite3* db, const std::vector<BareStatement>& statements) {
  BarePass pass;
  for (const BareStatement& bare : statements) {
    sqlite3_stmt* statement = prepare(db, bare.sql);
    sqlite3_bind_text(statement, 1, "bench", -1, SQLITE_STATIC);
    for (std::size_t i = 0; i < bare.params.size(); ++i) {
      const int index = static_cast<int>(i) + 2;
      if (index > sqlite3_bind_parameter_count(statement)) break;
      if (const int* year = std::get_if<int>(&bare.params[i])) {
        sqlite3_bind_int(statement, index, *year);
      } else {
        sqlite3_bind_text(statement, index, std::get<const char*>(bare.params[i]), -1, SQLITE_STATIC);
      }
    }
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      ++pass.rows;
      for (int column = 0; column < columns; ++column) {
        sqlite3_column_text(statement, column);
        pass.bytes += sqlite3_column_bytes(statement, column);
      }
    }
    sqlite3_finalize(statement);
  }
  return pass;
}

struct Report {
  const char* name;
  std::vector<BareStatement> bare;
  std::int64_t bare_rows;  // what the bare pass must see, so both sides read the same lines
  std::function<void(storage::Pool&)> run;
  std::vector<std::vector<BareStatement>> other_plans = {};  // the same pass, planned otherwise
};

}  // namespace

int main(int argc, char** argv) {
  log::init("warn");
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::filesystem::path path =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path() / "mendavor_reports_bench.db";
  if (!std::filesystem::exists(path) || count_lines(path) != kLines) {
    std::printf("writing %lld lines into %s ...\n", static_cast<long long>(kLines), path.c_str());
    const double took = seconds_of([&] { write_books(path); });
    std::printf("written in %.1f s\n", took);
  }
  reset_peak_resident();

  auto storage = ledger::open_books("sqlite:" + path.string());
  if (!storage) die(storage.error().message());
  storage::Pool& pool = storage->pool();
  // A file written by an older build gets the schema's later scripts (the period totals among
  // them) as the server's start would give them.
  const double migrated = seconds_of([&] { storage::migrate(pool); });
  if (migrated > 1.0) std::printf("schema brought up to date in %.1f s\n", migrated);
  const reports::ReportRequest request{"bench", 2024, {}, {}, {}};
  const Report reports[] = {
      {"trial balance",
       {{kBareYearLines, {2024, 2024}}},
       kLines,
       [&](storage::Pool& p) {
         auto tb = reports::build_trial_balance(p, request);
         if (!tb || tb->lines.size() != 120) die("trial balance failed");
       }},
      {"profit and loss",
       {{kBareYearLines, {2024, 2024}}},
       kLines,
       [&](storage::Pool& p) {
         auto pl = reports::build_profit_loss(p, request);
         if (!pl || pl->revenue.size() != 60) die("profit and loss failed");
       }},
      {"comparison 2023-2024",
       {{kBareYearLines, {2023, 2024}}},
       kLines,
       [&](storage::Pool& p) {
         auto cmp = reports::year_comparison(p, "bench", 2023, 2024);
         if (!cmp || cmp->lines.size() != 120) die("comparison failed");
       }},
      {"monthly trend",
       {{kBareProfitLossLines, {2024, "8%", "4%"}}},
       kBookings,
       [&](storage::Pool& p) {
         auto trend = reports::monthly_trend_report(p, "bench", 2024, "both");
         if (!trend || trend->series.size() != 2 || trend->series[0].values[0].is_zero()) die("monthly trend failed");
       },
       {{{kPlannersProfitLossLines, {2024, "8%", "4%"}}}, {{kJoinedProfitLossLines, {2024, "8%", "4%"}}}}},
      {"liquidity trend",
       {{kBareCashOpening, {2024}}, {kBareCashPeriodLines, {2024}}},
       2 * kBookings,
       [&](storage::Pool& p) {
         auto trend = reports::liquidity_trend(p, "bench", 2024);
         if (!trend || trend->balances.back().is_zero()) die("liquidity trend failed");
       },
       {{{kBareCashOpening, {2024}}, {kPlannersCashPeriodLines, {2024}}}}},
  };

  sqlite3* bare_db = open_plain(path);
  std::printf("%lld booking lines, 120 accounts; median of %d rounds\n", static_cast<long long>(kLines), rounds);
  std::printf("%-22s %10s %10s %7s %10s %8s\n", "report", "report s", "bare s", "ratio", "best s", "vs best");
  for (const Report& report : reports) {
    report.run(pool);  // warm: statements prepared, pages in the OS cache
    if (bare_pass(bare_db, report.bare).rows != report.bare_rows) die("the bare pass missed lines");
    for (const auto& plan : report.other_plans) {
      if (bare_pass(bare_db, plan).rows != report.bare_rows) die("another plan missed lines");
    }
    std::vector<double> report_times;
    std::vector<double> bare_times;
    std::vector<std::vector<double>> other_times(report.other_plans.size());
    for (int round = 0; round < rounds; ++round) {
      bare_times.push_back(seconds_of([&] { bare_pass(bare_db, report.bare); }));
      for (std::size_t k = 0; k < report.other_plans.size(); ++k) {
        other_times[k].push_back(seconds_of([&] { bare_pass(bare_db, report.other_plans[k]); }));
      }
      report_times.push_back(seconds_of([&] { report.run(pool); }));
    }
    const double r = median(report_times);
    const double b = median(bare_times);
    double best = b;
    for (const auto& times : other_times) best = std::min(best, median(times));
    std::printf("%-22s %10.4f %10.3f %7.3f %10.3f %8.3f\n", report.name, r, b, r / b, best, r / best);
    for (std::size_t k = 0; k < other_times.size(); ++k) {
      std::printf("  %-20s %21.3f   (the same pass, other plan %zu)\n", "", median(other_times[k]), k + 1);
    }
  }
  sqlite3_close(bare_db);
  std::printf("peak resident while reporting: %.1f MB\n", peak_resident_mb());
  return 0;
}
