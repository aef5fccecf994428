// The statements of the budgets.
#include "budgets/budget_store.h"

#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::budgets {
namespace {

// The column names here are the ones cells_of asks each row for, so a renamed column must change
// in both places. The ordering also fixes the order in which a copy inserts.
constexpr std::string_view kListCells =
    "SELECT account_id, month, amount, note FROM budgets WHERE company_id = ?1 AND fiscal_year = ?2 "
    "ORDER BY account_id, month";
// The conflict target has to match a unique key over exactly these four columns, or SQLite rejects
// the statement. The existing row is updated in place, and `excluded` stands for the values that
// could not be inserted.
constexpr std::string_view kUpsertCell =
    "INSERT INTO budgets (company_id, fiscal_year, account_id, month, amount, note, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, datetime('now')) "
    "ON CONFLICT (company_id, fiscal_year, account_id, month) DO UPDATE SET amount = excluded.amount, "
    "note = excluded.note, updated_at = datetime('now')";
constexpr std::string_view kDeleteCell =
    "DELETE FROM budgets WHERE company_id = ?1 AND fiscal_year = ?2 AND account_id = ?3 AND month = ?4";
constexpr std::string_view kDeleteYear = "DELETE FROM budgets WHERE company_id = ?1 AND fiscal_year = ?2";
// OR REPLACE removes the conflicting row and inserts a new one, so a column not listed here would
// fall back to its default. In an overwriting copy the year has already been emptied in the same
// transaction, so normally there is nothing to replace.
constexpr std::string_view kReplaceCopied =
    "INSERT OR REPLACE INTO budgets (company_id, fiscal_year, account_id, month, amount, note, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, datetime('now'))";
// OR IGNORE skips a row whose key is taken and reports 0 changed rows, which insert_copied_cell
// turns into false. The placeholders are numbered as in kUpsertCell and kReplaceCopied, so
// write_params serves all three.
constexpr std::string_view kKeepExisting =
    "INSERT OR IGNORE INTO budgets (company_id, fiscal_year, account_id, month, amount, note, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, datetime('now'))";

// No ORDER BY is needed: build_budget_variance collects the rows in a sorted map.
constexpr std::string_view kBudgetAmounts =
    "SELECT account_id, month, amount FROM budgets WHERE company_id = ?1 AND fiscal_year = ?2";
// The year's bookings through (company_id, fiscal_year, period_number), their lines by the
// booking key; the amounts are summed by the caller in exact decimals, never in SQL.
constexpr std::string_view kActualLines =
    "SELECT tl.account_id, t.period_number, tl.debit_credit, COALESCE(tl.base_amount, tl.amount) AS amount "
    "FROM transactions t "
    "JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = tl.account_id "
    "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 AND t.period_number BETWEEN 1 AND 12";
// Starts with a space and AND because fetch_year appends it directly to a statement that ends
// inside its WHERE clause.
constexpr std::string_view kAccountFilter = " AND account_id = ?3";
// The same filter for the join of kActualLines, where the column has to be qualified with the
// alias of the lines.
constexpr std::string_view kLineAccountFilter = " AND tl.account_id = ?3";
// Covers the whole company even when the variance is narrowed to one account; the surplus
// descriptions are simply never looked up.
constexpr std::string_view kDescriptions = "SELECT id, description FROM ledger_accounts WHERE company_id = ?1";

// The order of the values is the binding: they become ?1 to ?4 of kDeleteCell.
storage::Params cell_params(const CellKey& key) {
  return {key.company_id, key.fiscal_year, key.account_id, key.month};
}

// Continues the key order of cell_params with ?5 for the amount and ?6 for the note. updated_at
// has no parameter because the statements take it from the database clock.
storage::Params write_params(const CellKey& key, std::string_view amount, const std::optional<std::string>& note) {
  return {key.company_id, key.fiscal_year, key.account_id, key.month, amount, note};
}

// One body for both overloads of list_budget_cells: it needs nothing of `db` but fetch_all. Given
// a transaction, the read sees that transaction's own uncommitted changes.
template <class Db>
Result<std::vector<BudgetCell>> cells_of(Db& db, std::string_view company_id, std::int32_t fiscal_year) {
  auto rows = TRY(db.fetch_all(kListCells, {company_id, fiscal_year}));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<BudgetCell> {
    // The values are matched to BudgetCell by position, so reordering its members means reordering
    // this list. Only the note may be NULL; a failing read of a column returns that error from the
    // lambda.
    return BudgetCell{TRY(row.text("account_id")), TRY(row.int64("month")), TRY(row.text("amount")),
                      TRY(row.optional_text("note"))};
  });
}

