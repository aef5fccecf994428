// The period totals of one company (?1) set beside a recount of its lines: one row per total that
// the recount does not give ("kept ...") and per recounted total that the table lacks
// ("recounted ..."), each naming its year, period, journal, posted mark, account, side and cents.
// Likewise the kept counts of a company's bookings by review status against a count of them.
#pragma once

#include <string_view>

namespace mendavor::testing {

inline constexpr std::string_view kPeriodTotalsDifferences = R"sql(
  WITH recount AS (
    SELECT fiscal_year, period_number, journal_id, is_posted, account_id, debit_credit, SUM(cents) AS cents,
           SUM(lines_0dp) AS l0, SUM(lines_1dp) AS l1, SUM(lines_2dp) AS l2, SUM(lines_unsummed) AS lu
    FROM period_account_terms WHERE company_id = ?1 GROUP BY 1, 2, 3, 4, 5, 6),
  kept AS (
    SELECT fiscal_year, period_number, journal_id, is_posted, account_id, debit_credit, cents, lines_0dp AS l0,
           lines_1dp AS l1, lines_2dp AS l2, lines_unsummed AS lu
    FROM period_account_totals WHERE company_id = ?1),
  differences AS (
    SELECT 'kept' AS side, * FROM (SELECT * FROM kept EXCEPT SELECT * FROM recount)
    UNION ALL SELECT 'recounted', * FROM (SELECT * FROM recount EXCEPT SELECT * FROM kept))
  SELECT side || ' ' || fiscal_year || '/' || period_number || ' ' || journal_id || ' posted ' || is_posted || ' ' ||
         account_id || ' ' || debit_credit || ': ' || cents || ' cents, lines ' || l0 || '/' || l1 || '/' || l2 ||
         '/' || lu
  FROM differences ORDER BY 1)sql";

inline constexpr std::string_view kReviewCountsDifferences = R"sql(
  WITH recount AS (SELECT review_status, COUNT(*) AS bookings FROM transactions WHERE company_id = ?1 GROUP BY 1),
  kept AS (SELECT review_status, bookings FROM booking_review_counts WHERE company_id = ?1),
  differences AS (
    SELECT 'kept' AS side, * FROM (SELECT * FROM kept EXCEPT SELECT * FROM recount)
    UNION ALL SELECT 'recounted', * FROM (SELECT * FROM recount EXCEPT SELECT * FROM kept))
  SELECT side || ' ' || review_status || ': ' || bookings FROM differences ORDER BY 1)sql";

}  // namespace mendavor::testing
