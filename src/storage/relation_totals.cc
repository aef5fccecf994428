// The bulk writers' side of the relation totals and the open items: the noted lines folded in, a
// copy's totals.
#include "storage/relation_totals.h"

#include "storage/kept_state.h"
#include "storage/pool.h"

namespace mendavor::storage {
namespace {

// Brings a company's stored sums up to date after a bulk write, and hands a copied company
// ready-made sums. The touched lines and open-item groups stand as notes in two pending tables,
// worked off in two ways: yearly and running sums take the noted amounts on top of what they hold,
// while open-item groups are dropped and counted afresh. Running sums go through
// relation_totals_fold as a work table. Adding is not repeatable, so the notes must go in the same
// transaction that adds them.
constexpr std::string_view kHasPendingSql =
    "SELECT EXISTS (SELECT 1 FROM relation_totals_pending WHERE company_id = ?1)";

// The noted lines' terms are reached from the notes by each line's key.
constexpr std::string_view kAddYearsSql =
    "INSERT INTO relation_year_totals (company_id, is_posted, account_id, relation_id, currency, fiscal_year, "
    "dr_cents, dr_1dp, dr_2dp, cr_cents, cr_1dp, cr_2dp, own_cents, own_1dp, own_2dp, lines, lines_odd) "
    "SELECT t.company_id, t.is_posted, t.account_id, t.relation_id, t.currency, t.fiscal_year, SUM(t.dr_cents), "
    "SUM(t.dr_1dp), SUM(t.dr_2dp), SUM(t.cr_cents), SUM(t.cr_1dp), SUM(t.cr_2dp), SUM(t.own_cents), "
    "SUM(t.own_1dp), SUM(t.own_2dp), COUNT(*), SUM(t.odd) "
    "FROM relation_totals_pending p CROSS JOIN relation_line_terms t "
    "ON t.company_id = p.company_id AND t.transaction_id = p.transaction_id AND t.line_nr = p.line_nr "
    "WHERE p.company_id = ?1 "
    "GROUP BY t.company_id, t.is_posted, t.account_id, t.relation_id, t.currency, t.fiscal_year "
    "ON CONFLICT DO UPDATE SET dr_cents = dr_cents + excluded.dr_cents, dr_1dp = dr_1dp + excluded.dr_1dp, "
    "dr_2dp = dr_2dp + excluded.dr_2dp, cr_cents = cr_cents + excluded.cr_cents, cr_1dp = cr_1dp + excluded.cr_1dp, "
    "cr_2dp = cr_2dp + excluded.cr_2dp, own_cents = own_cents + excluded.own_cents, "
    "own_1dp = own_1dp + excluded.own_1dp, own_2dp = own_2dp + excluded.own_2dp, lines = lines + excluded.lines, "
    "lines_odd = lines_odd + excluded.lines_odd";

// The noted lines per running-sum row, held for the statements below.
constexpr std::string_view kClearFoldSql = "DELETE FROM relation_totals_fold WHERE company_id = ?1";
// Currency is not part of the grouping here, unlike in the yearly totals, so a run's lines of one
// date make one row whatever their currencies. The insert names no columns: the select must keep
// the table's column order, or sums land in the wrong ones.
constexpr std::string_view kFillFoldSql =
    "INSERT INTO relation_totals_fold SELECT t.company_id, t.is_posted, t.account_id, t.relation_id, "
    "t.fiscal_year, t.date, SUM(t.signed_cents), SUM(t.any_1dp), SUM(t.any_2dp), COUNT(*) "
    "FROM relation_totals_pending p CROSS JOIN relation_line_terms t "
    "ON t.company_id = p.company_id AND t.transaction_id = p.transaction_id AND t.line_nr = p.line_nr "
    "WHERE p.company_id = ?1 "
    "GROUP BY t.company_id, t.is_posted, t.account_id, t.relation_id, t.fiscal_year, t.date";

// A date new to its run (company, posted mark, account, relation and year) starts from the running
// sums of the date before it.
constexpr std::string_view kOpenDaysSql =
    "INSERT INTO relation_day_totals (company_id, is_posted, account_id, relation_id, fiscal_year, date, cum_cents, "
    "cum_1dp, cum_2dp, day_lines) "
    "SELECT f.company_id, f.is_posted, f.account_id, f.relation_id, f.fiscal_year, f.date, COALESCE(d.cum_cents, 0), "
    "COALESCE(d.cum_1dp, 0), COALESCE(d.cum_2dp, 0), 0 FROM relation_totals_fold f "
    "LEFT JOIN relation_day_totals d ON d.rowid = (SELECT x.rowid FROM relation_day_totals x "
    "WHERE x.company_id = f.company_id AND x.is_posted = f.is_posted AND x.account_id = f.account_id AND x.relation_id "
    "= f.relation_id AND x.fiscal_year = f.fiscal_year "
    "AND x.date < f.date ORDER BY x.date DESC LIMIT 1) WHERE f.company_id = ?1 ON CONFLICT DO NOTHING";

// Each row of a run from its earliest noted date on takes the noted sums up to its date.
constexpr std::string_view kMoveDaysSql =
    "UPDATE relation_day_totals SET "
    "cum_cents = cum_cents + (SELECT SUM(f.c) FROM relation_totals_fold f WHERE "
    "f.company_id = relation_day_totals.company_id AND f.is_posted = relation_day_totals.is_posted "
    "AND f.account_id = relation_day_totals.account_id AND f.relation_id = relation_day_totals.relation_id "
    "AND f.fiscal_year = relation_day_totals.fiscal_year "
    "AND f.date <= relation_day_totals.date), "
    "cum_1dp = cum_1dp + (SELECT SUM(f.p1) FROM relation_totals_fold f WHERE "
    "f.company_id = relation_day_totals.company_id AND f.is_posted = relation_day_totals.is_posted "
    "AND f.account_id = relation_day_totals.account_id AND f.relation_id = relation_day_totals.relation_id "
    "AND f.fiscal_year = relation_day_totals.fiscal_year "
    "AND f.date <= relation_day_totals.date), "
    "cum_2dp = cum_2dp + (SELECT SUM(f.p2) FROM relation_totals_fold f WHERE "
    "f.company_id = relation_day_totals.company_id AND f.is_posted = relation_day_totals.is_posted "
    "AND f.account_id = relation_day_totals.account_id AND f.relation_id = relation_day_totals.relation_id "
    "AND f.fiscal_year = relation_day_totals.fiscal_year "
    "AND f.date <= relation_day_totals.date), "
    "day_lines = day_lines + COALESCE((SELECT f.n FROM relation_totals_fold f WHERE "
    "f.company_id = relation_day_totals.company_id AND f.is_posted = relation_day_totals.is_posted "
    "AND f.account_id = relation_day_totals.account_id AND f.relation_id = relation_day_totals.relation_id "
    "AND f.fiscal_year = relation_day_totals.fiscal_year "
    "AND f.date = relation_day_totals.date), 0) "
    "WHERE rowid IN (SELECT d.rowid FROM relation_totals_fold f CROSS JOIN relation_day_totals d ON "
    "d.company_id = f.company_id AND d.is_posted = f.is_posted "
    "AND d.account_id = f.account_id AND d.relation_id = f.relation_id "
    "AND d.fiscal_year = f.fiscal_year "
    "AND d.date >= f.date WHERE f.company_id = ?1)";

constexpr std::string_view kForgetPendingSql = "DELETE FROM relation_totals_pending WHERE company_id = ?1";

// The open-item groups the noted lines touched, counted again from their lines.
constexpr std::string_view kHasPendingGroupsSql =
    "SELECT EXISTS (SELECT 1 FROM open_item_totals_pending WHERE company_id = ?1)";
// Groups go before they are counted, so one whose lines have all disappeared finds nothing in the
// count below and stays gone instead of keeping its old sums.
constexpr std::string_view kDropPendingGroupsSql =
    "DELETE FROM open_item_totals WHERE (company_id, account_id, relation_key, invoice_ref) IN "
    "(SELECT company_id, account_id, relation_key, invoice_ref FROM open_item_totals_pending WHERE company_id = ?1)";
// The sums cover each line of a noted group, not just newly written ones. The join yields a line
// once per note, so a group must be noted only once. Debits of 12100 and credits of 5000 give
// open_cents 7100.
constexpr std::string_view kCountPendingGroupsSql =
    "INSERT INTO open_item_totals (company_id, account_id, relation_key, invoice_ref, relation_id, side, debit_cents, "
    "credit_cents, open_cents, first_date, last_date, lines, lines_odd) "
    "SELECT o.company_id, o.account_id, o.relation_key, o.invoice_ref, MAX(o.relation_id), MAX(o.side), "
    "SUM(o.debit_cents), SUM(o.credit_cents), SUM(o.debit_cents) - SUM(o.credit_cents), MIN(o.effective_date), "
    "MAX(o.effective_date), COUNT(*), SUM(o.odd) "
    "FROM open_item_totals_pending g CROSS JOIN open_item_line_terms o ON o.company_id = g.company_id "
    "AND o.invoice_ref = g.invoice_ref AND o.account_id = g.account_id AND o.relation_key = g.relation_key "
    "WHERE g.company_id = ?1 GROUP BY o.company_id, o.account_id, o.relation_key, o.invoice_ref";
constexpr std::string_view kForgetPendingGroupsSql = "DELETE FROM open_item_totals_pending WHERE company_id = ?1";
// ?1 is the source company and ?2 takes the place of its company_id; without a column list the
// select must follow the table's column order.
constexpr std::string_view kCopyOpenItemsSql =
    "INSERT INTO open_item_totals SELECT ?2, account_id, relation_key, invoice_ref, relation_id, side, debit_cents, "
    "credit_cents, open_cents, first_date, last_date, lines, lines_odd FROM open_item_totals WHERE company_id = ?1";

constexpr std::string_view kCopyYearsSql =
    "INSERT INTO relation_year_totals SELECT ?2, is_posted, account_id, relation_id, currency, fiscal_year, dr_cents, "
    "dr_1dp, dr_2dp, cr_cents, cr_1dp, cr_2dp, own_cents, own_1dp, own_2dp, lines, lines_odd "
    "FROM relation_year_totals WHERE company_id = ?1";
// Running sums can be copied as they stand, since a run lies within one company and its sums
// depend on no other company's rows.
constexpr std::string_view kCopyDaysSql =
    "INSERT INTO relation_day_totals (company_id, is_posted, account_id, relation_id, fiscal_year, date, cum_cents, "
    "cum_1dp, cum_2dp, day_lines) SELECT ?2, is_posted, account_id, relation_id, fiscal_year, date, cum_cents, "
    "cum_1dp, cum_2dp, day_lines FROM relation_day_totals WHERE company_id = ?1";

// The open-item groups of the noted lines.
Result<void> count_pending_groups(DbTransaction& db, std::string_view company_id) {
  if (TRY(db.fetch_int(kHasPendingGroupsSql, {company_id})) == 0) return {};
  TRY(db.execute(kDropPendingGroupsSql, {company_id}));
  TRY(db.execute(kCountPendingGroupsSql, {company_id}));
  TRY(db.execute(kForgetPendingGroupsSql, {company_id}));
  return {};
}

}  // namespace

// A transaction in which this failed must not be committed: with the yearly totals added and the
// notes still there, the next call would add the same lines again. After a success a second call
// finds no notes and changes nothing.
Result<void> fold_pending_relation_totals(DbTransaction& db, std::string_view company_id) {
  // Comes before the early return, as open-item groups have notes of their own and may be pending
  // when no line is.
  TRY(count_pending_groups(db, company_id));
  if (TRY(db.fetch_int(kHasPendingSql, {company_id})) == 0) return {};
  TRY(db.execute(kAddYearsSql, {company_id}));
  // Rows left in the work table would be added to the running sums again, so it is emptied before
  // the fill as well as after use.
  TRY(db.execute(kClearFoldSql, {company_id}));
  TRY(db.execute(kFillFoldSql, {company_id}));
  // Opening comes before moving, because the move only updates existing rows and a new date must
  // start from the sums as they were. With sums of 100 on 1 January and 150 on 10 January, noted
  // amounts of 20 on the 5th and 5 on the 10th open the 5th at 100 with 0 lines; the move then
  // makes it 120 and the 10th 175.
  TRY(db.execute(kOpenDaysSql, {company_id}));
  TRY(db.execute(kMoveDaysSql, {company_id}));
  TRY(db.execute(kClearFoldSql, {company_id}));
  // Forgotten only now, since the yearly totals and the work table are both filled from these
  // notes.
  TRY(db.execute(kForgetPendingSql, {company_id}));
  return {};
}

// The notes of `from` are not looked at, so lines still noted there would be absent from the
// copied totals: `from` has to be folded first. The inserts neither replace nor add to rows that
// `to` already has.
Result<void> copy_relation_totals(DbTransaction& db, std::string_view from, std::string_view to) {
  // The copied sums already hold the lines noted for `to`; were the notes kept, the next fold
  // would add them again, turning a copied 300 into 600.
  TRY(db.execute(kForgetPendingSql, {to}));
  TRY(db.execute(kForgetPendingGroupsSql, {to}));
  TRY(db.execute(kCopyYearsSql, {from, to}));
  TRY(db.execute(kCopyDaysSql, {from, to}));
  TRY(db.execute(kCopyOpenItemsSql, {from, to}));
  return {};
}

// The two answers are kept under separate names, so a reader of both kinds of totals has to ask
// both.
Result<bool> relation_totals_complete(Pool& pool) {
  return first_pass_done(pool, "relation_totals_complete");
}

Result<bool> open_item_totals_complete(Pool& pool) {
  return first_pass_done(pool, "open_item_totals_complete");
}

}  // namespace mendavor::storage
