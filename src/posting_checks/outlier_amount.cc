// outlier_amount: compares each line amount with the median of its account, relation and side.
#include "posting_checks/outlier_amount.h"

#include <algorithm>

#include "posting_checks/history_window.h"
#include "storage/pool.h"

namespace mendavor::posting_checks {
namespace {

constexpr int kWindowDays = 365;
constexpr std::size_t kMinSamples = 5;

// The relation's lines of the account and side lead (few, against a year of the whole books),
// read from the index alone, and reach their booking's date by its key, also from an index alone;
// unsorted, since only their median counts. The indexes are named: without statistics the planner
// would rather read every line of the company through another covering index, or all lines of
// the account.
constexpr std::string_view kHistorySql =
    "SELECT tl.amount FROM transaction_lines tl INDEXED BY idx_tl_relation_history "
    "CROSS JOIN transactions t INDEXED BY idx_transactions_key_date "
    "ON t.company_id = tl.company_id AND t.id = tl.transaction_id "
    "WHERE tl.company_id = ?1 AND t.date BETWEEN ?2 AND ?3 "
    "AND tl.account_id = ?4 AND tl.relation_id = ?5 AND tl.debit_credit = ?6";

// The usable history amounts of one line: readable and not zero.
std::vector<Decimal> usable_amounts(const std::vector<storage::Row>& rows) {
  std::vector<Decimal> amounts;
  amounts.reserve(rows.size());
  for (const auto& row : rows) {
    auto text = row.lenient_text("amount");
    if (!text) continue;
    auto amount = Decimal::parse(*text);
    if (!amount || amount->is_zero()) continue;
    amounts.push_back(*amount);
  }
  return amounts;
}

}  // namespace

Decimal upper_median(std::span<Decimal> amounts) {
  std::sort(amounts.begin(), amounts.end());
  return amounts[amounts.size() / 2];
}

std::vector<Warning> OutlierAmountCheck::run(const CheckContext& context) const {
  std::vector<Warning> warnings;
  const Transaction& booking = context.transaction;
  // One window for every line, from the booking date (not a line's effective date).
  auto from = shifted_day(booking.date, -kWindowDays);
  auto to = shifted_day(booking.date, -1);
  if (!from || !to) return warnings;

  for (const auto& line : booking.lines) {
    if (!line.relation_id || line.relation_id->empty() || line.amount.is_zero()) continue;
    auto rows = context.pool.fetch_all(kHistorySql, {context.company_id, *from, *to, line.account_id, *line.relation_id,
                                                     to_string(line.debit_credit)});
    if (!rows || rows->size() < kMinSamples) continue;  // a failing query counts as no history
    std::vector<Decimal> amounts = usable_amounts(*rows);
    if (amounts.size() < kMinSamples) continue;
    Decimal median = upper_median(amounts);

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
      continue;
    }
    warnings.push_back(Warning{std::string(name()),
                               Severity::Warning,
                               std::string(key),
                               {{"account_id", line.account_id},
                                {"relation_id", *line.relation_id},
                                {"amount", line.amount.to_string()},
                                {"median", median.to_string()},
                                {"samples", static_cast<std::int64_t>(amounts.size())},
                                {"suggested_amount", suggested.round_dp(2).to_string()}}});
  }
  return warnings;
}

}  // namespace mendavor::posting_checks
