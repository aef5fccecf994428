// The annual report's data set (GET /api/v1/annual-report/generate in-process, every layer of the
// API) for a fiscal year with 1,000,000 posted booking lines in it and as many in the year before,
// every account placed in a section, beside a bare SQLite aggregate of the same lines in the same
// run.
//
// The books are those of the reports benchmark, twice: 333,334 bookings of three lines in each of
// the fiscal years 2023 and 2024 on 120 accounts (60 balance, 60 profit and loss) of company
// `default`, written into a freshly migrated and seeded database file by plain prepared inserts.
// Every account is placed: the balance accounts under the assets and under the liabilities
// ("Eigen vermogen"), the profit-and-loss accounts spread over revenue, cost of sales, expenses
// and the financial block. The route is asked with both flags on (the exclusion rules read and
// applied, the result posted into equity).
//
// The bare side runs "SELECT account_id, SUM(CAST(COALESCE(base_amount, amount) AS REAL)) ...
// GROUP BY account_id" over the posted lines of both years on a plain connection with the pool's
// settings and steps its rows, twice: as a plain JOIN in the order the planner picks, and pinned
// to the route's order (the years' bookings first). The route side answers through the pool: its
// statements, the exact decimal fold of every line, the blocks and schedules and the JSON answer.
// Each figure is the median of the rounds; the sides alternate so that both see the same machine.
//
// The same data set laid out as the annual report's PDF (GET /pdf, same query) is timed beside it:
// what the layout and the writing of the file add to the data set it is built from.
//
// Targets: the route at most 2x the bare aggregate; under 100 MB resident while answering (measured
// after the timed rounds with the bare connection closed, since the bare GROUP BY sorts its rows in
// memory).
//
//   build/bench/annual_report_bench [rounds=5] [database=/tmp/mendavor_annual_report_bench.db]
//
// An existing database file of the right size is reused (delete it to generate it again).
#include <malloc.h>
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

constexpr int kBookingsPerYear = 333'334;
constexpr int kAccountsPerKind = 60;
constexpr int kYears[] = {2023, 2024};
constexpr std::int64_t kLinesPerYear = 3LL * kBookingsPerYear;
const std::string kSessionId = "annual-report-bench-session-0123456789";

constexpr std::string_view kBareAggregate =
    "SELECT tl.account_id, SUM(CAST(COALESCE(tl.base_amount, tl.amount) AS REAL)) "
    "FROM transactions t JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE t.company_id = 'default' AND t.fiscal_year IN (2023, 2024) AND t.is_posted = 1 GROUP BY tl.account_id";
constexpr std::string_view kBareAggregateYearFirst =
    "SELECT tl.account_id, SUM(CAST(COALESCE(tl.base_amount, tl.amount) AS REAL)) "
    "FROM transactions t CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE t.company_id = 'default' AND t.fiscal_year IN (2023, 2024) AND t.is_posted = 1 GROUP BY tl.account_id";

// The section of a placed account: (root key, label).
std::pair<const char*, const char*> section_of(int number) {
  if (number < 1030) return {"balance_assets", "Vlottende activa"};
  if (number < 8000) return {"balance_liabilities", "Eigen vermogen"};
  if (number < 8020) return {"pl_revenue", "Netto-omzet"};
  if (number < 8040) return {"pl_cost_of_sales", "Kostprijs van de omzet"};
  if (number < 8050) return {"pl_expenses", "Algemene kosten"};
  return {"pl_financial", "Financiele baten en lasten"};
}

void write_books(const std::filesystem::path& path) {
  sqlite3* db = start_seeded_books(path, kSessionId);
  exec(db, "BEGIN");
  write_placed_accounts(db, kAccountsPerKind, section_of);

  const SaleStatements sale = prepare_sale_statements(db, "default");
  int id = 0;
  for (int year : kYears) {
    for (int n = 1; n <= kBookingsPerYear; ++n) write_sale(sale, ++id, year, n, kAccountsPerKind);
  }
  finish_bench_books(db, {sale.booking, sale.line});
}

