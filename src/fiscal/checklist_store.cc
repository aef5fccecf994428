// The statements of the year-end checklist.
#include "fiscal/checklist_store.h"

#include <fmt/format.h>

#include "core/amounts.h"
#include "core/log.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::fiscal {
namespace {

constexpr std::string_view kLogTarget = "mendavor::fiscal";

// The figures' statements in the order they run; ?1 the company, ?2 the year, ?3 the pattern of
// date texts in the year ("2024-%"), ?4 the year as text, ?5 a period type.
constexpr std::string_view kUnbookedBankLines =
    "SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = ?1 AND status = 'unbooked' "
    "AND statement_date LIKE ?3";
constexpr std::string_view kPendingMessages =
    "SELECT COUNT(*) FROM mailbox_messages WHERE company_id = ?1 AND status = 'pending' AND received_at LIKE ?3";
// A depreciable asset in use during the year whose expense account has no posted line in the
// year. One such line clears every asset sharing that account.
constexpr std::string_view kAssetsMissingDepreciation =
    "SELECT COUNT(*) FROM fixed_assets fa WHERE fa.company_id = ?1 AND fa.depreciation_method <> 'none' "
    "AND fa.expense_account_id IS NOT NULL "
    "AND (fa.disposed_date IS NULL OR substr(fa.disposed_date, 1, 4) >= ?4) "
    "AND substr(fa.purchase_date, 1, 4) <= ?4 "
    "AND NOT EXISTS (SELECT 1 FROM transaction_lines tl "
    "JOIN transactions t ON t.company_id = tl.company_id AND t.id = tl.transaction_id "
    "WHERE tl.company_id = fa.company_id AND tl.account_id = fa.expense_account_id "
    "AND t.fiscal_year = ?2 AND t.is_posted = 1)";
constexpr std::string_view kDepreciableAssets =
    "SELECT COUNT(*) FROM fixed_assets WHERE company_id = ?1 AND depreciation_method <> 'none'";
constexpr std::string_view kFiledReturns =
    "SELECT COUNT(*) FROM vat_return_status WHERE company_id = ?1 AND fiscal_year = ?2 AND period_type = ?5";
constexpr std::string_view kClosedPeriods =
    "SELECT COUNT(*) FROM fiscal_periods WHERE company_id = ?1 AND fiscal_year = ?2 AND status = 'Closed'";
constexpr std::string_view kAllPeriods =
    "SELECT COUNT(*) FROM fiscal_periods WHERE company_id = ?1 AND fiscal_year = ?2";

std::optional<std::int64_t> count(storage::DbTransaction& db, std::string_view sql, const storage::Params& params) {
  auto counted = db.fetch_int(sql, params);
  if (counted) return *counted;
  log::at(log::Level::warn, kLogTarget, "checklist figure failed: {}: {}", counted.error().message(), sql);
  return std::nullopt;
}

std::optional<Decimal> drawings_balance(storage::DbTransaction& db, std::string_view company_id,
                                        std::int32_t fiscal_year, std::string_view account) {
  auto rows = db.fetch_all(
      "SELECT tl.debit_credit, COALESCE(tl.base_amount, tl.amount) AS amount FROM transaction_lines tl "
      "JOIN transactions t ON t.company_id = tl.company_id AND t.id = tl.transaction_id "
      "WHERE tl.company_id = ?1 AND tl.account_id = ?2 AND t.fiscal_year = ?3 AND t.is_posted = 1",
      {company_id, account, fiscal_year});
  if (!rows) {
    log::at(log::Level::warn, kLogTarget, "checklist drawings balance failed: {}", rows.error().message());
    return std::nullopt;
  }
  const DebitCreditTotals totals = sum_debit_credit_amounts(storage::decode_rows(*rows, storage::read_side_amount_row));
  auto balance = totals.debit.checked_sub(totals.credit);
  if (!balance) log::at(log::Level::warn, kLogTarget, "checklist drawings balance overflows the decimal range");
  return balance;
}

Result<StepDecision> decision_of(const storage::Row& row) {
  return StepDecision{TRY(row.optional_text("completed_at")), TRY(row.optional_text("completed_by")),
                      TRY(row.boolean("marked_na")), TRY(row.optional_text("notes"))};
}

}  // namespace

