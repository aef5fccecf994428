// The bulk-edit selection: fixed SQL clauses with bound values.
#include "api/routes/bulk_edit/bulk_selection.h"

#include <fmt/format.h>

namespace mendavor::api::bulk_edit {
namespace {

// Builds the one selection that the sample rows and the counts share: kJoins plus a generated tail
// of AND clauses, run behind two different column lists. The tail and its values grow together,
// because the placeholders are positional: the company id fills the "?" at the end of kJoins, and
// each criterion then adds one clause and one value. Values are gathered as strings and turned
// into statement parameters only once the list is complete. The margin goods count follows the
// same pattern on a table of its own.
constexpr std::string_view kJoins =
    " FROM transactions t JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "LEFT JOIN fiscal_periods p ON p.company_id = t.company_id AND p.fiscal_year = t.fiscal_year "
    "AND p.period_number = t.period_number WHERE t.company_id = ?";

// The period is LEFT JOINed, so a booking without a period row keeps its lines; its status is then
// NULL, which COALESCE reads as 'Open'. The aliases must match the names sample_row asks for.
constexpr std::string_view kRowColumns =
    "SELECT t.id AS tx_id, t.date, t.journal_id, t.description, tl.account_id, tl.amount, tl.debit_credit, "
    "t.fiscal_year, t.period_number, COALESCE(p.status, 'Open') AS period_status";

// A booking with three selected lines adds 1 to tx_count and 3 to line_count. closed_count counts
// lines too, not bookings.
constexpr std::string_view kCountColumns =
    "SELECT COUNT(DISTINCT t.id) AS tx_count, COUNT(*) AS line_count, SUM(CASE WHEN COALESCE(p.status, 'Open') = "
    "'Closed' THEN 1 ELSE 0 END) AS closed_count";

// The first column that cannot be read ends the conversion with its error, which select_bulk_lines
// passes on instead of a partial list.
Result<BulkSampleRow> sample_row(const storage::Row& row) {
  BulkSampleRow sample;
  sample.transaction_id = TRY(row.int64("tx_id"));
  sample.date = TRY(row.text("date"));
  sample.journal_id = TRY(row.text("journal_id"));
  sample.description = TRY(row.text("description"));
  sample.line_account_id = TRY(row.text("account_id"));
  sample.line_amount = TRY(row.text("amount"));
  sample.debit_credit = TRY(row.text("debit_credit"));
  sample.fiscal_year = TRY(row.int32("fiscal_year"));
  sample.period_number = TRY(row.int32("period_number"));
  sample.period_closed = TRY(row.text("period_status")) == "Closed";
  return sample;
}

}  // namespace

storage::Params params_of(const std::vector<std::string>& values) {
  storage::Params params;
  params.reserve(values.size());
  for (const std::string& value : values) params.emplace_back(value);
  return params;
}

void push_bulk_filter_clauses(std::string& sql, std::vector<std::string>& values, const BulkFilter& filter) {
  if (filter.journal_id) {
    sql += " AND t.journal_id = ?";
    values.push_back(*filter.journal_id);
  }
  if (filter.date_from) {
    sql += " AND t.date >= ?";
    values.push_back(*filter.date_from);
  }
  if (filter.date_to) {
    sql += " AND t.date <= ?";
    values.push_back(*filter.date_to);
  }
  if (filter.fiscal_year) {
    sql += " AND t.fiscal_year = ?";
    // Written as decimal text, 2024 as "2024", since `values` holds only strings.
    values.push_back(std::to_string(*filter.fiscal_year));
  }
  if (filter.relation_id) {
    // The relation is sought on any line of the booking, under its own alias tl2, so one match
    // selects the whole booking. If only the first of two lines carries the relation, both are
    // selected.
    sql +=
        " AND EXISTS (SELECT 1 FROM transaction_lines tl2 WHERE tl2.company_id = t.company_id AND tl2.transaction_id = "
        "t.id AND tl2.relation_id = ?)";
    values.push_back(*filter.relation_id);
  }
}

template <class Db>
Result<BulkSelection> select_bulk_lines(Db& db, std::string_view company_id, const BulkFilter& filter,
                                        std::int64_t limit) {
  std::string where;
  std::vector<std::string> values{std::string(company_id)};
  push_bulk_filter_clauses(where, values, filter);
  // Unlike the relation, the account narrows the lines themselves: a booking on accounts 1300 and
  // 8000 yields one line for 8000. The clause needs the alias tl, which kJoins supplies.
  if (filter.account_id) {
    where += " AND tl.account_id = ?";
    values.push_back(*filter.account_id);
  }
  const storage::Params params = params_of(values);

  BulkSelection selection;
  // The guard also keeps a negative limit out of the SQL, where SQLite would take it as no limit
  // at all.
  if (limit > 0) {
    // The limit is an integer formatted into the text, not a placeholder, so the same `params` fit
    // this statement and the count below.
    auto rows = TRY(db.fetch_all(fmt::format("{}{}{} ORDER BY t.date DESC, t.id DESC, tl.line_nr LIMIT {}", kRowColumns,
                                             kJoins, where, limit),
                                 params));
    selection.lines.reserve(rows.size());
    for (const storage::Row& row : rows) selection.lines.push_back(TRY(sample_row(row)));
  }
  auto counts = TRY(db.fetch_one(fmt::format("{}{}{}", kCountColumns, kJoins, where), params));
  // SUM over no lines is NULL in SQL, so an empty selection relies on these fallbacks to report 0.
  selection.tx_count = counts.lenient_int64("tx_count").value_or(0);
  selection.line_count = counts.lenient_int64("line_count").value_or(0);
  selection.closed_count = counts.lenient_int64("closed_count").value_or(0);
  return selection;
}

template <class Db>
Result<VatCodeAccounts> vat_code_accounts(Db& db, std::string_view company_id, std::string_view code) {
  auto row = TRY(db.fetch_optional(
      "SELECT to_pay_account_id, to_claim_account_id FROM vat_codes WHERE company_id = ?1 AND id = ?2",
      {company_id, code}));
  // Only a missing row fails. The accounts are read without TRY, so the caller must check each
  // optional.
  if (!row) return fail(DomainError::validation(fmt::format("error.bulk_edit.vat_code_missing|code={}", code)));
  return VatCodeAccounts{row->lenient_text("to_pay_account_id"), row->lenient_text("to_claim_account_id")};
}

// The margin goods a recompute would look at: sold or bought within the filter's dates and year.
Result<std::int64_t> count_margin_goods(storage::Pool& pool, std::string_view company_id,
                                        const BulkFilter& filter) {
  std::string sql = "SELECT COUNT(*) FROM margin_goods WHERE company_id = ?";
  storage::Params params{company_id};
  if (filter.date_from) {
    // One bound is tested against two dates, hence two placeholders and the value inserted twice.
    // A NULL sale_date leaves the purchase date to decide.
    sql += " AND (sale_date >= ? OR purchase_date >= ?)";
    params.insert(params.end(), {*filter.date_from, *filter.date_from});
  }
  if (filter.date_to) {
    sql += " AND (sale_date <= ? OR purchase_date <= ?)";
    params.insert(params.end(), {*filter.date_to, *filter.date_to});
  }
  if (filter.fiscal_year) {
    sql += " AND (strftime('%Y', sale_date) = ? OR strftime('%Y', purchase_date) = ?)";
    // strftime yields the year as four-digit text, so the comparison is between strings and the
    // padding matters: 987 must become "0987".
    const std::string year = fmt::format("{:04}", *filter.fiscal_year);
    params.insert(params.end(), {year, year});
  }
  return pool.fetch_int(sql, params);
}

// The template bodies live in this source file, so each Db type that callers use needs its
// instantiation here, or linking fails.
template Result<BulkSelection> select_bulk_lines(storage::Pool&, std::string_view, const BulkFilter&, std::int64_t);
template Result<BulkSelection> select_bulk_lines(storage::DbTransaction&, std::string_view, const BulkFilter&,
                                                 std::int64_t);
template Result<VatCodeAccounts> vat_code_accounts(storage::Pool&, std::string_view, std::string_view);
template Result<VatCodeAccounts> vat_code_accounts(storage::DbTransaction&, std::string_view, std::string_view);

}  // namespace mendavor::api::bulk_edit
