// The statements of the small-business scheme (KOR): the year's turnover lines, and the writer of
// the scheme's settings rows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/amounts.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::vat {

// The side and amount (the base-currency amount where the line has one) of every line of the
// company's posted bookings of `fiscal_year` on a chart account whose id starts with "8"; lines
// on accounts missing from the chart do not count. Read through the year's bookings by their
// (company, year) index, their lines by the booking key and each account by its key.
// Failure: Storage with the database's text. Thread-safe.
Result<std::vector<SideAmount>> load_kor_turnover_lines(storage::Pool& pool, std::string_view company_id,
                                                        std::int32_t fiscal_year);

struct KorSetting {
  std::string_view key;
  std::string value;
};

// Writes the company's own `settings` rows of `settings`, in order, in one database transaction:
// each row replaced with the new value, keeping the description of the company's existing row
// (the empty text for a new row; company `default`'s description is not copied). All or none.
// Failure: Storage with the database's text. Thread-safe.
Result<void> set_kor_settings(storage::Pool& pool, std::string_view company_id, std::span<const KorSetting> settings);

}  // namespace mendavor::vat
