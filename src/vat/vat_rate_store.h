// The dated rates of VAT codes (table `vat_rate_periods`) and the rate in force on a day. A code's
// periods may overlap or leave gaps; of the periods that cover a day the latest start wins, and a
// day no period covers falls back to the code's own rate (the caller reads the code).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::vat {

// One stored dated rate, its texts as stored.
struct StoredRatePeriod {
  std::int64_t id = 0;
  std::string company_id;
  std::string vat_code_id;
  std::string rate;
  std::string valid_from;
  std::optional<std::string> valid_to;  // none: open-ended
  std::optional<std::string> description;
};

struct NewRatePeriod {
  std::string company_id;
  std::string vat_code_id;
  Decimal rate;  // percent, stored with its own scale
  Date valid_from{};
  std::optional<Date> valid_to;
  std::optional<std::string> description;
};

// The company's dated rates, of one code when `vat_code_id` is given (compared exactly, so the
// empty text matches none), by code and then newest start first.
// Failure: Storage. Thread-safe.
Result<std::vector<StoredRatePeriod>> list_rate_periods(storage::Pool& pool, std::string_view company_id,
                                                        std::optional<std::string_view> vat_code_id);

// A dated rate a client may store: a percentage 0..100, dates in the years of the books and an
// end, when it has one, on or after its start. Failure: Validation "error.value.out_of_range"
// (rate, valid_from, valid_to), "error.value.before" (valid_to before valid_from).
Result<void> check_rate_period(const NewRatePeriod& period);

// Stores a dated rate checked as check_rate_period says (nothing is written when it fails);
// overlaps with the code's other periods are allowed.
// Failure: check_rate_period's; Storage, also when the company has no such VAT code (the table's
// reference). Thread-safe.
Result<void> insert_rate_period(storage::Pool& pool, const NewRatePeriod& period);

// Deletes the company's dated rate `id`. Failure: NotFound("VatRatePeriod", id) when the company
// has none; Storage. Thread-safe.
Result<void> delete_rate_period(storage::Pool& pool, std::string_view company_id, std::int64_t id);

// The dated rate of the code in force on `date`: its start at or before `date` and its end, when
// it has one, at or after it, compared as texts ("%Y-%m-%d" texts compare in date order; other
// texts as they are); the latest start wins. None when no period covers the day.
// Failure: Storage. Thread-safe.
Result<std::optional<StoredRatePeriod>> find_rate_in_force(storage::Pool& pool, std::string_view company_id,
                                                           std::string_view vat_code_id, std::string_view date);

}  // namespace mendavor::vat
