// Another company's bookings while a scenario copy of a 100,000-booking company runs: the time
// each booking of company `other` (one every 10 ms at most) takes from its begin to its commit, as p50, p99 and the
// worst, first beside the copy in one write transaction (one INSERT ... SELECT per table, the
// parent's period totals copied, as the copy was made before it went in batches), then beside
// the scenario copy as it is made now (batches of a few thousand rows that let waiting writers
// in between), and beside an audit-file import of as many bookings into a new company (in batches
// as well). Goal: p99 at most 250 ms beside the copy and the import of today. Then the work that stays one
// transaction, measured alone: an audit-file import of 10,000 bookings into an existing company,
// and a bulk edit of the copied lines of one account; each one's time is its hold of the write
// lock, per 10,000 bookings or lines.
//
//   build/bench/bulk_interleave_bench [bookings=100000] [alone: no writer beside the copy]
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bookings/bulk_edit.h"
#include "companies/scenario_store.h"
#include "core/log.h"
#include "storage/period_totals.h"
#include "storage/pool.h"
#include "storage/scenario_tables.h"
#include "storage/sql_identifiers.h"

#include "support/xaf_generator.h"
#include "xaf/audit_file_import.h"

#include "bench_books.h"

using namespace mendavor;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point started) {
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// One booking of two lines in company `other`, in its own write transaction; its time, or -1.
double book_other(storage::Pool& pool, std::int64_t id) {
  const auto started = Clock::now();
  auto tx = pool.begin_immediate();
  if (!tx) return -1;
  if (!tx->execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, "
                   "date) VALUES ('other', ?1, 'MEM', 'Memo', 3, 2024, '2024-03-05')",
                   {id}) ||
      !tx->execute("INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
                   "description, amount, debit_credit) VALUES ('other', ?1, 1, '1300', '2024-03-05', 'a', '10.00', "
                   "'Debit'), ('other', ?1, 2, '8000', '2024-03-05', 'b', '10.00', 'Credit')",
                   {id}) ||
      !tx->commit()) {
    return -1;
  }
  return ms_since(started);
}

