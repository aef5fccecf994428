// vat_rate_consistency: the VAT rate of a booking against the rate its relation carried over the
// preceding 180 days.
#pragma once

#include <cstdint>
#include <optional>

#include "posting_checks/posting_check.h"

namespace mendavor::posting_checks {

// The rate is VAT booked on VAT-payable accounts (vat_codes.to_pay_account_id) as a whole
// percentage of revenue booked on profit-and-loss accounts, credit lines only. The booking's rate
// is computed in exact decimals, ties to even; the history's (the relation's lines dated from 180
// days to 1 day before the booking, at least 3 bookings) in floating point, ties away from zero.
// A difference of 5 points or more gives one finding: "check.vat_rate_consistency.diff",
// severity warning, params relation_id, current_pct, history_pct, history_txs. The relation is
// that of the first line naming one; none (or an empty one) means no finding and no query.
class VatRateConsistencyCheck final : public PostingCheck {
 public:
  std::string_view name() const override { return "vat_rate_consistency"; }
  std::vector<Warning> run(const CheckContext& context) const override;
};

// vat / revenue * 100 rounded to a whole number, ties to even, in exact decimals. 0 when the
// result lies outside the 64-bit range or beyond the exact-decimal range. REQUIRES: revenue != 0.
std::int64_t booking_vat_percentage(const Decimal& vat, const Decimal& revenue);

// hist_vat / hist_revenue * 100 in floating point, rounded half away from zero and clamped to the
// 64-bit range; 0 when the result is not a number.
std::int64_t history_vat_percentage(double hist_vat, double hist_revenue);

}  // namespace mendavor::posting_checks
