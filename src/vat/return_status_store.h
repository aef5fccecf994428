// The register of filed VAT returns (table `vat_return_status`): one row per return period a
// company has marked as filed; a period without a row is not filed. The mark is the user's
// statement; nothing is sent anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::vat {

// True for the return period lengths: exactly "month", "quarter" or "year".
bool is_return_period_type(std::string_view period_type);

// The year and number of a return period of a known type: a year of the books, and 1 to 12 for a
// month, 1 to 4 for a quarter, 1 for the year. Failure: Validation "error.value.out_of_range"
// (fiscal_year, period_number).
Result<void> check_return_period(std::int64_t fiscal_year, std::string_view period_type, std::int64_t period_number);

struct FiledReturn {
  std::string period_type;
  std::int64_t period_number = 0;
  std::string filed_at;  // UTC "%Y-%m-%d %H:%M:%S" of the mark (the form of SQLite's datetime('now'))
  std::optional<std::string> filed_by;
  std::optional<std::string> reference;
};

// The company's filed periods of `fiscal_year`: months, then quarters, then the year, each by
// number. Failure: Storage. Thread-safe.
Result<std::vector<FiledReturn>> list_filed_returns(storage::Pool& pool, std::string_view company_id,
                                                    std::int32_t fiscal_year);

struct ReturnPeriod {
  std::string_view company_id;
  std::int32_t fiscal_year = 0;
  std::string_view period_type;
  std::int64_t period_number = 0;
};

// Marks the period filed now, replacing an earlier mark of it whole (new id, time, filer and
// reference). The caller checks the period first (check_return_period).
// Failure: Storage (also for a company that does not exist). Thread-safe.
Result<void> mark_return_filed(storage::Pool& pool, const ReturnPeriod& period,
                               std::optional<std::string_view> filed_by, std::optional<std::string_view> reference);

// Withdraws the period's mark; whether it had one. Failure: Storage. Thread-safe.
Result<bool> unmark_return_filed(storage::Pool& pool, const ReturnPeriod& period);

}  // namespace mendavor::vat
