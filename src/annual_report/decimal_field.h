// The check of an amount field that the annual report stores as text (a stakeholder's share or
// interest rate, a fixed asset's price or residual value): the text must read as an exact decimal
// the way every amount of the system is read, and is then stored as sent.
#pragma once

#include <string_view>

#include "core/result.h"

namespace mendavor::annual_report {

// Passes when `text` parses as a plain decimal (optional sign, digits, one decimal point); the
// value itself is not returned. Failure: Validation "Invalid decimal for '{field}': {text}".
// No side effects; thread-safe.
Result<void> parse_decimal_field(std::string_view text, std::string_view field);

}  // namespace mendavor::annual_report
