// The bulk-edit selection (fixed SQL clauses with bound values) and the four actions, each
// checked whole before it changes anything, in one transaction.
#include "bookings/bulk_edit.h"

#include <algorithm>
#include <charconv>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "core/amounts.h"
#include "core/clock.h"
#include "crypto/base64.h"
#include "crypto/random.h"
#include "json/record.h"
#include "storage/audit_log.h"
#include "storage/row_decoders.h"

namespace mendavor::bookings {
namespace {

DomainError closed_periods_blocked() {
  return DomainError::validation("error.bulk_edit.closed_periods_blocked");
}

// Refuses when one selected line lies in a closed period.
Result<void> require_no_closed_lines(storage::DbTransaction& db, std::string_view company_id,
                                     const BulkFilter& filter) {
  auto selection = TRY(select_bulk_lines(db, company_id, filter, 1));
  if (selection.closed_count > 0) return fail(closed_periods_blocked());
  return {};
}

Result<std::int64_t> count_bulk_transactions(storage::DbTransaction& db, std::string_view company_id,
                                             const BulkFilter& filter) {
  auto selection = TRY(select_bulk_lines(db, company_id, filter, 0));
  return selection.tx_count;
}

// `head` ("UPDATE transaction_lines SET account_id = ? WHERE ...", binding `values`), then
// " AND transaction_id IN (the bookings the filter selects)", then " AND account_id = ?" when
// `line_account` is given. The number of lines changed.
Result<std::int64_t> update_lines(storage::DbTransaction& db, std::string sql, std::vector<std::string> values,
                                  std::string_view company_id, const BulkFilter& filter,
                                  const std::optional<std::string>& line_account = std::nullopt) {
  sql += " AND transaction_id IN ( SELECT t.id FROM transactions t WHERE t.company_id = ?";
  values.emplace_back(company_id);
  push_bulk_filter_clauses(sql, values, filter);
  sql += ")";
  if (line_account) {
    sql += " AND account_id = ?";
    values.push_back(*line_account);
  }
  return db.execute(sql, params_of(values));
}

// Lines are moved only onto a ledger account of the company, so every report can still place them.
Result<void> require_target_account(storage::DbTransaction& db, std::string_view company_id,
                                    const std::string& account_id) {
  auto account = TRY(
      db.fetch_optional("SELECT 1 FROM ledger_accounts WHERE company_id = ?1 AND id = ?2", {company_id, account_id}));
  if (!account) return fail(DomainError::validation("error.bulk_edit.target_account_missing|account_id=" + account_id));
  return {};
}

Result<BulkEditOutcome> move_account(storage::DbTransaction& db, std::string_view company_id, const BulkFilter& filter,
                                     const BulkAction::MoveAccount& move) {
  TRY(require_target_account(db, company_id, move.new_account_id));
  // The bookings whose lines move, counted before the move: afterwards a filter on the old account
  // no longer finds them.
  const BulkSelection moving = TRY(select_bulk_lines(db, company_id, filter, 0));
  if (moving.closed_count > 0) return fail(closed_periods_blocked());

  BulkEditOutcome outcome;
  outcome.affected_lines =
      TRY(update_lines(db, "UPDATE transaction_lines SET account_id = ? WHERE company_id = ?",
                       {move.new_account_id, std::string(company_id)}, company_id, filter, filter.account_id));
  outcome.affected_transactions = moving.tx_count;
  return outcome;
}

Result<BulkEditOutcome> change_vat_code(storage::DbTransaction& db, std::string_view company_id,
                                        const BulkFilter& filter, const BulkAction::ChangeVatCode& change) {
  const VatCodeAccounts from = TRY(vat_code_accounts(db, company_id, change.from_vat_code_id));
  const VatCodeAccounts to = TRY(vat_code_accounts(db, company_id, change.to_vat_code_id));
  std::vector<std::pair<std::string, std::string>> pairs;
  if (from.first && to.first) pairs.emplace_back(*from.first, *to.first);
  if (from.second && to.second) pairs.emplace_back(*from.second, *to.second);

  // Both pairs are checked before either moves, so that a refusal of the second leaves the first.
  for (const auto& [account, target] : pairs) {
    TRY(require_target_account(db, company_id, target));
    BulkFilter on_account = filter;
    on_account.account_id = account;
    TRY(require_no_closed_lines(db, company_id, on_account));
  }
  BulkEditOutcome outcome;
  for (const auto& [account, target] : pairs) {
    outcome.affected_lines += TRY(update_lines(db,
                                               "UPDATE transaction_lines SET account_id = ? WHERE company_id = ? "
                                               "AND account_id = ?",
                                               {target, std::string(company_id), account}, company_id, filter));
  }
  outcome.affected_transactions = TRY(count_bulk_transactions(db, company_id, filter));
  outcome.note =
      fmt::format("BTW-rekening-regels gewijzigd van {} \u2192 {}", change.from_vat_code_id, change.to_vat_code_id);
  return outcome;
}

// The attachment's bytes, checked before the database is touched.
Result<std::vector<std::uint8_t>> attachment_bytes(const BulkAction::AddAttachment& attach) {
  auto bytes = crypto::base64_decode_with_reason(attach.data_base64);
  if (!bytes) return fail(DomainError::validation("error.bulk_edit.bad_base64|reason=" + bytes.error()));
  if (bytes->empty()) return fail(DomainError::validation("error.bulk_edit.empty_attachment"));
  if (bytes->size() > kMaxAttachmentBytes) return fail(DomainError::validation("error.bulk_edit.attachment_too_large"));
  return std::move(*bytes);
}

Result<BulkEditOutcome> add_attachment(storage::DbTransaction& db, std::string_view company_id,
                                       const BulkFilter& filter, const BulkAction::AddAttachment& attach,
                                       const std::vector<std::uint8_t>& bytes,
                                       const std::optional<std::string>& user_id) {
  std::string sql =
      "SELECT DISTINCT t.id FROM transactions t JOIN transaction_lines tl ON tl.company_id = t.company_id AND "
      "tl.transaction_id = t.id WHERE t.company_id = ?";
  std::vector<std::string> values{std::string(company_id)};
  push_bulk_filter_clauses(sql, values, filter);
  if (filter.account_id) {
    sql += " AND tl.account_id = ?";
    values.push_back(*filter.account_id);
  }
  auto rows = TRY(db.fetch_all(sql, params_of(values)));
  BulkEditOutcome outcome;
  if (rows.empty()) {
    outcome.status = "no_match";
    return outcome;
  }
  const std::string uploaded_at = clock::to_sql_datetime(clock::now());
  const auto size = static_cast<std::int64_t>(bytes.size());
  for (const storage::Row& row : rows) {
    const std::int64_t transaction_id = TRY(row.int64("id"));
    const std::string id = "doc-" + TRY(crypto::new_uuid_v4());
    TRY(db.execute(
        "INSERT INTO documents (id, company_id, transaction_id, filename, mime_type, size_bytes, data, uploaded_at, "
        "uploaded_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        {id, company_id, transaction_id, attach.filename, attach.mime_type, size, storage::Blob{bytes}, uploaded_at,
         user_id}));
  }
  outcome.affected_transactions = static_cast<std::int64_t>(rows.size());
  outcome.affected_lines = outcome.affected_transactions;
  outcome.note = fmt::format("Bijlage '{}' gekoppeld aan {} boekingen", attach.filename, rows.size());
  return outcome;
}

std::optional<std::int32_t> parse_int32(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::int32_t value = 0;
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end || text->empty()) return std::nullopt;
  return value;
}