Result<std::map<std::string, StoredStep, std::less<>>> load_step_decisions(storage::DbTransaction& db,
                                                                           std::string_view company_id,
                                                                           std::int32_t fiscal_year) {
  auto rows = TRY(db.fetch_all(
      "SELECT c.step_key, c.completed_at, c.completed_by, c.marked_na, c.notes, u.display_name, u.username "
      "FROM year_end_checklist c LEFT JOIN users u ON u.id = c.completed_by "
      "WHERE c.company_id = ?1 AND c.fiscal_year = ?2",
      {company_id, fiscal_year}));
  std::map<std::string, StoredStep, std::less<>> steps;
  for (const auto& row : rows) {
    StepDecision decision = TRY(decision_of(row));
    auto name = completer_name(decision.completed_by, row.lenient_text("display_name"), row.lenient_text("username"));
    steps.insert_or_assign(TRY(row.text("step_key")), StoredStep{std::move(decision), std::move(name)});
  }
  return steps;
}

ChecklistFigures load_checklist_figures(storage::DbTransaction& db, std::string_view company_id,
                                        std::int32_t fiscal_year, std::string_view drawings_account) {
  const storage::Params in_year{company_id, fiscal_year, fmt::format("{}-%", fiscal_year),
                                fmt::format("{}", fiscal_year)};
  auto filed = [&](std::string_view type) {
    return count(db, kFiledReturns, {company_id, fiscal_year, nullptr, nullptr, type});
  };
  ChecklistFigures f;
  f.unbooked_bank_lines = count(db, kUnbookedBankLines, in_year);
  f.pending_messages = count(db, kPendingMessages, in_year);
  f.assets_missing_depreciation = count(db, kAssetsMissingDepreciation, in_year);
  f.depreciable_assets = count(db, kDepreciableAssets, {company_id});
  f.quarters_filed = filed("quarter");
  f.months_filed = filed("month");
  f.closed_periods = count(db, kClosedPeriods, {company_id, fiscal_year});
  f.all_periods = count(db, kAllPeriods, {company_id, fiscal_year});
  f.drawings_balance = drawings_balance(db, company_id, fiscal_year, drawings_account);
  return f;
}

Result<std::optional<StepDecision>> load_step_decision(storage::DbTransaction& db, std::string_view company_id,
                                                       std::int32_t fiscal_year, std::string_view step_key) {
  auto row =
      TRY(db.fetch_optional("SELECT completed_at, completed_by, marked_na, notes FROM year_end_checklist "
                            "WHERE company_id = ?1 AND fiscal_year = ?2 AND step_key = ?3",
                            {company_id, fiscal_year, step_key}));
  if (!row) return std::optional<StepDecision>{};
  return TRY(decision_of(*row));
}

Result<void> store_step_decision(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year,
                                 std::string_view step_key, const StepDecision& decision) {
  TRY(
      db.execute("INSERT INTO year_end_checklist (company_id, fiscal_year, step_key, completed_at, completed_by, "
                 "marked_na, notes) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
                 "ON CONFLICT (company_id, fiscal_year, step_key) DO UPDATE SET completed_at = excluded.completed_at, "
                 "completed_by = excluded.completed_by, marked_na = excluded.marked_na, notes = excluded.notes",
                 {company_id, fiscal_year, step_key, decision.completed_at, decision.completed_by, decision.marked_na,
                  decision.notes}));
  return {};
}

std::optional<std::string> user_display_name(storage::DbTransaction& db, const std::optional<std::string>& user_id) {
  if (!user_id) return std::nullopt;
  auto row = db.fetch_optional("SELECT display_name, username FROM users WHERE id = ?1", {*user_id});
  if (!row || !*row) return user_id;
  return completer_name(user_id, (*row)->lenient_text("display_name"), (*row)->lenient_text("username"));
}

}  // namespace mendavor::fiscal
