// JSON reading and writing of a booking batch of about 1 MB: the body reader straight into
// records, the tree parser, skipping, and the writer. Figures are bytes of JSON per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "api/request_readers.h"
#include "json/json.h"
#include "json/reader.h"
#include "json/record.h"
#include "records/domain_records.h"

namespace {

using mendavor::Date;
using mendavor::Decimal;
using mendavor::Transaction;
using mendavor::TransactionLine;

// Every field follows from the running number n, so each run builds the same bookings. The loop
// adds bookings until their summed written size reaches the target, so the batch ends up to one
// booking past it; a target of 0 gives an empty batch.
std::vector<Transaction> make_batch(std::size_t target_bytes) {
  std::vector<Transaction> batch;
  std::size_t bytes = 0;
  for (std::int64_t n = 1; bytes < target_bytes; ++n) {
    Transaction t;
    t.company_id = "default";
    t.id = n;
    t.journal_id = n % 3 == 0 ? "BNK" : "MEM";
    t.description = "Inkoopfactuur leverancier " + std::to_string(n) + " — kantoorartikelen";
    // The remainder runs from 0 to 11, so the period stays within 1 to 12: n = 11 gives 12 and n =
    // 12 gives 1. The month below uses the same expression, and day 15 exists in every month.
    t.period_number = static_cast<std::uint8_t>(n % 12 + 1);
    t.fiscal_year = 2024;
    t.date = Date{std::chrono::year{2024}, std::chrono::month{static_cast<unsigned>(n % 12 + 1)}, std::chrono::day{15}};
    for (int l = 1; l <= 4; ++l) {
      TransactionLine line;
      line.line_nr = l;
      line.account_id = std::to_string(4000 + l * 10);
      if (l % 2 == 0) line.doc_ref = "F2024-" + std::to_string(n);
      line.effective_date = t.date;
      // The quotation marks around the number must be escaped in JSON, which makes the readers and
      // writers take their escape path on every line.
      line.description = "Regel " + std::to_string(l) + " van boeking \"" + std::to_string(n) + "\"";
      // The decimals 10 + l run from 11 to 14, so there are always two digits: n = 3 and l = 2
      // give 111 and 12, hence "111.12".
      line.amount = Decimal::parse(std::to_string(n * 37 % 100000) + "." + std::to_string(10 + l)).value();
      line.debit_credit = l % 2 == 0 ? mendavor::DebitCredit::Credit : mendavor::DebitCredit::Debit;
      if (l == 3) line.relation_id = "REL" + std::to_string(n % 50);
      if (l == 4) line.base_amount = Decimal::parse("12.3456").value();
      t.lines.push_back(line);
    }
    // The extra byte stands for the comma between array elements.
    bytes += mendavor::json::write_to_string(t).size() + 1;
    batch.push_back(std::move(t));
  }
  return batch;
}

// Built on the first call and then shared; the benchmarks fetch it before their timed loop, so
// building it is not measured.
const std::vector<Transaction>& batch() {
  static const std::vector<Transaction> b = make_batch(1 << 20);
  return b;
}

const std::string& batch_text() {
  static const std::string text = mendavor::json::write_to_string(batch());
  return text;
}

void BM_ReadBookingBatch(benchmark::State& state) {
  const std::string& text = batch_text();
  for (auto _ : state) {
    auto read = mendavor::api::read_json_record<std::vector<Transaction>>("application/json", text);
    if (!read) state.SkipWithError(read.error().body.c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadBookingBatch)->Unit(benchmark::kMillisecond);

void BM_WriteBookingBatch(benchmark::State& state) {
  const auto& b = batch();
  std::size_t size = 0;
  for (auto _ : state) {
    std::string text = mendavor::json::write_to_string(b);
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteBookingBatch)->Unit(benchmark::kMillisecond);

void BM_ParseTree(benchmark::State& state) {
  const std::string& text = batch_text();
  for (auto _ : state) {
    auto value = mendavor::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseTree)->Unit(benchmark::kMillisecond);

void BM_WriteTree(benchmark::State& state) {
  const std::string& text = batch_text();
  // Parsed once ahead of the loop, so that only writing the tree is timed.
  auto value = mendavor::json::parse(text).value();
  for (auto _ : state) {
    std::string out = mendavor::json::to_string(value);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteTree)->Unit(benchmark::kMillisecond);

void BM_SkipBatch(benchmark::State& state) {
  const std::string& text = batch_text();
  for (auto _ : state) {
    // Each iteration needs a new reader, since skipping moves it past the value.
    mendavor::json::Reader reader(text);
    bool ok = reader.skip_value();
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SkipBatch)->Unit(benchmark::kMillisecond);

}  // namespace
