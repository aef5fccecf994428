// Day arithmetic for the history windows, and lines without their booking date.
#include "posting_checks/history_window.h"

#include "storage/pool.h"

namespace mendavor::posting_checks {

// Works on a plain day count, so month ends and leap days need no special care: 2024-03-01 shifted
// by -365 gives 2023-03-02, because 29 February 2024 lies between.
std::optional<std::string> shifted_day(const Date& date, int days) {
  if (!date.ok()) return std::nullopt;
  Date shifted = from_epoch_days(to_epoch_days(date) + days);
  int year = static_cast<int>(shifted.year());
  // The range is tested after the shift because a valid date can leave it: 9999-06-01 plus 365
  // days falls in the year 10000.
  if (!shifted.ok() || year < 0 || year > 9999) return std::nullopt;
  return format_date(shifted);
}

void complete_booking_dates(storage::Pool& pool, std::string_view company_id, std::string_view relation_id) {
  auto missing = pool.fetch_int(
      "SELECT EXISTS (SELECT 1 FROM transaction_lines INDEXED BY idx_tl_booking_date_missing "
      "WHERE company_id = ?1 AND relation_id = ?2 AND booking_date IS NULL)",
      {company_id, relation_id});
  // A failed lookup ends here like a 0, so the UPDATE is issued only when a line is known to lack
  // its date.
  if (!missing || *missing == 0) return;
  (void)pool.execute(
      "UPDATE transaction_lines INDEXED BY idx_tl_booking_date_missing SET booking_date = (SELECT t.date FROM "
      "transactions t WHERE t.company_id = transaction_lines.company_id AND t.id = transaction_lines.transaction_id) "
      "WHERE company_id = ?1 AND relation_id = ?2 AND booking_date IS NULL",
      {company_id, relation_id});
}

}  // namespace mendavor::posting_checks
