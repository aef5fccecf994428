// Bulk work on one whole company (a scenario copy, an audit-file import into a new company, a
// backup restored as scenario, a purge) in bounded write transactions: a batch commits after a
// few thousand rows or about 100 ms, and the writers of other companies that wait for the lock
// go in before the next batch begins. While the work runs its company is marked unfinished
// (companies.unfinished, migration 465): no list, count, login or route finds it, and a start
// that finds one, the server having stopped half-way, deletes it. So the user sees the work all
// or nothing, while no one waits for all of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/period_totals.h"
#include "storage/pool.h"

namespace mendavor::storage {

// What a marked company is in the middle of.
enum class UnfinishedWork { scenario_copy, import, scenario_restore, purge };
std::string_view to_string(UnfinishedWork work);

// The condition, on a row of `companies`, of a company that is complete.
inline constexpr std::string_view kCompleteCompany = "unfinished IS NULL";

// Marks the company (which must exist) as under way, or as complete. Failure: Storage.
Result<void> mark_unfinished(DbTransaction& db, std::string_view company_id, UnfinishedWork work);
Result<void> mark_finished(DbTransaction& db, std::string_view company_id);

// The rows after which a batch commits. MENDAVOR_BULK_BATCH_ROWS (a whole number of 1 or more)
// sets it for the process, read once; 1,000 otherwise (another company's booking then waits about
// 50 ms at the median beside a copy of 100,000 bookings, 215 ms at the 99th percentile).
std::int64_t batch_rows();

// How a batch's lines reach the period totals: `folded`, the company's line totals deferred while
// the batch writes and its lines (written in key order) folded (fold_lines_after) before it
// commits; `by_triggers`, the schema's triggers (deletes), or a writer that folds its own
// (ledger/booking_bulk_writer.h) before each batch ends.
enum class LineTotals { folded, by_triggers };

// One company's bulk writes as a run of write transactions on one connection.
class BatchedWrites {
 public:
  // Begins the first batch (BEGIN IMMEDIATE). Failure: Storage.
  static Result<BatchedWrites> begin(Pool& pool, std::string company_id, LineTotals totals);
  BatchedWrites(BatchedWrites&&) noexcept = default;
  BatchedWrites& operator=(BatchedWrites&&) = delete;
  ~BatchedWrites() = default;  // an open batch is rolled back

  DbTransaction& db() { return *db_; }
  // `rows` more rows written: a batch that has reached batch_rows() rows or about 100 ms is
  // committed and the next one begun. Failure: Storage (the batch then is rolled back).
  Result<void> wrote(std::int64_t rows = 1);
  // Commits the open batch now (the work then continues in a new one).
  Result<void> end_batch();
  // Commits the last batch; nothing may be written after it.
  Result<void> commit();
  // The batches committed so far.
  std::int64_t batches_committed() const { return committed_; }

 private:
  BatchedWrites(DbTransaction db, std::string company_id, LineTotals totals);
  Result<void> start_batch();
  Result<void> fold();

  std::optional<DbTransaction> db_;
  std::string company_id_;
  LineTotals totals_;
  BookingLineKey folded_;
  std::int64_t counted_bookings_ = std::numeric_limits<std::int64_t>::min();  // their review counts
  std::int64_t rows_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::int64_t committed_ = 0;
};

// The rows `select` yields on `source` (a connection that holds the picture to copy: a read
// transaction of its own, or a private file), written by `insert` (one ?N per selected column, in
// order) in `into`'s batches. The rows copied. Failure: Storage, or the refusal of a value
// (constraint_error.h).
Result<std::int64_t> copy_rows_in_batches(Connection& source, std::string_view select, const Params& params,
                                          BatchedWrites& into, std::string_view insert);

// The tables with a `company_id` column, read from the schema, in the order their rows go when a
// company goes: a table before the tables it refers to, so that each batch's commit finds every
// reference whole; `first` (those that exist) lead where the references allow, the others follow
// by name. Failure: Storage.
Result<std::vector<std::string>> company_tables_in_delete_order(Pool& pool, std::span<const std::string_view> first);

// Every row of the company in `tables` (company_tables_in_delete_order), then its row in
// `companies`, in batches of batch_rows() rows. The company is marked unfinished (a purge) in a
// first commit of its own, so that from then on nothing finds it. Failure: Storage; what is
// deleted by then stays deleted and the marked rest is deleted at the next start.
Result<void> delete_company_in_batches(Pool& pool, std::string_view company_id, const std::vector<std::string>& tables);

// The companies a start found unfinished (the server stopped in the middle of bulk work),
// deleted as delete_company_in_batches does; their ids. Failure: Storage.
Result<std::vector<std::string>> delete_unfinished_companies(Pool& pool);

}  // namespace mendavor::storage
