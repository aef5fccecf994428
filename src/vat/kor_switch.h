// Switching the small-business scheme (KOR) on and off: the settings `kor_enabled`,
// `kor_start_date` and `kor_threshold` of one company (kor_status.h reads them).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::vat {

// What enabling stored: the texts exactly as received (validated, not rewritten).
struct KorEnabled {
  std::string start_date;
  std::string threshold;
};

// Switches the scheme on from `start_date` (today by the UTC clock when absent) with `threshold`
// ("20000.00" when absent). The date must read as "%Y-%m-%d" and name a real day in the years of
// the books, then the threshold must read as a decimal of at least zero; both are checked before
// anything is written. Then `kor_enabled` "true", `kor_start_date` and `kor_threshold` are written
// in one database transaction, so the scheme is never on with the old date or threshold.
// Failure: Validation "error.kor.invalid_date", "error.kor.invalid_threshold",
// "error.value.out_of_range" (start_date, threshold); Storage (nothing
// written). Thread-safe.
Result<KorEnabled> enable_kor_scheme(storage::Pool& pool, std::string_view company_id,
                                     std::optional<std::string> start_date, std::optional<std::string> threshold);

// Switches the scheme off (`kor_enabled` "false"); the start date and threshold stay.
// Failure: Storage. Thread-safe.
Result<void> disable_kor_scheme(storage::Pool& pool, std::string_view company_id);

}  // namespace mendavor::vat
