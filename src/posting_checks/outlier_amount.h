// outlier_amount: a line amount a factor of ten or more away from what the same relation usually
// books on the same account and side (a misplaced decimal point, a missing digit).
#pragma once

#include <optional>
#include <span>

#include "posting_checks/posting_check.h"

namespace mendavor::posting_checks {

// For each line with a non-empty relation and a non-zero amount, the history is the amounts of
// the company's lines on the same account, relation and side dated from 365 days to 1 day before
// the booking date; unreadable and zero amounts are left out, and fewer than 5 give no finding.
// With the median m (position n / 2 of the sorted amounts: the upper middle for an even count):
//  - amount >= 10 * m: "check.outlier_amount.too_high", suggested amount / 10;
//  - 10 * amount <= m: "check.outlier_amount.too_low", suggested amount * 10;
// severity warning, params account_id, relation_id, amount, median, samples, suggested_amount
// (decimal texts keep their own scale; the suggestion is rounded half-even to at most 2
// decimals). At most one finding per line, in line order; one query per examined line.
class OutlierAmountCheck final : public PostingCheck {
 public:
  std::string_view name() const override { return "outlier_amount"; }
  std::vector<Warning> run(const CheckContext& context) const override;
};

// The element at position size / 2 of `amounts` once sorted ascending, equal values with fewer
// fraction digits first, so that the median's text does not depend on the order read (reorders
// in place). REQUIRES: !amounts.empty().
Decimal upper_median(std::span<Decimal> amounts);

}  // namespace mendavor::posting_checks
