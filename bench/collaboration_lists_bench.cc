// The question thread list and the time-entry list of a small company beside those of a large one
// in the same database: both answer their first 100 rows, so the large company's figure should
// stay near the small one's however many threads and entries it keeps.
//
// The books: company `small` with 150 threads (one message each) and 150 time entries; company
// `large` with 100,000 threads of three messages each and 200,000 time entries over four years.
// Written once into a freshly migrated database file; the benchmark runs the store functions the
// routes call, through the pool.
//
//   build/bench/collaboration_lists_bench [--benchmark_repetitions=5]
//
// Goal: the large company's lists take at most twice the small company's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "collaboration/question_store.h"
#include "collaboration/time_entry_store.h"
#include "ledger/books.h"
#include "storage/migrations.h"

using namespace mendavor;

namespace {

struct Books {
  std::filesystem::path path;
  std::shared_ptr<storage::Pool> pool;
};

void fill(storage::Pool& pool, std::string_view company, int threads, int messages_each, int entries) {
  auto db = pool.begin();
  if (!db) std::abort();
  (void)db->execute("INSERT OR IGNORE INTO companies (id, name) VALUES (?1, ?1)", {company});
  for (int i = 1; i <= threads; ++i) {
    const std::string at = fmt::format("2025-{:02}-{:02}T{:02}:00:00+00:00", 1 + i % 12, 1 + i % 28, i % 24);
    (void)db->execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
        "VALUES (?1, ?2, 'MEMO', 'Boeking', 1, 2025, '2025-01-01')",
        {company, i});
    for (int m = 0; m < messages_each; ++m) {
      (void)db->execute(
          "INSERT INTO transaction_questions (company_id, transaction_id, author_user_id, author_display_name, "
          "author_role, body, created_at) VALUES (?1, ?2, 'u', 'U', 'client', 'Waarom?', ?3)",
          {company, i, at});
    }
    (void)db->execute(
        "INSERT INTO transaction_question_threads (company_id, transaction_id, status, last_message_at, "
        "last_message_by_role) VALUES (?1, ?2, ?3, ?4, 'client')",
        {company, i, i % 4 == 0 ? "resolved" : "open", at});
  }
  for (int i = 1; i <= entries; ++i) {
    (void)db->execute(
        "INSERT INTO time_entries (company_id, action, minutes, entry_date) VALUES (?1, 'boekingen', ?2, ?3)",
        {company, i % 90, fmt::format("{}-{:02}-{:02}", 2022 + i % 4, 1 + i % 12, 1 + i % 28)});
  }
  if (!db->commit()) std::abort();
}

Books& books() {
  static Books shared = [] {
    Books made;
    made.path = std::filesystem::temp_directory_path() / "mendavor_collaboration_bench.db";
    std::filesystem::remove(made.path);
    auto opened = ledger::open_books("sqlite:" + made.path.string());
    if (!opened) std::abort();
    made.pool = opened->pool_handle();
    storage::migrate(*made.pool);
    fill(*made.pool, "small", 150, 1, 150);
    fill(*made.pool, "large", 100'000, 3, 200'000);
    return made;
  }();
  return shared;
}

void BM_ThreadList(benchmark::State& state, const char* company, collaboration::questions::ThreadFilter filter) {
  storage::Pool& pool = *books().pool;
  for (auto _ : state) {
    auto threads = collaboration::questions::list_threads(pool, company, filter);
    if (!threads || threads->size() != 100) state.SkipWithError("unexpected thread list");
    benchmark::DoNotOptimize(threads);
  }
}

void BM_TimeEntryList(benchmark::State& state, const char* company) {
  storage::Pool& pool = *books().pool;
  for (auto _ : state) {
    auto entries = collaboration::time_entries::list_entries(pool, company, {}, std::nullopt);
    if (!entries || entries->size() != 100) state.SkipWithError("unexpected entry list");
    benchmark::DoNotOptimize(entries);
  }
}

constexpr auto kOpen = collaboration::questions::ThreadFilter::Open;
constexpr auto kAll = collaboration::questions::ThreadFilter::All;
BENCHMARK_CAPTURE(BM_ThreadList, open_small, "small", kOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ThreadList, open_large, "large", kOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ThreadList, all_small, "small", kAll)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ThreadList, all_large, "large", kAll)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TimeEntryList, small, "small")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TimeEntryList, large, "large")->Unit(benchmark::kMicrosecond);

}  // namespace
