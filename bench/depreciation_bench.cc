// The depreciation rule's cost against the distance of the asked year: an asset asked for a year
// near its purchase (the baseline, a handful of walked years) beside the same asset asked for the
// last year a query can name, and an asset with a life of a billion years asked for that year.
// The rule takes runs of equal years at once, so the far years should cost about the same as the
// near one; walked year by year they would take billions of steps.
#include <benchmark/benchmark.h>

#include "annual_report/fixed_asset_depreciation.h"

namespace mendavor::annual_report {
namespace {

struct Case {
  const char* price;
  std::int64_t years;
  std::int32_t year;
};

void run(benchmark::State& state, const Case& c) {
  const Decimal price = *Decimal::parse(c.price);
  const Decimal residual = *Decimal::parse("0.00");
  const Date bought = *parse_date("2023-04-15");
  for (auto _ : state) {
    auto d = compute_linear_depreciation(price, residual, bought, std::nullopt, "linear", c.years, c.year);
    benchmark::DoNotOptimize(d);
  }
}

void BM_NearYear(benchmark::State& state) {
  run(state, {"12000.00", 5, 2028});
}
BENCHMARK(BM_NearYear);

void BM_FarYear(benchmark::State& state) {
  run(state, {"12000.00", 5, 2147483647});
}
BENCHMARK(BM_FarYear);

void BM_BillionYearLifeFarYear(benchmark::State& state) {
  run(state, {"1000000000.00", 1000000000, 2147483647});
}
BENCHMARK(BM_BillionYearLifeFarYear);

}  // namespace
}  // namespace mendavor::annual_report
