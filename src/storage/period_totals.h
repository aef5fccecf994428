// period_account_totals (migration 455): the books' amounts added up per company, fiscal year,
// period, journal, posted mark, account and side, kept by triggers on every write of a line or a
// booking. This header holds what code outside the schema needs of it:
//   - `totals_complete`: whether a reader may take the totals for the lines yet;
//   - `summed_places`: how the schema reads an amount text, for a writer that adds its own lines;
//   - `defer_line_totals`, `PeriodTotalsBatch`: a bulk writer's lines added up in memory and
//     written as one upsert per total, while its company's line triggers stand aside;
//   - `copy_books_with_totals`: a company's books copied whole, its totals with them;
//   - `fold_lines_after`: the lines a batched bulk writer wrote in one batch, added up before
//     the batch commits, so that every committed batch leaves the totals equal to the lines;
//   - `PeriodTotal` and `total_amount_text`: a reader's view of one total.
// Beside them (migration 470) the bookings of each company by review status, kept by the same
// triggers, the same deferral and the same bulk writers: `review_counts_complete`.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::storage {

// The places (0, 1 or 2) of an amount text that the totals add in cents: plain decimal text of at
// most 15 characters, an optional leading minus, at least one digit before any point and one or
// two after it ("-12.50", "7", "0.5"). -1 for any other text; the totals count such a line apart,
// and a reader that meets one reads the lines themselves. The same rule as the schema's view
// period_account_line_places, character for character.
int summed_places(std::string_view amount);

class DbTransaction;
class Pool;
class RowView;

// Whether the totals stand for the books: the first start's pass has added them up and written
// the row that says so. Until then a reader reads the lines themselves. Failure: Storage.
Result<bool> totals_complete(Pool& pool);
Result<bool> totals_complete(DbTransaction& db);

// Whether booking_review_counts stand for the bookings (their first start's pass has run); until
// then a reader counts the bookings themselves. Failure: Storage.
Result<bool> review_counts_complete(Pool& pool);

// The number of the company's bookings: the sum of its review counts once they stand for the
// bookings, else a count of the bookings. Failure: Storage.
Result<std::int64_t> company_booking_count(Pool& pool, std::string_view company_id);

// A copy of one company's books into another inside `db` (a scenario): `to`'s line and booking
// insert triggers stand aside while `copy` runs, and `from`'s totals (the period totals and the
// relation totals) and review counts are then copied as `to`'s.
// REQUIRES: `copy` copies all of `from`'s bookings and lines, and `to` has none before it.
// Failure: Storage, or what `copy` fails with.
Result<void> copy_books_with_totals(DbTransaction& db, std::string_view from, std::string_view to,
                                    const std::function<Result<void>()>& copy);

// A booking line's key within its company, the order in which batched bulk work writes lines.
struct BookingLineKey {
  std::int64_t booking_id = std::numeric_limits<std::int64_t>::min();
  std::int64_t line_nr = std::numeric_limits<std::int64_t>::min();  // the default: before every line
};

// The lines of `company_id` after `after` in key order, written inside `db` while the company's
// line totals were deferred, added to the totals (each as its insert trigger would add it); the
// key of the company's last line, or `after` when none lies past it. Bulk work that writes a
// company's lines in key order, batch by batch, calls it before each batch commits. Every kept
// sum over a company's lines is folded here, so that a batch leaves all of them true.
// Failure: Storage.
Result<BookingLineKey> fold_lines_after(DbTransaction& db, std::string_view company_id, BookingLineKey after);

// The bookings of `company_id` with an id above `after`, written inside `db` in id order while
// the company's totals were deferred, added to the review counts (each as its insert trigger
// would count it); the company's highest booking id, or `after` when none lies past it. Bulk work
// calls it beside fold_lines_after. Failure: Storage.
Result<std::int64_t> fold_bookings_after(DbTransaction& db, std::string_view company_id, std::int64_t after);

// One row of period_account_totals as a reader takes it.
struct PeriodTotal {
  std::int64_t cents = 0;
  bool cents_exact = true;  // false when the total left the whole numbers (SQLite made it real)
  std::int64_t lines_0dp = 0;
  std::int64_t lines_1dp = 0;
  std::int64_t lines_2dp = 0;
  std::int64_t lines_unsummed = 0;
};

// A total as the readers select it, from column `first` on: cents, typeof(cents) = 'integer',
// lines_0dp, lines_1dp, lines_2dp, lines_unsummed.
PeriodTotal period_total_at(const RowView& row, int first);

// The total as the decimal text that adding its lines' texts gives: the places of the line with
// the most, "0" for none. Nothing when the total cannot stand for its lines: a line it does not
// sum, a total out of range, or counts that do not fit its cents (books changed by hand).
std::optional<std::string> total_amount_text(const PeriodTotal& total);

// A company whose lines a writer adds to the totals itself, inside `db`: until
// resume_line_totals, its line and booking insert triggers add nothing (another connection never
// sees the mark, which lives in the transaction), so every line and booking written meanwhile
// must reach the totals and the review counts through the writer. The relation totals
// (storage/relation_totals.h) note those lines instead, and resume_line_totals folds them in.
// Failure: Storage.
Result<void> defer_line_totals(DbTransaction& db, std::string_view company_id);
Result<void> resume_line_totals(DbTransaction& db, std::string_view company_id);

// The lines a bulk writer writes while their companies are deferred, added up by total and
// written as one upsert each: defer, write the rows, add() them (or add_line_from_books() once
// written), write(), resume.
class PeriodTotalsBatch {
 public:
  // REQUIRES: `db` outlives the batch.
  explicit PeriodTotalsBatch(DbTransaction& db);
  PeriodTotalsBatch(PeriodTotalsBatch&&) noexcept;
  PeriodTotalsBatch& operator=(PeriodTotalsBatch&&) noexcept;
  ~PeriodTotalsBatch();

  // A posted booking's line, with its booking's year, period and journal and its amount text
  // exactly as written (the base amount where it has one). The texts are copied.
  void add(std::string_view company_id, std::int64_t fiscal_year, std::int64_t period_number,
           std::string_view journal_id, std::string_view account_id, std::string_view debit_credit,
           std::string_view amount);
  // A booking written with the schema's default review status ("open"), counted.
  void add_booking(std::string_view company_id);
  // A written line whose booking the writer does not hold: added as its insert trigger would.
  Result<void> add_line_from_books(std::string_view company_id, std::int64_t booking_id, std::int64_t line_nr);
  // Every total and booking count added since the last write(), as one upsert each.
  // Failure: Storage.
  Result<void> write();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mendavor::storage
