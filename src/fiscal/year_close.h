// Closing a fiscal year into the next: the result booking into equity, every period of the year
// closed, the next year's periods, and the next year's opening booking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::fiscal {

struct YearCloseRequest {
  std::string company_id;
  std::int32_t year = 0;
  std::optional<std::string> result_account_id;   // absent: the setting `result_account` ("99998")
  std::optional<std::string> capital_account_id;  // absent: the setting `capital_account` ("99997")
  bool skip_opening_balance = false;
};

struct YearCloseOutcome {
  bool reused_memo = false;                       // an earlier result booking of the year was found and kept
  bool reused_opening = false;                    // an opening booking of the next year exists already
  Decimal net_result;                             // credit minus debit of the year's posted profit-and-loss lines
  std::optional<std::int64_t> result_booking_id;  // none when the year had no result to book
  bool opening_balance_generated = false;

  bool already_closed() const { return reused_memo || reused_opening; }
};

// Closes `request.year` of the company. All of it runs under one write lock (BEGIN IMMEDIATE)
// and commits once: two closes at once run one after the other (the second finds the first's
// bookings), and a failure leaves nothing written. The year's own twelve periods are created
// first where missing, so that a year without period rows ends closed too. After the commit the
// close writes its audit entry ("year_close", or "year_close_rerun" when it found earlier bookings).
//
// A rerun finds the earlier result booking (memo journal, the year, a description starting with
// "Year-end closing {year}") and the earlier opening booking (opening journal, the next year,
// "Opening balance {year + 1}") and books neither again; periods are closed and ensured anew.
//
// The opening booking takes the balances of the year's posted lines on balance accounts, plus the
// year's profit-and-loss balance (after the result booking) on the result account, so that it
// balances whatever kind of account the result account is.
//
// The result booking is dated on the fiscal year's last day, in the period that holds it; the
// opening booking on the next fiscal year's first day, in period 0 (ledger/fiscal_calendar.h: a
// year from April closes on 31 March of the calendar year after it).
//
// Failure: Validation "error.invalid_date|year={y}&month=12&day=31" for a year without a 31
// December, the same for 1 January of the next year, and "Fiscal year {y} is out of range"
// beyond -32000..32000, all before anything is written; NotBalanced when the opening booking
// does not balance (lines on accounts missing from the chart); NotFound("Company"); Storage.
// Thread-safe.
Result<YearCloseOutcome> close_year(storage::Pool& pool, const YearCloseRequest& request);

}  // namespace mendavor::fiscal
