// The draft review queue of a small company beside that of a large one in the same database:
// both wait on 50 pending drafts, the large one also keeps 200,000 booked and rejected events of
// four years of syncs. The list, the list of one other state and the counters should take about
// as long for both, however much history a company keeps.
//
// Written once into a freshly migrated database file; the benchmark runs the store functions the
// routes call, through the pool.
//
//   build/bench/draft_queue_bench [--benchmark_repetitions=5]
//
// Goal: the large company's figures stay within twice the small company's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "integrations/draft_store.h"
#include "ledger/books.h"
#include "storage/migrations.h"
#include "storage/pool.h"

using namespace mendavor;

namespace {

constexpr std::string_view kNow = "2026-03-20 12:00:00";

struct Books {
  std::filesystem::path path;
  std::shared_ptr<storage::Pool> pool;
};

void fill(storage::Pool& pool, std::string_view company, int history) {
  auto db = pool.begin();
  if (!db) std::abort();
  (void)db->execute("INSERT OR IGNORE INTO companies (id, name) VALUES (?1, ?1)", {company});
  const std::string integration = fmt::format("int-{}", company);
  (void)db->execute(
      "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, created_at, updated_at) "
      "VALUES (?1, ?2, 'mollie', 'Mollie', x'00', 'x', 'x')",
      {integration, company});
  const std::string suggestion =
      R"({"date":"2024-03-15","description":"Betaling","lines":[{"account_id":"1100","debit":"121.00","credit":"0",)"
      R"("description":"Bank"},{"account_id":"8000","debit":"0","credit":"121.00","description":"Omzet"}],"issues":[]})";
  const char* confidences[] = {"high", "medium", "low", "none"};
  for (int i = 0; i < history + 50; ++i) {
    const bool pending = i >= history;
    const std::string status = pending       ? "pending_review"
                               : i % 10 == 0 ? "rejected"
                               : i % 2       ? "confirmed"
                                             : "auto_booked";
    // History over 2022-2025; pending drafts in the last days.
    const std::string at =
        pending ? fmt::format("2026-03-{:02}T{:02}:00:00+00:00", 10 + i % 10, i % 24)
                : fmt::format("{}-{:02}-{:02}T{:02}:00:00+00:00", 2022 + i % 4, 1 + i % 12, 1 + i % 28, i % 24);
    (void)db->execute(
        "INSERT INTO integration_events (id, integration_id, company_id, provider, external_id, event_type, "
        "payload_json, processed_at, match_confidence, suggested_lines_json, match_status) "
        "VALUES (?1, ?2, ?3, 'mollie', ?1, 'payment.paid', '{\"id\":\"tr\"}', ?4, ?5, ?6, ?7)",
        {fmt::format("{}-{}", company, i), integration, company, at, confidences[i % 4], suggestion, status});
  }
  if (!db->commit()) std::abort();
}

Books& books() {
  static Books shared = [] {
    Books made;
    made.path = std::filesystem::temp_directory_path() / "mendavor_draft_queue_bench.db";
    std::filesystem::remove(made.path);
    auto opened = ledger::open_books("sqlite:" + made.path.string());
    if (!opened) std::abort();
    made.pool = opened->pool_handle();
    storage::migrate(*made.pool);
    fill(*made.pool, "small", 300);
    fill(*made.pool, "large", 200'000);
    return made;
  }();
  return shared;
}

void BM_PendingList(benchmark::State& state, const char* company) {
  storage::Pool& pool = *books().pool;
  const integrations::DraftFilter filter{company, "pending_review", std::nullopt, 200};
  for (auto _ : state) {
    auto items = integrations::list_drafts(pool, filter);
    if (!items || items->as_array().size() != 50) state.SkipWithError("unexpected draft list");
    benchmark::DoNotOptimize(items);
  }
}

void BM_RejectedList(benchmark::State& state, const char* company) {
  storage::Pool& pool = *books().pool;
  const integrations::DraftFilter filter{company, "rejected", std::nullopt, 20};
  for (auto _ : state) {
    auto items = integrations::list_drafts(pool, filter);
    if (!items || items->as_array().size() != 20) state.SkipWithError("unexpected draft list");
    benchmark::DoNotOptimize(items);
  }
}

void BM_Counters(benchmark::State& state, const char* company) {
  storage::Pool& pool = *books().pool;
  for (auto _ : state) {
    auto counts = integrations::count_drafts(pool, company, kNow);
    if (!counts || counts->find("pending_total")->as_i64() != 50) state.SkipWithError("unexpected counters");
    benchmark::DoNotOptimize(counts);
  }
}

BENCHMARK_CAPTURE(BM_PendingList, small, "small")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PendingList, large, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RejectedList, small, "small")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RejectedList, large, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Counters, small, "small")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Counters, large, "large")->Unit(benchmark::kMicrosecond);

}  // namespace
