// The payment matcher on books of growing size: its cost per payment must not grow with the
// number of bookings, only with the bookings of the 29-day window of the amount-and-date step.
//
// Books of N sales (bench_books.h: 121.00 on the debtors' account, invoice references F0000001...,
// spread over 2024) in a freshly migrated database file; then 1,000 payments of each kind are
// matched: by metadata booking id, by metadata relation, by an invoice number in the description,
// by amount and date (many candidates: the step stops at ten), and a payment that matches nothing
// (every step runs, the date window read in full). Beside it, the bare floor: one primary-key
// lookup of a booking per payment on the same connection pool. Each part is timed five times, the
// median kept.
//
//   build/bench/payment_match_bench [bookings=10000,100000]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_books.h"
#include "core/log.h"
#include "integrations/payments/payment_match.h"
#include "json/json.h"

using namespace mendavor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPayments = 1'000;
constexpr int kRuns = 5;

double median_seconds(const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto started = Clock::now();
    run();
    times.push_back(std::chrono::duration<double>(Clock::now() - started).count());
  }
  return median(times);
}

void bench_books_of(int bookings) {
  const auto path = std::filesystem::temp_directory_path() / fmt::format("payment_match_bench_{}.db", bookings);
  std::filesystem::remove(path);
  auto storage = fresh_database(path);
  if (!storage || !add_sales_books(storage->pool(), bookings)) {
    std::fprintf(stderr, "cannot write the books\n");
    std::exit(1);
  }
  storage::Pool& pool = storage->pool();
  const json::Value no_metadata;
  std::vector<json::Value> by_invoice;
  std::vector<json::Value> by_relation;
  for (int i = 0; i < kPayments; ++i) {
    by_invoice.push_back(*json::parse(fmt::format(R"({{"invoice_id":"{}"}})", 1 + i * (bookings / kPayments))));
    by_relation.push_back(*json::parse(fmt::format(R"({{"relation_id":"R{:04}"}})", i % 1000)));
  }
  std::size_t found = 0;
  auto match_all = [&](auto facts_of) {
    return [&, facts_of] {
      for (int i = 0; i < kPayments; ++i) {
        const integrations::MatchResult result = integrations::match_payment_to_invoice(pool, facts_of(i));
        found += result.confidence != integrations::MatchConfidence::None;
      }
    };
  };
  std::vector<std::string> descriptions;
  for (int i = 0; i < kPayments; ++i)
    descriptions.push_back(fmt::format("Factuur F{:07}", 1 + i * (bookings / kPayments)));

  const double floor = median_seconds([&] {
    for (int i = 0; i < kPayments; ++i) {
      found += pool.fetch_optional("SELECT id FROM transactions WHERE company_id = ?1 AND id = ?2", {"default", 1 + i})
                   .value_or(std::nullopt)
                   .has_value();
    }
  });
  struct Part {
    std::string_view name;
    std::function<void()> run;
  };
  const Part parts[] = {
      {"metadata booking", match_all([&](int i) {
         return integrations::PaymentFacts{"default", "", Decimal(1), &by_invoice[i], std::nullopt};
       })},
      {"metadata relation", match_all([&](int i) {
         return integrations::PaymentFacts{"default", "", Decimal(1), &by_relation[i], std::nullopt};
       })},
      {"invoice number", match_all([&](int i) {
         return integrations::PaymentFacts{"default", descriptions[i], Decimal(1), nullptr, std::nullopt};
       })},
      {"amount and date", match_all([&](int i) {
         return integrations::PaymentFacts{"default", "", Decimal::from_parts(12100, 2), nullptr,
                                           fmt::format("2024-{:02}-15", i % 12 + 1)};
       })},
      {"no match", match_all([&](int i) {
         return integrations::PaymentFacts{"default", "Order 12", Decimal::from_parts(5000, 2), &no_metadata,
                                           fmt::format("2024-{:02}-15", i % 12 + 1)};
       })},
  };
  std::printf("%d bookings: bare primary-key lookup %.1f us per payment\n", bookings, floor / kPayments * 1e6);
  for (const Part& part : parts) {
    const double seconds = median_seconds(part.run);
    std::printf("  %-18s %8.1f us per payment  (%.1fx the bare lookup)\n", std::string(part.name).c_str(),
                seconds / kPayments * 1e6, seconds / floor);
  }
  std::printf("  (%zu matches)\n", found);
  std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
  log::set_filter("error");
  std::vector<int> sizes = {10'000, 100'000};
  if (argc > 1) {
    sizes.clear();
    std::string list = argv[1];
    for (std::size_t at = 0; at < list.size();) {
      const std::size_t end = std::min(list.find(',', at), list.size());
      sizes.push_back(std::stoi(list.substr(at, end - at)));
      at = end + 1;
    }
  }
  for (int bookings : sizes) bench_books_of(bookings);
  return 0;
}
