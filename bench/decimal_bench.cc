// Decimal throughput on the paths bookkeeping hits most: amounts with a few fraction digits,
// plus the slower shapes (far-apart scales, rounding products, long quotients) for contrast.
#include "core/decimal.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace mendavor {
namespace {

// The parse result is dereferenced unchecked, so pass only literals known to be valid decimals;
// text that fails to parse would be undefined behaviour here.
Decimal D(const char* text) {
  return *Decimal::parse(text);
}

// A small rotating set keeps the branch predictor from learning a single operand pair.
std::vector<Decimal> amounts() {
  // Callers index with & 7, so the set must keep exactly eight entries. It mixes signs and scales
  // from 0 to 4 fraction digits.
  return {D("12.50"), D("1999.99"), D("-37.05"), D("0.01"), D("250000.00"), D("3.1415"), D("-8"), D("77.7")};
}

void BM_AddAmounts(benchmark::State& state) {
  const auto values = amounts();
  std::size_t i = 0;
  for (auto _ : state) {
    // The offset of 3 never pairs a value with itself: at i = 6 the operands are values[6] and
    // values[9 & 7 = 1], so -8 + 1999.99.
    Decimal sum = values[i & 7] + values[(i + 3) & 7];
    benchmark::DoNotOptimize(sum);
    ++i;
  }
}
BENCHMARK(BM_AddAmounts);

void BM_AddSameScale(benchmark::State& state) {
  Decimal a = D("1234.56"), b = D("0.01");
  for (auto _ : state) {
    // Passing the operands through DoNotOptimize keeps the compiler from working out this constant
    // sum once, ahead of the loop.
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    Decimal sum = a + b;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_AddSameScale);

void BM_AddFarApartScales(benchmark::State& state) {
  // a has 29 integer digits and b 28 fraction digits, so the exact sum would span 57 digits.
  Decimal a = D("79228162514264337593543950000"), b = D("0.0000000000000000000000000001");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    Decimal sum = a + b;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_AddFarApartScales);

void BM_CompareAmounts(benchmark::State& state) {
  const auto values = amounts();
  std::size_t i = 0;
  for (auto _ : state) {
    // The outcome varies as i advances: 12.50 < 3.1415 is false at i = 0, while -37.05 < 77.7 is
    // true at i = 2.
    bool less = values[i & 7] < values[(i + 5) & 7];
    benchmark::DoNotOptimize(less);
    ++i;
  }
}
BENCHMARK(BM_CompareAmounts);

void BM_MultiplyAmountByRate(benchmark::State& state) {
  // The fraction digits add up to 2 + 4 = 6 and the product is exactly 1336.4112, so no rounding
  // is needed.
  Decimal amount = D("1234.56"), rate = D("1.0825");
  for (auto _ : state) {
    benchmark::DoNotOptimize(amount);
    Decimal product = amount * rate;
    benchmark::DoNotOptimize(product);
  }
}
BENCHMARK(BM_MultiplyAmountByRate);

void BM_MultiplyWithRounding(benchmark::State& state) {
  // 28 + 28 fraction digits: the product is rounded back to 28.
  Decimal a = D("1.2345678901234567890123456789"), b = D("0.9876543210987654321098765432");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    Decimal product = a * b;
    benchmark::DoNotOptimize(product);
  }
}
BENCHMARK(BM_MultiplyWithRounding);

void BM_DivideExact(benchmark::State& state) {
  // 2541 / 121 is exactly 21, so the quotient needs no fraction digits.
  Decimal a = D("2541.00"), b = D("121");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    Decimal quotient = a / b;
    benchmark::DoNotOptimize(quotient);
  }
}
BENCHMARK(BM_DivideExact);

void BM_DivideTerminating(benchmark::State& state) {
  // 100 / 8 = 12.5: the division leaves a remainder at the units and ends one fraction digit
  // later.
  Decimal a = D("100.00"), b = D("8");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    Decimal quotient = a / b;
    benchmark::DoNotOptimize(quotient);
  }
}
BENCHMARK(BM_DivideTerminating);

void BM_DivideRepeating(benchmark::State& state) {
  // Runs out to 28 digits and rounds.
  Decimal a = D("2"), b = D("3");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    Decimal quotient = a / b;
    benchmark::DoNotOptimize(quotient);
  }
}
BENCHMARK(BM_DivideRepeating);

void BM_ParseAmount(benchmark::State& state) {
  // Built outside the loop so that only parsing is timed. The result is never dereferenced, so a
  // text that failed to parse would still be timed without notice.
  const std::string text = "-1234567.89";
  for (auto _ : state) {
    auto parsed = Decimal::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseAmount);

void BM_ParseLong(benchmark::State& state) {
  // 29 significant digits, 19 of them after the point, against 9 digits in BM_ParseAmount.
  const std::string text = "7922816251.4264337593543950335";
  for (auto _ : state) {
    auto parsed = Decimal::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseLong);

void BM_ToStringAmount(benchmark::State& state) {
  Decimal value = D("-1234567.89");
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    std::string text = value.to_string();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ToStringAmount);

void BM_ToStringLong(benchmark::State& state) {
  Decimal value = D("7922816251.4264337593543950335");
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    // The 30 characters exceed the inline buffer of the common std::string implementations, so
    // this figure includes a heap allocation that the 11 characters of BM_ToStringAmount avoid.
    std::string text = value.to_string();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ToStringLong);

}  // namespace
}  // namespace mendavor
