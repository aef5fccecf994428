// outlier_amount: compares each line amount with the median of its account, relation and side.
#include "posting_checks/outlier_amount.h"

#include <algorithm>

#include "posting_checks/history_window.h"
#include "storage/pool.h"

namespace mendavor::posting_checks {
namespace {

constexpr int kWindowDays = 365;
constexpr std::size_t kMinSamples = 5;

// The amounts of the relation's lines on the account and side dated in the window, by booking
// date: one range of the index, which carries each line's booking date (named: without statistics
// the planner would rather read every line of the company through another covering index, or all
// lines of the account). Amounts that are not stored as text (a blob) are no readable amounts.
constexpr std::string_view kAmountHistorySql =
    "SELECT visit_rows(iif(typeof(tl.amount) = 'text', tl.amount, NULL)) "
    "FROM transaction_lines tl INDEXED BY idx_tl_relation_dates "
    "WHERE tl.company_id = ?1 AND tl.booking_date BETWEEN ?2 AND ?3 AND tl.account_id = ?4 AND tl.relation_id = ?5 "
    "AND tl.debit_credit = ?6";

// Only lines with a relation and an amount are compared with a history.
bool is_examined(const TransactionLine& line) {
  return line.relation_id && !line.relation_id->empty() && !line.amount.is_zero();
}

// The usable amounts of an examined line's history (readable and not zero); nothing when the
// read failed or fewer than the minimum lines are dated in the window.
std::optional<std::vector<Decimal>> usable_amounts(const CheckContext& context, const TransactionLine& line,
                                                   const std::string& from, const std::string& to) {
  complete_booking_dates(context.pool, context.company_id, *line.relation_id);
  std::vector<Decimal> amounts;
  std::size_t rows = 0;
  auto read = context.pool.visit_rows(
      kAmountHistorySql,
      {context.company_id, from, to, line.account_id, *line.relation_id, to_string(line.debit_credit)},
      [&](const storage::RowView& row) {
        ++rows;
        if (auto text = row.text(0)) {
          if (auto amount = Decimal::parse(*text); amount && !amount->is_zero()) amounts.push_back(*amount);
        }
        return true;
      });
  if (!read || rows < kMinSamples) return std::nullopt;  // a failing query counts as no history
  return amounts;
}

// The finding for a line amount against the median of its history, if it is ten times off.
std::optional<Warning> compare_with_median(const TransactionLine& line, const Decimal& median, std::size_t samples) {
  // Ten medians beyond the exact-decimal range lie beyond every amount that fits, on the side
  // of the median's sign. Ten amounts beyond it (a line amount near the range's end, which is
  // never negative on a valid booking) exceed every median, so that line is not too low.
  auto ten_medians = median.checked_mul(Decimal(10));
  auto ten_amounts = line.amount.checked_mul(Decimal(10));
  bool too_high = ten_medians ? line.amount >= *ten_medians : median.is_negative();
  std::string_view key;
  Decimal suggested;
  if (too_high) {
    key = "check.outlier_amount.too_high";
    suggested = *line.amount.checked_div(Decimal(10));
  } else if (ten_amounts && *ten_amounts <= median) {
    key = "check.outlier_amount.too_low";
    suggested = *ten_amounts;
  } else {
    return std::nullopt;
  }
  return Warning{"outlier_amount",
                 Severity::Warning,
                 std::string(key),
                 {{"account_id", line.account_id},
                  {"relation_id", *line.relation_id},
                  {"amount", line.amount.to_string()},
                  {"median", median.to_string()},
                  {"samples", static_cast<std::int64_t>(samples)},
                  {"suggested_amount", suggested.round_dp(2).to_string()}}};
}

}  // namespace

Decimal upper_median(std::span<Decimal> amounts) {
  auto middle = amounts.begin() + static_cast<std::ptrdiff_t>(amounts.size() / 2);
  std::nth_element(amounts.begin(), middle, amounts.end(),
                   [](const Decimal& a, const Decimal& b) { return a < b || (a == b && a.scale() < b.scale()); });
  return *middle;
}

std::vector<Warning> OutlierAmountCheck::run(const CheckContext& context) const {
  std::vector<Warning> warnings;
  const Transaction& booking = context.transaction;
  // One window for every line, from the booking date (not a line's effective date).
  auto from = shifted_day(booking.date, -kWindowDays);
  auto to = shifted_day(booking.date, -1);
  if (!from || !to) return warnings;

  for (const auto& line : booking.lines) {
    if (!is_examined(line)) continue;
    auto amounts = usable_amounts(context, line, *from, *to);
    if (!amounts || amounts->size() < kMinSamples) continue;
    auto finding = compare_with_median(line, upper_median(*amounts), amounts->size());
    if (finding) warnings.push_back(std::move(*finding));
  }
  return warnings;
}

}  // namespace mendavor::posting_checks
