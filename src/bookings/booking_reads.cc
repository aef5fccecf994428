// Reads of the booking routes.
#include "bookings/booking_reads.h"

#include "storage/pool.h"

namespace mendavor::bookings {

Result<PaginatedResult<Transaction>> list_transactions(const ledger::Books& storage, std::string_view company_id,
                                                       const TransactionListQuery& query) {
  ledger::TransactionFilter filter;
  filter.journal_id = query.journal_id;
  filter.fiscal_year = query.fiscal_year;
  filter.period_number = query.period_number;
  filter.search = query.search;
  filter.posted_only = false;  // held bookings are listed too
  PageRequest page{query.page.value_or(1), static_cast<std::uint32_t>(query.per_page.value_or(kDefaultPerPage)),
                   query.sort_by, query.sort_dir};
  return storage.search_transactions(company_id, filter, page);
}

Result<Transaction> load_transaction(const ledger::Books& storage, std::string_view company_id, std::int64_t id) {
  auto booking = TRY(storage.get_transaction(company_id, id));
  if (!booking) return fail(DomainError::not_found("Transaction", std::to_string(id)));
  return std::move(*booking);
}

std::optional<ReviewInfo> load_review_info(storage::Pool& pool, std::string_view company_id, std::int64_t id) {
  auto row = pool.fetch_optional(
      "SELECT t.review_status, t.review_note, t.reviewed_at, t.reviewed_by, u.display_name AS reviewer_display_name, "
      "u.username AS reviewer_username FROM transactions t LEFT JOIN users u ON u.id = t.reviewed_by "
      "WHERE t.company_id = ?1 AND t.id = ?2",
      {company_id, id});
  if (!row || !*row) return std::nullopt;
  const storage::Row& r = **row;
  ReviewInfo info;
  info.status = r.lenient_text("review_status").value_or("open");
  info.note = r.lenient_text("review_note");
  info.reviewed_at = r.lenient_text("reviewed_at");
  info.reviewed_by = r.lenient_text("reviewed_by");
  info.reviewed_by_name = r.lenient_text("reviewer_display_name");
  if (!info.reviewed_by_name) info.reviewed_by_name = r.lenient_text("reviewer_username");
  if (!info.reviewed_by_name) info.reviewed_by_name = info.reviewed_by;
  return info;
}

}  // namespace mendavor::bookings
