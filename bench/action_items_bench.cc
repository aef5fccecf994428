// The start screen's action items of a small company beside those of a large one in the same
// database, and, beside them, the plain join that finds the latest bank booking by reading every
// booking of the bank journals (the statement the items' own form replaces).
//
// The books: company `small` with 1,000 bookings and company `large` with 1,000,000, two thirds
// of them in two bank journals, over five years, with closed and open periods and years, filed
// and unfiled quarters, staged bank lines, pending messages and bookings with a question, but no
// booking lines. The anomaly list, which the items run whole on every call by design, is timed on
// its own too: the items' other statements cost the difference.
//
//   build/bench/action_items_bench [--benchmark_repetitions=5]
//
// Goal: apart from the anomaly list, the large company's items take at most twice the small
// company's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "bookings/anomaly_list.h"
#include "collaboration/action_items.h"
#include "ledger/books.h"
#include "storage/migrations.h"

using namespace mendavor;

namespace {

constexpr Date kToday = std::chrono::year{2025} / 4 / 15;

void fill(storage::Pool& pool, std::string_view company, int bookings) {
  const std::string sql = fmt::format(
      "INSERT OR IGNORE INTO companies (id, name) VALUES ('{0}', '{0}');"
      "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('{0}', 'BNK', 'Bank', 'Bank'), "
      "('{0}', 'SPAAR', 'Spaar', 'Bank'), ('{0}', 'MEMO', 'Memo', 'Memorial');"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {1}) "
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
      "review_status) SELECT '{0}', i, CASE i % 3 WHEN 0 THEN 'BNK' WHEN 1 THEN 'SPAAR' ELSE 'MEMO' END, 'b', "
      "i % 12 + 1, 2020 + i % 5, printf('%d-%02d-%02d', 2020 + i % 5, i % 12 + 1, i % 28 + 1), "
      "CASE WHEN i % 1000 = 0 THEN 'question' ELSE 'open' END FROM n;"
      "WITH RECURSIVE y(v) AS (SELECT 2020 UNION ALL SELECT v + 1 FROM y WHERE v < 2025), "
      "m(p) AS (SELECT 1 UNION ALL SELECT p + 1 FROM m WHERE p < 12) "
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date, status) "
      "SELECT '{0}', v, p, 'p', printf('%d-%02d-01', v, p), printf('%d-%02d-28', v, p), "
      "CASE WHEN v < 2023 THEN 'Closed' ELSE 'Open' END FROM y, m;"
      "WITH RECURSIVE y(v) AS (SELECT 2020 UNION ALL SELECT v + 1 FROM y WHERE v < 2025) "
      "INSERT INTO fiscal_years (company_id, year, start_date, end_date, closed) "
      "SELECT '{0}', v, v || '-01-01', v || '-12-31', v < 2023 FROM y;"
      "INSERT INTO vat_return_status (company_id, fiscal_year, period_type, period_number) VALUES "
      "('{0}', 2024, 'quarter', 4);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {1} / 100) "
      "INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, status, dedup_hash) "
      "SELECT '{0}', '2025-04-01', '1.00', 'Debit', CASE WHEN i % 2 = 0 THEN 'unbooked' ELSE 'booked' END, 'h' || i "
      "FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {1} / 100) "
      "INSERT INTO mailbox_messages (company_id, imap_uid, received_at, status) "
      "SELECT '{0}', i, '2025-04-01', CASE WHEN i % 2 = 0 THEN 'pending' ELSE 'processed' END FROM n;",
      company, bookings);
  if (!pool.execute_batch(sql)) std::abort();
}

storage::Pool& books() {
  static std::shared_ptr<storage::Pool> shared = [] {
    const auto path = std::filesystem::temp_directory_path() / "mendavor_action_items_bench.db";
    std::filesystem::remove(path);
    auto opened = ledger::open_books("sqlite:" + path.string());
    if (!opened) std::abort();
    auto pool = opened->pool_handle();
    storage::migrate(*pool);
    fill(*pool, "small", 1'000);
    fill(*pool, "large", 1'000'000);
    return pool;
  }();
  return *shared;
}

void BM_ActionItems(benchmark::State& state, const char* company) {
  storage::Pool& pool = books();
  for (auto _ : state) {
    auto items = collaboration::action_items::collect_action_items(pool, company, kToday, kToday);
    if (items.size() < 5) state.SkipWithError("unexpected items");
    benchmark::DoNotOptimize(items);
  }
}

// The latest bank booking by a join over every booking of the bank journals.
void BM_LatestBankBookingByJoin(benchmark::State& state, const char* company) {
  storage::Pool& pool = books();
  for (auto _ : state) {
    auto row = pool.fetch_optional(
        "SELECT MAX(t.date) AS latest FROM transactions t JOIN journals j ON j.company_id = t.company_id "
        "AND j.id = t.journal_id WHERE t.company_id = ?1 AND j.journal_type = 'Bank'",
        {std::string_view(company)});
    if (!row || !*row) state.SkipWithError("no latest booking");
    benchmark::DoNotOptimize(row);
  }
}

// The anomaly list alone, as the items call it.
void BM_AnomalyList(benchmark::State& state, const char* company) {
  storage::Pool& pool = books();
  for (auto _ : state) {
    auto list = bookings::list_anomalies(pool, company);
    if (!list) state.SkipWithError("anomaly list failed");
    benchmark::DoNotOptimize(list);
  }
}

BENCHMARK_CAPTURE(BM_ActionItems, small, "small")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ActionItems, large, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AnomalyList, small, "small")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AnomalyList, large, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LatestBankBookingByJoin, small, "small")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LatestBankBookingByJoin, large, "large")->Unit(benchmark::kMicrosecond);

}  // namespace