struct Figures {
  double copy_ms = 0;
  std::size_t bookings = 0;
  std::size_t failed = 0;
  double p50 = 0, p99 = 0, worst = 0;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::ranges::sort(values);
  auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// `copy` on this thread while another books into `other` without pause until it ends.
// The copy alone, without the writer beside it (its time for comparison).
bool alone = false;

template <class Copy>
Figures beside(storage::Pool& pool, std::int64_t& next_id, Copy copy) {
  std::atomic<bool> copying{true};
  std::vector<double> times;
  std::size_t failed = 0;
  std::thread writer([&] {
    while (copying.load() && !alone) {
      double t = book_other(pool, next_id++);
      if (t < 0) {
        ++failed;
      } else {
        times.push_back(t);
      }
      // A busy office: a booking every 10 ms at most.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const auto started = Clock::now();
  const bool copied = copy();
  Figures figures{.copy_ms = ms_since(started)};
  copying = false;
  writer.join();
  if (!copied) std::fprintf(stderr, "the copy failed\n");
  figures.bookings = times.size();
  figures.failed = failed;
  figures.p50 = percentile(times, 0.50);
  figures.p99 = percentile(times, 0.99);
  figures.worst = percentile(times, 1.0);
  return figures;
}

// The copy as one write transaction: the company row, one INSERT ... SELECT per table with the
// line triggers aside, the parent's totals copied.
bool copy_in_one_transaction(storage::Pool& pool, const std::string& id) {
  auto tx = pool.begin_immediate();
  if (!tx || !tx->execute("INSERT INTO companies (id, name, parent_company_id, is_scenario) VALUES (?1, 'Bench', "
                          "'default', 1)",
                          {id})) {
    return false;
  }
  auto copied = storage::copy_books_with_totals(*tx, "default", id, [&]() -> Result<void> {
    for (std::string_view table : storage::SCENARIO_TABLES) {
      auto rows = pool.fetch_all("SELECT name FROM pragma_table_info(?1)", {table});
      std::vector<std::string> columns;
      for (const auto& row : rows.value_or(std::vector<storage::Row>{})) columns.push_back(*row.lenient_text("name"));
      const auto quoted = storage::quote_sql_identifiers(columns);
      std::string list, select;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        list += (i ? ", " : "") + quoted[i];
        select += (i ? ", " : "") + (columns[i] == "company_id" ? std::string("?1") : quoted[i]);
      }
      TRY(tx->execute(fmt::format("INSERT INTO \"{0}\" ({1}) SELECT {2} FROM \"{0}\" WHERE company_id = 'default'",
                                  table, list, select),
                      {id}));
    }
    return {};
  });
  return copied && tx->commit();
}

void print(const char* what, const Figures& f) {
  std::printf(
      "%-44s copy %8.1f ms | other company: %5zu bookings (%zu failed), p50 %7.1f ms, p99 %7.1f ms, "
      "worst %7.1f ms\n",
      what, f.copy_ms, f.bookings, f.failed, f.p50, f.p99, f.worst);
}

}  // namespace

int main(int argc, char** argv) {
  int bookings = argc > 1 ? std::atoi(argv[1]) : 100'000;
  alone = argc > 2 && std::string_view(argv[2]) == "alone";
  log::init("warn");

  std::string pattern = (std::filesystem::temp_directory_path() / "mendavor-bulk-interleave-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  auto books = fresh_database(dir / "books.db");
  if (!books || !add_sales_books(books->pool(), bookings)) return 1;
  storage::Pool& pool = books->pool();
  if (!add_vat_lines(pool) ||
      !pool.execute_batch(
          "INSERT INTO companies (id, name) VALUES ('other', 'Other');"
          "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('other', 'MEM', 'Memoriaal', "
          "'Memorial');"
          "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
          "('other', '1300', 'Debiteuren', 'Balance'), ('other', '8000', 'Omzet', 'ProfitLoss');")) {
    return 1;
  }
  std::printf("== company default: %d bookings of three lines; company other books beside the copy\n", bookings);
  std::int64_t next_id = 1;
  // A first copy warms the page cache and is not counted.
  if (!copy_in_one_transaction(pool, "warm")) return 1;

  print("one write transaction (before)",
        beside(pool, next_id, [&] { return copy_in_one_transaction(pool, "default__scn_one"); }));
  print("scenario copy in batches (now)", beside(pool, next_id, [&] {
          companies::NewScenario scenario{.id = "default__scn_batched",
                                          .name = "Mijn Administratie — Bench",
                                          .parent_id = "default",
                                          .label = "Bench",
                                          .note = std::nullopt,
                                          .created_at = "2026-03-05T14:07:09+00:00",
                                          .created_by = std::nullopt};
          return static_cast<bool>(companies::create_scenario_company(pool, scenario));
        }));
  // An audit file of as many bookings imported into a new company, in batches, beside the writer.
  const auto big = testing::generate_xaf(5, {.transactions = bookings, .max_lines = 3, .journals = 3});
  print("import into a new company in batches (now)", beside(pool, next_id, [&] {
          return static_cast<bool>(
              xaf::import_audit_file(*books, big.text, {.company_id = "fresh", .may_create_company = true}));
        }));

  // One transaction each: the import into a company that exists, and a bulk edit.
  const auto file = testing::generate_xaf(3, {.transactions = 10'000, .max_lines = 3, .journals = 3});
  if (!pool.execute("INSERT INTO companies (id, name) VALUES ('existing', 'Existing')")) return 1;
  auto started = Clock::now();
  auto imported = xaf::import_audit_file(*books, file.text, {.company_id = "existing"});
  const double import_ms = ms_since(started);
  if (!imported) {
    std::fprintf(stderr, "import: %s\n", imported.error().message().c_str());
    return 1;
  }
  std::printf("%-44s %8.1f ms for %lld bookings: %.1f ms per 10,000 bookings\n",
              "import into an existing company (one tx)", import_ms, static_cast<long long>(imported->transactions),
              import_ms * 10'000.0 / static_cast<double>(imported->transactions));
  started = Clock::now();
  auto edited = bookings::apply_bulk_action(pool, "default__scn_batched", std::nullopt, {.account_id = "1500"},
                                            {bookings::BulkAction::MoveAccount{"1300"}}, "{}");
  const double edit_ms = ms_since(started);
  if (!edited) {
    std::fprintf(stderr, "bulk edit: %s\n", edited.error().message().c_str());
    return 1;
  }
  std::printf("%-44s %8.1f ms for %lld lines: %.1f ms per 10,000 lines\n", "bulk edit, move_account (one tx)", edit_ms,
              static_cast<long long>(edited->affected_lines),
              edit_ms * 10'000.0 / static_cast<double>(edited->affected_lines));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