// The route's answer; ends the run when it is not a 200 with the year, or the books do not balance.
std::size_t generate(const api::ApiRouter& router) {
  http::Response response =
      get_in_process(router, "/api/v1/annual-report/generate",
                     "fiscal_year=2024&post_result_destination=true&exclude_result_accounts=true", kSessionId);
  if (response.status != 200 || !response.body.contains(R"("previous_year":2023)") ||
      !response.body.contains(R"("balanced_current":true,"balanced_previous":true)")) {
    die(fmt::format("generate answered {}: {:.300}", response.status, response.body));
  }
  return response.body.size();
}

// The PDF of the same data set; ends the run when it is not a 200 PDF.
std::size_t render_pdf(const api::ApiRouter& router) {
  http::Response response =
      get_in_process(router, "/api/v1/annual-report/pdf",
                     "fiscal_year=2024&post_result_destination=true&exclude_result_accounts=true", kSessionId);
  if (response.status != 200 || !response.body.starts_with("%PDF-")) {
    die(fmt::format("pdf answered {}: {:.300}", response.status, response.body));
  }
  return response.body.size();
}

}  // namespace

int main(int argc, char** argv) {
  log::init("warn");
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::filesystem::path path = argc > 2
                                         ? std::filesystem::path(argv[2])
                                         : std::filesystem::temp_directory_path() / "mendavor_annual_report_bench.db";
  if (!std::filesystem::exists(path) || count_lines(path, "default") != 2 * kLinesPerYear) {
    std::printf("writing %lld lines into %s ...\n", static_cast<long long>(2 * kLinesPerYear), path.c_str());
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

  const std::size_t answer_bytes = generate(*router);  // warm: statements prepared, pages in the OS cache
  const std::size_t pdf_bytes = render_pdf(*router);
  for (std::string_view sql : {kBareAggregate, kBareAggregateYearFirst}) {
    if (bare_aggregate(bare_db, sql) != 2LL * kAccountsPerKind) die("the bare aggregate missed accounts");
  }
  std::vector<double> route_times;
  std::vector<double> bare_times;
  std::vector<double> year_first_times;
  std::vector<double> pdf_times;
  for (int round = 0; round < rounds; ++round) {
    bare_times.push_back(seconds_of([&] { bare_aggregate(bare_db, kBareAggregate); }));
    year_first_times.push_back(seconds_of([&] { bare_aggregate(bare_db, kBareAggregateYearFirst); }));
    route_times.push_back(seconds_of([&] { generate(*router); }));
    pdf_times.push_back(seconds_of([&] { render_pdf(*router); }));
  }
  const double peak_both = peak_resident_mb();
  // The route's own peak: the bare side's connection closed and its freed memory handed back
  // first, so that its in-memory GROUP BY sorter does not count.
  sqlite3_close(bare_db);
  malloc_trim(0);
  reset_peak_resident();
  generate(*router);
  const double peak_route = peak_resident_mb();
  const double r = median(route_times);
  const double b = median(bare_times);
  const double y = median(year_first_times);
  const double p = median(pdf_times);
  std::printf("%lld posted booking lines in 2024 and as many in 2023, 120 accounts placed; median of %d rounds\n",
              static_cast<long long>(kLinesPerYear), rounds);
  std::printf("%-52s %8.3f s\n", "bare SUM(CAST(... AS REAL)) GROUP BY, plain JOIN", b);
  std::printf("%-52s %8.3f s\n", "bare SUM(CAST(... AS REAL)) GROUP BY, years first", y);
  std::printf("%-52s %8.3f s (%zu bytes)\n", "GET /api/v1/annual-report/generate", r, answer_bytes);
  std::printf("%-52s %8.3f s (%zu bytes)\n", "GET /api/v1/annual-report/pdf", p, pdf_bytes);
  std::printf("pdf / generate: %.2f\n", p / r);
  std::printf("route / bare (plain JOIN): %.2f   route / bare (years first): %.2f   (target <= 2.00)\n", r / b, r / y);
  std::printf("peak resident while answering: %.1f MB (target < 100); with the bare side's sorter: %.1f MB\n",
              peak_route, peak_both);
  return 0;
}