// The calendar months in which the company's margin goods were sold or bought, as far as the
// filter's dates and year admit them, ascending.
Result<std::vector<std::pair<std::int32_t, std::int32_t>>> margin_months(storage::DbTransaction& db,
                                                                         std::string_view company_id,
                                                                         const BulkFilter& filter) {
  const std::string year = filter.fiscal_year ? fmt::format("{:04}", *filter.fiscal_year) : std::string();
  std::string sql;
  std::vector<std::string> values;
  auto add_dates = [&](std::string_view column) {
    if (filter.date_from) {
      sql += fmt::format(" AND g.{} >= ?", column);
      values.push_back(*filter.date_from);
    }
    if (filter.date_to) {
      sql += fmt::format(" AND g.{} <= ?", column);
      values.push_back(*filter.date_to);
    }
    if (filter.fiscal_year) {
      sql += fmt::format(" AND strftime('%Y', g.{}) = ?", column);
      values.push_back(year);
    }
  };
  sql =
      "SELECT DISTINCT strftime('%Y', g.sale_date) AS y, strftime('%m', g.sale_date) AS m FROM margin_goods g WHERE "
      "g.company_id = ? AND g.sale_date IS NOT NULL";
  values.emplace_back(company_id);
  add_dates("sale_date");
  sql +=
      " UNION SELECT DISTINCT strftime('%Y', g.purchase_date), strftime('%m', g.purchase_date) FROM margin_goods g "
      "WHERE g.company_id = ?";
  values.emplace_back(company_id);
  add_dates("purchase_date");

  auto rows = TRY(db.fetch_all(sql, params_of(values)));
  std::vector<std::pair<std::int32_t, std::int32_t>> months;
  for (const storage::Row& row : rows) {
    if (row.size() < 2) continue;
    auto text_of = [&](std::size_t i) -> std::optional<std::string> {
      const auto* value = std::get_if<std::string>(&row.at(i));
      return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    auto y = parse_int32(text_of(0));
    auto m = parse_int32(text_of(1));
    if (y && m) months.emplace_back(*y, *m);
  }
  std::sort(months.begin(), months.end());
  months.erase(std::unique(months.begin(), months.end()), months.end());
  return months;
}

Result<Decimal> sum_prices(storage::DbTransaction& db, std::string_view sql, std::string_view company_id,
                           const std::string& first, const std::string& last) {
  auto rows = TRY(db.fetch_all(sql, {company_id, first, last}));
  Decimal total;
  for (const storage::Row& row : rows) {
    const Decimal price = amount_or_zero(row.lenient_text(row.names().front()).value_or(""));
    auto sum = total.checked_add(price);
    if (!sum) return fail(DomainError::internal("margin totals beyond the decimal range"));
    total = *sum;
  }
  return total;
}

Result<BulkEditOutcome> recompute_margin(storage::DbTransaction& db, std::string_view company_id,
                                         const BulkFilter& filter) {
  auto months = TRY(margin_months(db, company_id, filter));
  for (const auto& [year, month] : months) TRY(recompute_margin_period(db, company_id, year, month));
  BulkEditOutcome outcome;
  outcome.affected_lines = static_cast<std::int64_t>(months.size());
  outcome.note = fmt::format("{} margin-periode(s) herberekend", months.size());
  return outcome;
}

std::string_view audit_action(const BulkAction& action) {
  constexpr std::string_view kActions[] = {"bulk_move_account", "bulk_change_vat_code", "bulk_add_attachment",
                                           "bulk_recompute_margin"};
  return kActions[action.value.index()];
}

std::string audit_details(std::string_view action, std::string_view filter_json, const BulkEditOutcome& outcome,
                          const std::optional<std::string>& user_id) {
  json::Writer w;
  w.begin_object();
  w.string_member("action", action);
  w.key("filter");
  w.raw_value(filter_json);
  w.key("affected_transactions");
  w.integer(outcome.affected_transactions);
  w.key("affected_lines");
  w.integer(outcome.affected_lines);
  w.key("user");
  json::Codec<std::optional<std::string>>::write(w, user_id);
  w.end_object();
  return std::move(w).take();
}

}  // namespace

