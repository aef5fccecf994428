// The year-end status, read in one snapshot so that the years, periods and results agree.
#include "fiscal/year_end_status.h"

#include "fiscal/year_end_store.h"
#include "fiscal/year_result.h"
#include "storage/pool.h"

namespace mendavor::fiscal {

Result<std::vector<YearStatus>> year_end_status(storage::Pool& pool, std::string_view company_id) {
  auto db = TRY(pool.begin());
  std::vector<YearStatus> years;
  for (std::int32_t year : TRY(fiscal_years_with_bookings(db, company_id))) {
    const PeriodCounts periods = TRY(count_periods(db, company_id, year));
    auto lines = TRY(load_year_lines(db, company_id, year, AccountType::ProfitLoss));
    years.push_back({year, periods.open, periods.closed, TRY(year_result(lines))});
  }
  TRY(db.commit());
  return years;
}

}  // namespace mendavor::fiscal
