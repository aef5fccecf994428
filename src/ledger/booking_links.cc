// The rows that point at a booking: released when it goes, pruned when its lines change.
#include "ledger/booking_links.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "ledger/booking_writes.h"
#include "storage/row_decoders.h"

namespace mendavor::ledger {
namespace {

// Each statement reaches its rows through an index on (company, booking number), bound as ?1 the
// company, ?2 the number and ?3 the number as text (the integration drafts keep it so).
constexpr std::string_view kUnbookStagedLines =
    "UPDATE bank_staging_lines SET status = 'unbooked', booked_transaction_id = NULL, booked_at = NULL "
    "WHERE company_id = ?1 AND booked_transaction_id = ?2";
constexpr std::string_view kReopenDrafts =
    "UPDATE integration_events SET match_status = 'pending_review', transaction_id = NULL "
    "WHERE company_id = ?1 AND transaction_id = ?3";
constexpr std::string_view kDetachDocuments =
    "UPDATE documents SET transaction_id = NULL WHERE company_id = ?1 AND transaction_id = ?2";
constexpr std::string_view kUnlinkMarginPurchases =
    "UPDATE margin_goods SET purchase_transaction_id = NULL WHERE company_id = ?1 AND purchase_transaction_id = ?2";
constexpr std::string_view kUnlinkMarginSales =
    "UPDATE margin_goods SET sale_transaction_id = NULL WHERE company_id = ?1 AND sale_transaction_id = ?2";

}  // namespace

Result<std::vector<std::int64_t>> reversals_of(storage::DbTransaction& db, std::string_view company_id,
                                               std::int64_t id) {
  // Sorted here: an ORDER BY id would lead the planner down the company's bookings by number
  // instead of through the reversals' index.
  auto rows =
      TRY(db.fetch_all("SELECT id FROM transactions WHERE company_id = ?1 AND reverses_id = ?2", {company_id, id}));
  auto reversals = TRY(storage::decode_rows(rows, [](const storage::Row& row) { return row.int64("id"); }));
  std::ranges::sort(reversals);
  return reversals;
}

Result<void> require_not_reversed(storage::DbTransaction& db, std::string_view company_id, std::int64_t id) {
  auto reversals = TRY(reversals_of(db, company_id, id));
  if (reversals.empty()) return {};
  const std::int64_t reversal = reversals.front();
  return fail(DomainError::conflict(
      fmt::format("error.booking.reversed|id={}&reversal_id={}", id, reversal),
      fmt::format("Booking {} is reversed by booking {}: delete the reversal first, or both at once", id, reversal)));
}

Result<void> release_booking_links(storage::DbTransaction& db, std::string_view company_id, std::int64_t id) {
  const storage::Params params{company_id, id, std::to_string(id)};
  for (std::string_view statement :
       {kUnbookStagedLines, kReopenDrafts, kDetachDocuments, kUnlinkMarginPurchases, kUnlinkMarginSales}) {
    TRY(db.execute(statement, params));
  }
  return {};
}

Result<void> drop_tags_of_missing_lines(storage::DbTransaction& db, std::string_view company_id, std::int64_t id) {
  TRY(db.execute(
      "DELETE FROM transaction_line_analysis WHERE company_id = ?1 AND transaction_id = ?2 AND line_nr NOT IN "
      "(SELECT line_nr FROM transaction_lines WHERE company_id = ?1 AND transaction_id = ?2)",
      {company_id, id}));
  return {};
}

}  // namespace mendavor::ledger
