// Reading bookings for the booking routes: one page of a company's bookings, one booking, and the
// review mark of a booking with the reviewer's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"
#include "core/result.h"
#include "ledger/books.h"

namespace mendavor::bookings {

// The filters and paging of the booking list, each optional (the query of the list route).
struct TransactionListQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> journal_id;
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::uint8_t> period_number;
  std::optional<std::string> search;  // a LIKE pattern between two '%': '%' and '_' act as wildcards
  std::optional<std::uint32_t> page;
  std::optional<std::int64_t> per_page;  // 1 to 1000 (the list route refuses others, -1 included)
  std::optional<std::string> sort_by;    // "id" (absent), "date", "description", "journal_id"
  std::optional<std::string> sort_dir;   // "asc" ascends, "desc" (or absent) newest first
};

inline constexpr std::uint32_t kDefaultPerPage = 50;

// One page of `company_id`'s bookings (the query's own company_id is not looked at), held bookings
// included, each with its lines; page 1 and 50 per page when the query names none. The page and
// per_page in the answer are those used. Failure: Storage.
Result<PaginatedResult<Transaction>> list_transactions(const ledger::Books& storage, std::string_view company_id,
                                                       const TransactionListQuery& query);

// The booking with its lines, posted or not. Failure: NotFound("Transaction", number); Storage.
Result<Transaction> load_transaction(const ledger::Books& storage, std::string_view company_id, std::int64_t id);

// The review mark of a booking and who set it.
struct ReviewInfo {
  std::string status;  // "open", "question" or "approved"
  std::optional<std::string> note;
  std::optional<std::string> reviewed_at;
  std::optional<std::string> reviewed_by;
  // The reviewer's display name (even when empty), else their user name, else `reviewed_by`.
  std::optional<std::string> reviewed_by_name;
};

// The review mark; nothing when the booking does not exist or the read fails (never an error:
// the detail view shows the booking without it).
std::optional<ReviewInfo> load_review_info(storage::Pool& pool, std::string_view company_id, std::int64_t id);

}  // namespace mendavor::bookings
