// The relation totals of one company (?1) set beside a recount of its lines: one row per kept row
// that the recount does not give ("kept ...") and per recounted row that the tables lack
// ("recounted ..."), for the year totals and the running day sums, and one per line still noted
// for a bulk writer's fold ("pending ...").
#pragma once

#include <string_view>

namespace mendavor::testing {

inline constexpr std::string_view kRelationTotalsDifferences = R"sql(
  WITH recount_years AS (
    SELECT is_posted, account_id, relation_id, currency, fiscal_year, SUM(dr_cents), SUM(dr_1dp), SUM(dr_2dp),
           SUM(cr_cents), SUM(cr_1dp), SUM(cr_2dp), SUM(own_cents), SUM(own_1dp), SUM(own_2dp), COUNT(*), SUM(odd)
    FROM relation_line_terms WHERE company_id = ?1 GROUP BY 1, 2, 3, 4, 5),
  kept_years AS (
    SELECT is_posted, account_id, relation_id, currency, fiscal_year, dr_cents, dr_1dp, dr_2dp, cr_cents, cr_1dp,
           cr_2dp, own_cents, own_1dp, own_2dp, lines, lines_odd
    FROM relation_year_totals WHERE company_id = ?1),
  recount_days AS (
    SELECT is_posted, account_id, relation_id, fiscal_year, date, SUM(SUM(signed_cents)) OVER run,
           SUM(SUM(any_1dp)) OVER run, SUM(SUM(any_2dp)) OVER run, COUNT(*)
    FROM relation_line_terms WHERE company_id = ?1 GROUP BY 1, 2, 3, 4, 5
    WINDOW run AS (PARTITION BY is_posted, account_id, relation_id, fiscal_year ORDER BY date)),
  kept_days AS (
    SELECT is_posted, account_id, relation_id, fiscal_year, date, cum_cents, cum_1dp, cum_2dp, day_lines
    FROM relation_day_totals WHERE company_id = ?1),
  year_rows AS (
    SELECT 'kept year' AS side, * FROM (SELECT * FROM kept_years EXCEPT SELECT * FROM recount_years)
    UNION ALL SELECT 'recounted year', * FROM (SELECT * FROM recount_years EXCEPT SELECT * FROM kept_years)),
  day_rows AS (
    SELECT 'kept day' AS side, * FROM (SELECT * FROM kept_days EXCEPT SELECT * FROM recount_days)
    UNION ALL SELECT 'recounted day', * FROM (SELECT * FROM recount_days EXCEPT SELECT * FROM kept_days))
  SELECT side || ' ' || fiscal_year || ' posted ' || is_posted || ' ' || account_id || ' ' || relation_id || ' ' ||
         currency || ': ' || dr_cents || '/' || cr_cents || '/' || own_cents || ' cents, ' || lines || ' lines'
  FROM year_rows
  UNION ALL
  SELECT side || ' ' || fiscal_year || ' posted ' || is_posted || ' ' || account_id || ' ' || relation_id || ' ' ||
         date || ': ' || cum_cents || ' cents, ' || cum_1dp || '/' || cum_2dp || ' places, ' || day_lines || ' lines'
  FROM day_rows
  UNION ALL
  SELECT 'pending ' || transaction_id || '/' || line_nr FROM relation_totals_pending WHERE company_id = ?1
  ORDER BY 1)sql";

// The kept open items of one company (?1) set beside a recount of its lines, as above, the kept
// counts and sums per account and relation beside a recount of the kept open items, and the
// groups still noted for a bulk writer.
inline constexpr std::string_view kOpenItemTotalsDifferences = R"sql(
  WITH recount AS (
    SELECT account_id, relation_key, invoice_ref, MAX(relation_id), MAX(side), SUM(debit_cents), SUM(credit_cents),
           SUM(debit_cents) - SUM(credit_cents), MIN(effective_date), MAX(effective_date), COUNT(*), SUM(odd)
    FROM open_item_line_terms WHERE company_id = ?1 GROUP BY 1, 2, 3),
  kept AS (
    SELECT account_id, relation_key, invoice_ref, relation_id, side, debit_cents, credit_cents, open_cents,
           first_date, last_date, lines, lines_odd
    FROM open_item_totals WHERE company_id = ?1),
  differences AS (
    SELECT 'kept' AS side_of, * FROM (SELECT * FROM kept EXCEPT SELECT * FROM recount)
    UNION ALL SELECT 'recounted', * FROM (SELECT * FROM recount EXCEPT SELECT * FROM kept))
  SELECT side_of || ' open item ' || account_id || ' ' || relation_key || ' ' || invoice_ref || ': ' || debit_cents ||
         '/' || credit_cents || ' cents, ' || COALESCE(first_date, '-') || '..' || COALESCE(last_date, '-') || ', ' ||
         lines || ' lines'
  FROM differences
  UNION ALL
  SELECT * FROM (
    WITH recount AS (
      SELECT side, account_id, COUNT(*), SUM(open_cents <> 0) FROM open_item_totals WHERE company_id = ?1
      GROUP BY 1, 2),
    kept AS (SELECT side, account_id, items, open_items FROM open_item_counts WHERE company_id = ?1),
    differences AS (
      SELECT 'kept' AS side_of, * FROM (SELECT * FROM kept EXCEPT SELECT * FROM recount)
      UNION ALL SELECT 'recounted', * FROM (SELECT * FROM recount EXCEPT SELECT * FROM kept))
    SELECT side_of || ' open item count ' || account_id || ': ' || items || '/' || open_items FROM differences)
  UNION ALL
  SELECT * FROM (
    WITH recount AS (
      SELECT side, relation_key, account_id, COUNT(*), SUM(open_cents <> 0), SUM(open_cents) FROM open_item_totals
      WHERE company_id = ?1 GROUP BY 1, 2, 3),
    kept AS (
      SELECT side, relation_key, account_id, items, open_items, open_cents FROM open_item_relation_sums
      WHERE company_id = ?1),
    differences AS (
      SELECT 'kept' AS side_of, * FROM (SELECT * FROM kept EXCEPT SELECT * FROM recount)
      UNION ALL SELECT 'recounted', * FROM (SELECT * FROM recount EXCEPT SELECT * FROM kept))
    SELECT side_of || ' open item sum ' || account_id || ' ' || relation_key || ': ' || items || '/' || open_items ||
           ', ' || open_cents || ' cents' FROM differences)
  UNION ALL
  SELECT 'pending open item ' || account_id || ' ' || relation_key || ' ' || invoice_ref
  FROM open_item_totals_pending WHERE company_id = ?1
  ORDER BY 1)sql";

}  // namespace mendavor::testing
