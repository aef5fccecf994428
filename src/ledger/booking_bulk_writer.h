// Writing many bookings inside one database transaction the caller holds (the audit-file import):
// the statements are prepared once for the whole run, bound straight from the caller's texts, and
// insert rows in batches, so a row costs SQLite's own work and little besides. The rows are the
// ones insert_booking_rows writes (no reversal; the base currency unless the booking names another,
// with its rate and its lines' base amounts). Each batch
// adds its lines to the period totals and its bookings to the review counts itself
// (storage/period_totals.h), one upsert per total.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/records.h"
#include "core/result.h"
#include "storage/pool.h"

struct sqlite3_stmt;

namespace mendavor::ledger {

class BookingBulkWriter {
 public:
  // A booking row; the views (here and in Line) must live until finish() returns.
  struct Booking {
    std::string_view company_id;
    std::int64_t id = 0;
    std::string_view journal_id;
    std::string_view description;
    std::int64_t period_number = 0;
    std::int64_t fiscal_year = 0;
    Date date{};
    std::optional<std::string_view> currency;  // none: the base currency
    const Decimal* exchange_rate = nullptr;    // optional; read during booking() itself
  };
  struct Line {
    std::int64_t line_nr = 0;
    std::string_view account_id;
    std::optional<std::string_view> doc_ref;
    Date effective_date{};
    std::string_view description;
    const Decimal* amount = nullptr;  // REQUIRED; read during line() itself
    DebitCredit debit_credit = DebitCredit::Debit;
    std::optional<std::string_view> relation_id;
    std::optional<std::string_view> invoice_ref;
    const Decimal* base_amount = nullptr;  // optional, for a booking in another currency; read during line()
  };

  // Prepares the statements on `db`'s connection. REQUIRES: `db` outlives the writer.
  // Failure: Storage.
  static Result<BookingBulkWriter> open(storage::DbTransaction& db);
  BookingBulkWriter(BookingBulkWriter&&) noexcept;
  BookingBulkWriter& operator=(BookingBulkWriter&&) = delete;
  ~BookingBulkWriter();

  // The booking row, then each of its lines under the same company and id; rows may wait for the
  // next batch, and finish() writes what is left. Failure (of any call): Storage with the
  // database's text (a duplicate line number, say); the caller abandons the transaction.
  Result<void> booking(const Booking& row);
  Result<void> line(std::string_view company_id, std::int64_t booking_id, const Line& row);
  Result<void> finish();

 private:
  struct Statements;
  explicit BookingBulkWriter(std::unique_ptr<Statements> statements);
  std::unique_ptr<Statements> statements_;
};

}  // namespace mendavor::ledger