Result<void> recompute_margin_period(storage::DbTransaction& db, std::string_view company_id, std::int32_t year,
                                     std::int32_t month) {
  if (month < 1 || month > 12) return {};
  auto first = date_from_ymd(year, static_cast<std::uint32_t>(month), 1);
  if (!first) return {};
  auto next =
      month == 12 ? date_from_ymd(year + 1, 1, 1) : date_from_ymd(year, static_cast<std::uint32_t>(month) + 1, 1);
  if (!next) return {};
  const std::string first_day = format_date(*first);
  const std::string last_day = format_date(add_days(*next, -1));

  const Decimal purchases = TRY(sum_prices(
      db,
      "SELECT purchase_price FROM margin_goods WHERE company_id = ?1 AND purchase_date >= ?2 AND purchase_date <= ?3",
      company_id, first_day, last_day));
  const Decimal sales = TRY(sum_prices(db,
                                       "SELECT sale_price FROM margin_goods WHERE company_id = ?1 AND status = 'sold' "
                                       "AND sale_date >= ?2 AND sale_date <= ?3",
                                       company_id, first_day, last_day));
  auto margin = sales.checked_sub(purchases);
  if (!margin) return fail(DomainError::internal("margin totals beyond the decimal range"));
  Decimal vat;
  if (margin->is_positive()) {
    auto product = margin->checked_mul(Decimal(21));
    auto quotient = product ? product->checked_div(Decimal(121)) : std::nullopt;
    if (!quotient) return fail(DomainError::internal("margin VAT beyond the decimal range"));
    // Unrounded; an exact quotient is written without trailing zeros (121.00 x 21 / 121 = 21).
    vat = quotient->normalized();
  }
  TRY(db.execute(
      "INSERT INTO margin_period_totals (company_id, fiscal_year, period_number, total_purchases, total_sales, margin, "
      "vat_on_margin) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(company_id, fiscal_year, period_number) DO "
      "UPDATE "
      "SET total_purchases = excluded.total_purchases, total_sales = excluded.total_sales, margin = excluded.margin, "
      "vat_on_margin = excluded.vat_on_margin",
      {company_id, year, month, purchases, sales, *margin, vat}));
  return {};
}

