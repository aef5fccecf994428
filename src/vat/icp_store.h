// The statement of the ICP listing: a quarter's posted lines on the listed accounts, with the
// relation each line names.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "vat/icp_listing.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::vat {

// The lines of the company's posted bookings of `fiscal_year` in periods `first_period` to
// `last_period` (both included) whose account is one of `accounts` (one bound parameter each),
// with the line's base-currency amount where it has one and the columns of the relation it names.
// Read through the year's bookings by their (company, year, period) index and their lines by the
// booking key, in the order the database gives them.
// REQUIRES: `accounts` is not empty. Failure: Storage with the database's text. Thread-safe.
Result<std::vector<IcpLine>> load_icp_lines(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                            int first_period, int last_period, std::span<const std::string> accounts);

}  // namespace mendavor::vat
