// Booking the revaluation of open foreign-currency items (revaluation.h) at the end of a period:
// one memorial booking with two lines per item, the change on the item's account and its
// counterpart on the exchange-gain or exchange-loss account, chosen by economic effect (a grown
// receivable or a shrunk payable is a gain). Each item's delta is kept with the booking
// (`fx_revaluations`), so a later run books only a further change.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::bookings {

struct RevaluationPosting {
  std::optional<std::int64_t> transaction_id;  // absent: nothing to book, nothing written
  std::int64_t count = 0;                      // items, not lines
  Decimal total_gain;
  Decimal total_loss;
};

// Computes the items and books them in one database transaction that holds the write lock:
// journal `fx_journal_id` ("MEMO"), counter accounts `fx_gain_account` ("80090") and
// `fx_loss_account` ("40090"), labelled `year`/`period`, in the base currency, dated `rate_date`
// when the company's period holds it and else on the period's last day.
// Failure, nothing written: the errors of compute_revaluation_items; PeriodClosed when the period
// is closed; NotFound("Company", id); Storage.
// REQUIRES: 1 <= period <= 12.
Result<RevaluationPosting> apply_revaluation(storage::Pool& pool, std::string_view company_id, std::int32_t year,
                                             std::uint8_t period, const Date& rate_date);

}  // namespace mendavor::bookings