Result<BulkEditOutcome> apply_bulk_action(storage::Pool& pool, std::string_view company_id,
                                          const std::optional<std::string>& user_id, const BulkFilter& filter,
                                          const BulkAction& action, std::string_view filter_json) {
  std::vector<std::uint8_t> attachment;
  if (const auto* attach = std::get_if<BulkAction::AddAttachment>(&action.value)) {
    attachment = TRY(attachment_bytes(*attach));
  }

  auto db = TRY(pool.begin_immediate());
  BulkEditOutcome outcome = TRY(std::visit(
      [&](const auto& change) -> Result<BulkEditOutcome> {
        using A = std::decay_t<decltype(change)>;
        if constexpr (std::is_same_v<A, BulkAction::MoveAccount>) {
          return move_account(db, company_id, filter, change);
        } else if constexpr (std::is_same_v<A, BulkAction::ChangeVatCode>) {
          return change_vat_code(db, company_id, filter, change);
        } else if constexpr (std::is_same_v<A, BulkAction::AddAttachment>) {
          return add_attachment(db, company_id, filter, change, attachment, user_id);
        } else {
          return recompute_margin(db, company_id, filter);
        }
      },
      action.value));

  const std::string_view audit_name = audit_action(action);
  insert_audit_log(db, company_id, audit_name, "transaction", std::to_string(outcome.affected_transactions),
                   audit_details(audit_name, filter_json, outcome, user_id));
  TRY(db.commit());
  return outcome;
}

