// vat_rate_consistency: compares the booking's VAT percentage with the relation's recent history.
#include "posting_checks/vat_rate_consistency.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "posting_checks/history_window.h"
#include "storage/pool.h"

namespace mendavor::posting_checks {
namespace {

constexpr int kWindowDays = 180;
constexpr std::int64_t kMinHistoryBookings = 3;
constexpr std::int64_t kMinDifference = 5;

constexpr std::string_view kVatPayableSql =
    "SELECT to_pay_account_id FROM vat_codes WHERE company_id = ?1 AND to_pay_account_id IS NOT NULL";
constexpr std::string_view kProfitLossSql =
    "SELECT id FROM ledger_accounts WHERE company_id = ?1 AND account_type = 'ProfitLoss'";
// The history's count and sums in one pass over the relation's lines dated in the window, read
// from the index alone, which carries each line's booking date (named: without statistics the
// planner would rather read every line of the company through another covering index). The count
// takes every line of the relation; the sums only lines on the company's ledger accounts (the left
// join keeps the others for the count), and a VAT-payable account is never revenue.
constexpr std::string_view kHistorySql =
    "SELECT COUNT(DISTINCT tl.transaction_id) AS history_txs, "
    "COALESCE(SUM(CASE WHEN tl.debit_credit = 'Credit' AND la.id IS NOT NULL AND tl.account_id IN "
    "(SELECT to_pay_account_id FROM vat_codes WHERE company_id = ?1 AND to_pay_account_id IS NOT NULL) "
    "THEN CAST(tl.amount AS REAL) END), 0) AS hist_vat, "
    "COALESCE(SUM(CASE WHEN tl.debit_credit = 'Credit' AND la.account_type = 'ProfitLoss' AND tl.account_id NOT IN "
    "(SELECT to_pay_account_id FROM vat_codes WHERE company_id = ?1 AND to_pay_account_id IS NOT NULL) "
    "THEN CAST(tl.amount AS REAL) END), 0) AS hist_revenue "
    "FROM transaction_lines tl INDEXED BY idx_tl_relation_dates "
    "LEFT JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = tl.account_id "
    "WHERE tl.company_id = ?1 AND tl.relation_id = ?2 AND tl.booking_date BETWEEN ?3 AND ?4";

// The first column of every row as text; a failing query gives an empty set.
std::unordered_set<std::string> read_ids(storage::Pool& pool, std::string_view sql, std::string_view company_id) {
  std::unordered_set<std::string> ids;
  auto rows = pool.fetch_all(sql, {company_id});
  if (!rows) return ids;
  for (const auto& row : *rows) {
    if (row.size() > 0) {
      if (const auto* text = std::get_if<std::string>(&row.at(0))) ids.insert(*text);
    }
  }
  return ids;
}

}  // namespace

std::int64_t booking_vat_percentage(const Decimal& vat, const Decimal& revenue) {
  // Multiplying first keeps the one rounding of the quotient as far from the whole number as
  // possible; exact arithmetic would give the same value either way.
  auto hundredfold = vat.checked_mul(Decimal(100));
  if (!hundredfold) return 0;
  auto quotient = hundredfold->checked_div(revenue);
  if (!quotient) return 0;
  __int128 whole = quotient->round_dp(0).mantissa();
  if (whole < std::numeric_limits<std::int64_t>::min() || whole > std::numeric_limits<std::int64_t>::max()) return 0;
  return static_cast<std::int64_t>(whole);
}

std::int64_t history_vat_percentage(double hist_vat, double hist_revenue) {
  double percentage = std::round(hist_vat / hist_revenue * 100.0);
  if (std::isnan(percentage)) return 0;
  // 2^63 is exact in a double; anything at or above it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (percentage >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (percentage < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(percentage);
}

std::vector<Warning> VatRateConsistencyCheck::run(const CheckContext& context) const {
  std::vector<Warning> warnings;
  const Transaction& booking = context.transaction;

  const std::optional<std::string>* relation = nullptr;
  for (const auto& line : booking.lines) {
    if (line.relation_id) {
      relation = &line.relation_id;
      break;
    }
  }
  if (relation == nullptr || (*relation)->empty()) return warnings;
  const std::string& relation_id = **relation;

  auto vat_accounts = read_ids(context.pool, kVatPayableSql, context.company_id);
  auto profit_loss_accounts = read_ids(context.pool, kProfitLossSql, context.company_id);

  Decimal vat_sum;
  Decimal revenue_sum;
  for (const auto& line : booking.lines) {
    if (line.debit_credit != DebitCredit::Credit) continue;
    Decimal* sum = vat_accounts.contains(line.account_id)           ? &vat_sum
                   : profit_loss_accounts.contains(line.account_id) ? &revenue_sum
                                                                    : nullptr;
    if (sum == nullptr) continue;
    auto added = sum->checked_add(line.amount);
    if (!added) return warnings;  // beyond the exact-decimal range: no sensible rate
    *sum = *added;
  }
  if (revenue_sum.is_zero()) return warnings;
  std::int64_t current_pct = booking_vat_percentage(vat_sum, revenue_sum);

  // The history ends the day before, so bookings of the same date are never part of it.
  auto from = shifted_day(booking.date, -kWindowDays);
  auto to = shifted_day(booking.date, -1);
  if (!from || !to) return warnings;
  complete_booking_dates(context.pool, context.company_id, relation_id);

  auto history = context.pool.fetch_optional(kHistorySql, {context.company_id, relation_id, *from, *to});
  if (!history || !*history) return warnings;  // a failing query counts as no history
  std::int64_t history_txs = (*history)->lenient_int64("history_txs").value_or(0);
  if (history_txs < kMinHistoryBookings) return warnings;
  double hist_vat = (*history)->lenient_double("hist_vat").value_or(0.0);
  double hist_revenue = (*history)->lenient_double("hist_revenue").value_or(0.0);
  if (!(hist_revenue > 0.0)) return warnings;
  std::int64_t history_pct = history_vat_percentage(hist_vat, hist_revenue);

  __int128 difference = static_cast<__int128>(current_pct) - history_pct;
  if (difference < 0) difference = -difference;
  if (difference < kMinDifference) return warnings;

  warnings.push_back(Warning{std::string(name()),
                             Severity::Warning,
                             "check.vat_rate_consistency.diff",
                             {{"relation_id", relation_id},
                              {"current_pct", current_pct},
                              {"history_pct", history_pct},
                              {"history_txs", history_txs}}});
  return warnings;
}

}  // namespace mendavor::posting_checks
