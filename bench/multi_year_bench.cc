// The annual report's multi-year figures (GET /api/v1/annual-report/multi-year in-process, every
// layer of the API) over 1,000,000 booking lines spread over five fiscal years, every account
// placed in a section, beside a bare SQLite aggregate of the same lines in the same run.
//
// The books are those of the reports benchmark, spread over the fiscal years 2020 to 2024: 333,334
// bookings of three lines on 120 accounts (60 balance, 60 profit and loss) of company `default`,
// written into a freshly migrated and seeded database file by plain prepared inserts. Every
// account is placed: the balance accounts in two sections under the assets and the liabilities,
// the profit-and-loss accounts in one revenue section.
//
// The bare side runs "SELECT account_id, fiscal_year, SUM(CAST(COALESCE(base_amount, amount) AS
// REAL)) ... GROUP BY 1, 2" over the same bookings and lines on a plain connection with the pool's
// settings and steps its rows, twice: as a plain JOIN in the order the planner picks, and pinned
// to the route's order (the years' bookings first), the faster and fairer baseline. The route side answers the
// five-year window through the pool: its statements, the exact decimal fold of every line and the JSON answer. Each
// figure is the median of the rounds; the two sides alternate so that both see the same machine.
//
// Target: the route at most 2x the bare aggregate (both forms shown).
//
//   build/bench/multi_year_bench [rounds=5] [database=/tmp/mendavor_multi_year_bench.db]
//
// An existing database file of the right size is reused (delete it to generate it again).
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "api/api_router.h"
#include "api/authenticate.h"
#include "bench_sqlite.h"
#include "core/log.h"
#include "ledger/books.h"
#include "route_vs_bare.h"
#include "storage/migrations.h"
#include "storage/pool.h"
#include "storage/seeds/seeds.h"

using namespace mendavor;

namespace {

constexpr int kBookings = 333'334;
constexpr int kAccountsPerKind = 60;
constexpr int kFirstYear = 2020;
constexpr int kYears = 5;
constexpr std::int64_t kLines = 3LL * kBookings;
const std::string kSessionId = "multi-year-bench-session-0123456789";

// The aggregate as a plain JOIN (the planner chooses its order: it walks the company's lines by
// account, so that the GROUP BY needs no sort, and looks each line's booking up), and pinned to
// the route's order with CROSS JOIN (the years' bookings, then their lines by the booking key).
constexpr std::string_view kBareAggregate =
    "SELECT tl.account_id, t.fiscal_year, SUM(CAST(COALESCE(tl.base_amount, tl.amount) AS REAL)) "
    "FROM transactions t JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE t.company_id = 'default' AND t.fiscal_year IN (2020, 2021, 2022, 2023, 2024) GROUP BY 1, 2";
constexpr std::string_view kBareAggregateYearFirst =
    "SELECT tl.account_id, t.fiscal_year, SUM(CAST(COALESCE(tl.base_amount, tl.amount) AS REAL)) "
    "FROM transactions t CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE t.company_id = 'default' AND t.fiscal_year IN (2020, 2021, 2022, 2023, 2024) GROUP BY 1, 2";

void write_books(const std::filesystem::path& path) {
  sqlite3* db = start_seeded_books(path, kSessionId);
  exec(db, "BEGIN");
  exec(db,
       "INSERT INTO annual_report_sections (company_id, parent, sort_order, label) VALUES "
       "('default', 'balance_assets', 10, 'Vlottende activa'), ('default', 'balance_liabilities', 10, 'Schulden'), "
       "('default', 'pl_revenue', 10, 'Netto-omzet'), ('default', 'pl_expenses', 10, 'Algemene kosten')");
  write_placed_accounts(db, kAccountsPerKind, [](int number) {
    if (number >= 8000) return std::pair{"pl_revenue", "Netto-omzet"};
    return number < 1030 ? std::pair{"balance_assets", "Vlottende activa"}
                         : std::pair{"balance_liabilities", "Schulden"};
  });

  const SaleStatements sale = prepare_sale_statements(db, "default");
  for (int id = 1; id <= kBookings; ++id) {
    const int year = kFirstYear + (id / kAccountsPerKind) % kYears;  // every account in every year
    write_sale(sale, id, year, id, kAccountsPerKind);
  }
  finish_bench_books(db, {sale.booking, sale.line});
}

// The route's answer; ends the run when it is not a 200 with the five years.
void multi_year(const api::ApiRouter& router) {
  http::Response response =
      get_in_process(router, "/api/v1/annual-report/multi-year", "fiscal_year=2024&years=5", kSessionId);
  if (response.status != 200 || !response.body.starts_with(R"({"fiscal_years":[2020,2021,2022,2023,2024])")) {
    die(fmt::format("multi-year answered {}: {:.200}", response.status, response.body));
  }
}

}  // namespace

int main(int argc, char** argv) {
  log::init("warn");
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::filesystem::path path = argc > 2 ? std::filesystem::path(argv[2])
                                              : std::filesystem::temp_directory_path() / "mendavor_multi_year_bench.db";
  if (!std::filesystem::exists(path) || count_lines(path, "default") != kLines) {
    std::printf("writing %lld lines into %s ...\n", static_cast<long long>(kLines), path.c_str());
    const double took = seconds_of([&] { write_books(path); });
    std::printf("written in %.1f s\n", took);
  }
  reset_peak_resident();

  auto storage = ledger::open_books("sqlite:" + path.string());
  if (!storage) die(storage.error().message());
  api::AppState state{.pool = *storage};
  auto router = api::api_router(state, *api::CorsPolicy::from_env(std::nullopt),
                                [](http::Request&) { return http::Response::empty(404); });
  sqlite3* bare_db = open_plain(path);

  multi_year(*router);  // warm: statements prepared, pages in the OS cache
  for (std::string_view sql : {kBareAggregate, kBareAggregateYearFirst}) {
    if (bare_aggregate(bare_db, sql) != 2LL * kAccountsPerKind * kYears) die("the bare aggregate missed accounts");
  }
  std::vector<double> route_times;
  std::vector<double> bare_times;
  std::vector<double> year_first_times;
  for (int round = 0; round < rounds; ++round) {
    bare_times.push_back(seconds_of([&] { bare_aggregate(bare_db, kBareAggregate); }));
    year_first_times.push_back(seconds_of([&] { bare_aggregate(bare_db, kBareAggregateYearFirst); }));
    route_times.push_back(seconds_of([&] { multi_year(*router); }));
  }
  sqlite3_close(bare_db);
  const double r = median(route_times);
  const double b = median(bare_times);
  const double y = median(year_first_times);
  std::printf("%lld booking lines over %d fiscal years, 120 accounts placed; median of %d rounds\n",
              static_cast<long long>(kLines), kYears, rounds);
  std::printf("%-52s %8.3f s\n", "bare SUM(CAST(... AS REAL)) GROUP BY, plain JOIN", b);
  std::printf("%-52s %8.3f s\n", "bare SUM(CAST(... AS REAL)) GROUP BY, years first", y);
  std::printf("%-52s %8.3f s\n", "GET /api/v1/annual-report/multi-year", r);
  std::printf("route / bare (plain JOIN): %.2f   route / bare (years first): %.2f   (target <= 2.00)\n", r / b, r / y);
  std::printf("peak resident while answering: %.1f MB\n", peak_resident_mb());
  return 0;
}