namespace {

constexpr std::string_view kJoins =
    " FROM transactions t JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "LEFT JOIN fiscal_periods p ON p.company_id = t.company_id AND p.fiscal_year = t.fiscal_year "
    "AND p.period_number = t.period_number WHERE t.company_id = ?";

constexpr std::string_view kRowColumns =
    "SELECT t.id AS tx_id, t.date, t.journal_id, t.description, tl.account_id, tl.amount, tl.debit_credit, "
    "t.fiscal_year, t.period_number, COALESCE(p.status, 'Open') AS period_status";

constexpr std::string_view kCountColumns =
    "SELECT COUNT(DISTINCT t.id) AS tx_count, COUNT(*) AS line_count, SUM(CASE WHEN COALESCE(p.status, 'Open') = "
    "'Closed' THEN 1 ELSE 0 END) AS closed_count";

Result<BulkSampleRow> read_bulk_sample_row(const storage::Row& row) {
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
    values.push_back(std::to_string(*filter.fiscal_year));
  }
  if (filter.relation_id) {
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
  if (filter.account_id) {
    where += " AND tl.account_id = ?";
    values.push_back(*filter.account_id);
  }
  const storage::Params params = params_of(values);

  BulkSelection selection;
  if (limit > 0) {
    auto rows = TRY(db.fetch_all(
        fmt::format("{}{}{} ORDER BY t.date DESC, t.id DESC, tl.line_nr LIMIT {}", kRowColumns, kJoins, where, limit),
        params));
    selection.lines = TRY(storage::decode_rows(rows, read_bulk_sample_row));
  }
  auto counts = TRY(db.fetch_one(fmt::format("{}{}{}", kCountColumns, kJoins, where), params));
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
  if (!row) return fail(DomainError::validation(fmt::format("error.bulk_edit.vat_code_missing|code={}", code)));
  return VatCodeAccounts{row->lenient_text("to_pay_account_id"), row->lenient_text("to_claim_account_id")};
}

// The margin goods a recompute would look at: sold or bought within the filter's dates and year.
Result<std::int64_t> count_margin_goods(storage::Pool& pool, std::string_view company_id, const BulkFilter& filter) {
  std::string sql = "SELECT COUNT(*) FROM margin_goods WHERE company_id = ?";
  storage::Params params{company_id};
  if (filter.date_from) {
    sql += " AND (sale_date >= ? OR purchase_date >= ?)";
    params.insert(params.end(), {*filter.date_from, *filter.date_from});
  }
  if (filter.date_to) {
    sql += " AND (sale_date <= ? OR purchase_date <= ?)";
    params.insert(params.end(), {*filter.date_to, *filter.date_to});
  }
  if (filter.fiscal_year) {
    sql += " AND (strftime('%Y', sale_date) = ? OR strftime('%Y', purchase_date) = ?)";
    const std::string year = fmt::format("{:04}", *filter.fiscal_year);
    params.insert(params.end(), {year, year});
  }
  return pool.fetch_int(sql, params);
}

template Result<BulkSelection> select_bulk_lines(storage::Pool&, std::string_view, const BulkFilter&, std::int64_t);
template Result<BulkSelection> select_bulk_lines(storage::DbTransaction&, std::string_view, const BulkFilter&,
                                                 std::int64_t);
template Result<VatCodeAccounts> vat_code_accounts(storage::Pool&, std::string_view, std::string_view);
template Result<VatCodeAccounts> vat_code_accounts(storage::DbTransaction&, std::string_view, std::string_view);

namespace {

std::vector<std::string> preview_warnings(const BulkAction& action) {
  constexpr std::string_view kWarnings[] = {"warning.bulk_edit.move_account_balance_shift",
                                            "warning.bulk_edit.vat_no_rate_change",
                                            "warning.bulk_edit.attachment_per_transaction", ""};
  std::string_view warning = kWarnings[action.value.index()];
  if (warning.empty()) return {};
  return {std::string(warning)};
}

}  // namespace

Result<BulkPreview> preview_bulk_action(storage::Pool& pool, std::string_view company_id, const BulkFilter& filter,
                                        const BulkAction& action) {
  BulkPreview preview;
  preview.warnings = preview_warnings(action);
  if (std::holds_alternative<BulkAction::RecomputeMargin>(action.value)) {
    preview.transaction_count = TRY(count_margin_goods(pool, company_id, filter));
    return preview;
  }
  BulkFilter selected = filter;
  if (const auto* change = std::get_if<BulkAction::ChangeVatCode>(&action.value)) {
    auto accounts = TRY(vat_code_accounts(pool, company_id, change->from_vat_code_id));
    selected.account_id = accounts.first.value_or("");
  }
  auto selection = TRY(select_bulk_lines(pool, company_id, selected, kBulkSampleLines));
  preview.transaction_count = selection.tx_count;
  preview.line_count = selection.line_count;
  preview.closed_period_count = selection.closed_count;
  preview.sample = std::move(selection.lines);
  return preview;
}

}  // namespace mendavor::bookings