// The year's rows of `sql` (?1 the company, ?2 the year), with `filter` appended and the account
// bound as ?3 when there is one.
Result<std::vector<storage::Row>> fetch_year(storage::Pool& pool, std::string_view sql, std::string_view filter,
                                             std::string_view company_id, std::int32_t fiscal_year,
                                             std::optional<std::string_view> account_id) {
  storage::Params params{company_id, fiscal_year};
  std::string text(sql);
  // The filter text and its value are added together, so the number of bound values always equals
  // the number of placeholders: two without an account, three with one.
  if (account_id) {
    text += filter;
    params.emplace_back(*account_id);
  }
  return pool.fetch_all(text, params);
}

}  // namespace

// A parse failure is swallowed, not reported, so one unreadable row cannot stop a whole copy or
// variance.
Decimal stored_amount_or_zero(std::string_view text) {
  auto amount = Decimal::parse(text);
  return amount ? *amount : Decimal{};
}

Result<std::vector<BudgetCell>> list_budget_cells(storage::Pool& pool, std::string_view company_id,
                                                  std::int32_t fiscal_year) {
  return cells_of(pool, company_id, fiscal_year);
}

// copy_budget_year uses this form so that its read happens under the write lock it already holds.
Result<std::vector<BudgetCell>> list_budget_cells(storage::DbTransaction& db, std::string_view company_id,
                                                  std::int32_t fiscal_year) {
  return cells_of(db, company_id, fiscal_year);
}

// The row count is dropped because it says nothing useful here: inserting and updating both change
// one row.
Result<void> upsert_budget_cell(storage::DbTransaction& db, const CellKey& key, std::string_view amount,
                                const std::optional<std::string>& note) {
  TRY(db.execute(kUpsertCell, write_params(key, amount, note)));
  return {};
}

// The four key columns identify at most one row, so the count is 0 or 1 and the comparison tells
// whether the cell existed.
Result<bool> delete_budget_cell(storage::Pool& pool, const CellKey& key) {
  return TRY(pool.execute(kDeleteCell, cell_params(key))) > 0;
}

// Unlike the pool's form this one drops the count, so removing a cell that does not exist succeeds
// without a sign of it.
Result<void> delete_budget_cell(storage::DbTransaction& db, const CellKey& key) {
  TRY(db.execute(kDeleteCell, cell_params(key)));
  return {};
}

// A year without cells is a success too; an overwriting copy into a still empty year depends on
// that.
Result<void> delete_budget_year(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year) {
  TRY(db.execute(kDeleteYear, {company_id, fiscal_year}));
  return {};
}

// `replace` only selects the statement. With kReplaceCopied the count is 1 whether or not a row
// stood there, since SQLite does not count the rows REPLACE removes; with kKeepExisting it is 0
// for a cell that was kept.
Result<bool> insert_copied_cell(storage::DbTransaction& db, const CellKey& key, std::string_view amount,
                                const std::optional<std::string>& note, bool replace) {
  return TRY(db.execute(replace ? kReplaceCopied : kKeepExisting, write_params(key, amount, note))) > 0;
}

// Amounts stay text here; build_budget_variance parses them, so an unreadable amount is no failure
// of this read.
Result<std::vector<BudgetAmountRow>> read_budget_amounts(storage::Pool& pool, std::string_view company_id,
                                                         std::int32_t fiscal_year,
                                                         std::optional<std::string_view> account_id) {
  auto rows = TRY(fetch_year(pool, kBudgetAmounts, kAccountFilter, company_id, fiscal_year, account_id));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<BudgetAmountRow> {
    return BudgetAmountRow{TRY(row.text("account_id")), TRY(row.int64("month")), TRY(row.text("amount"))};
  });
}

// Returns single lines, not sums: an account with three lines in one period gives three rows,
// which build_budget_variance adds up.
Result<std::vector<ActualLineRow>> read_actual_lines(storage::Pool& pool, std::string_view company_id,
                                                     std::int32_t fiscal_year,
                                                     std::optional<std::string_view> account_id) {
  auto rows = TRY(fetch_year(pool, kActualLines, kLineAccountFilter, company_id, fiscal_year, account_id));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<ActualLineRow> {
    // Positional again: period_number fills `period` and debit_credit fills `side`. The amount is
    // found under the alias that kActualLines gives its COALESCE.
    return ActualLineRow{TRY(row.text("account_id")), TRY(row.int64("period_number")), TRY(row.text("debit_credit")),
                         TRY(row.text("amount"))};
  });
}

// A company without ledger accounts yields an empty map, which is no failure.
Result<std::unordered_map<std::string, std::string>> read_account_descriptions(storage::Pool& pool,
                                                                               std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(kDescriptions, {company_id}));
  std::unordered_map<std::string, std::string> descriptions;
  descriptions.reserve(rows.size());
  // A column that cannot be read ends the whole function with its error, so a partly filled map is
  // never returned.
  for (const storage::Row& row : rows) descriptions.insert_or_assign(TRY(row.text("id")), TRY(row.text("description")));
  return descriptions;
}

}  // namespace mendavor::budgets
