// The statements of the year close and the year-end status: a year's posted lines by kind of
// account, the markers of an earlier close, the periods of a year, and the opening journal.
//
// Every statement binds its values and names the company. They run on the transaction the caller
// holds, so a close reads and writes under one write lock and the status reads one snapshot.
// Failures are Storage with the database's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/amounts.h"
#include "core/records.h"
#include "core/result.h"

namespace mendavor::storage {
class DbTransaction;
}

namespace mendavor::fiscal {

// The lines of the posted bookings of `fiscal_year` (any period) on accounts of `type`, each with
// its base-currency amount where it has one, else its amount. Lines on accounts missing from the
// chart are left out. Read through the year's bookings and then their lines by the booking key.
Result<std::vector<AccountSideAmount>> load_year_lines(storage::DbTransaction& db, std::string_view company_id,
                                                       std::int32_t fiscal_year, AccountType type);

// The id of a booking of `fiscal_year` in `journal_id` whose description is LIKE `pattern`
// (posted or not; the first the database finds), or none.
Result<std::optional<std::int64_t>> find_marked_booking(storage::DbTransaction& db, std::string_view company_id,
                                                        std::int32_t fiscal_year, std::string_view journal_id,
                                                        std::string_view pattern);

// Sets every period of `fiscal_year` Closed.
Result<void> close_year_periods(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year);

// Creates the journal `journal_id` ("Opening balance", type Opening) unless the company has it.
Result<void> ensure_opening_journal(storage::DbTransaction& db, std::string_view company_id,
                                    std::string_view journal_id);

// The fiscal years of the company's bookings (posted or not), ascending.
Result<std::vector<std::int32_t>> fiscal_years_with_bookings(storage::DbTransaction& db, std::string_view company_id);

struct PeriodCounts {
  std::int64_t open = 0;
  std::int64_t closed = 0;
};
// How many periods of `fiscal_year` are Open and Closed (0 and 0 for a year without periods).
Result<PeriodCounts> count_periods(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year);

}  // namespace mendavor::fiscal
