// The profit-and-loss result of a fiscal year, the one rule that the year close books and the
// year-end status shows, so that both agree on the same books.
#pragma once

#include <span>

#include "core/amounts.h"
#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::fiscal {

// The credit total minus the debit total of `lines` (the year's profit-and-loss lines): each
// amount parsed as a plain decimal as stored, without trimming (text that does not parse counts
// as zero); sides other than "Debit" and "Credit" add nothing. Zero without lines is "0"; a
// result keeps the larger scale of its amounts ("400.00"). An amount that would take a total past
// the decimal range is left out (reported at warn level); Internal when the difference itself
// does not fit.
Result<Decimal> year_result(std::span<const AccountSideAmount> lines);

}  // namespace mendavor::fiscal
