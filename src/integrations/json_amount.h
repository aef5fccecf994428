// Amounts that outside services send in JSON, read as the exact decimal their text writes.
//
// A JSON number keeps its text (json::Value), so 0.1 is read as 0.1 and never passes through a
// double, whose nearest value 0.1000000000000000055511151231... would no longer match a payment
// of 0.10. Providers that send amounts as JSON numbers or numeric strings (bank transactions,
// payroll totals) read them here. Pure functions: thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/decimal.h"
#include "json/value.h"

namespace mendavor::integrations {

// The exact value of a number text: an optional "+" or "-", digits with at most one point (at
// least one digit in all), and an optional exponent ("e" or "E", optional sign, digits): "12.5",
// "-0.10", "1.5e2" (150), ".5", "7.". Nothing for any other text (blanks, "inf", "NaN", "0x1"),
// for a value that needs more than 28 fraction digits ("1e-29") or does not fit the 96-bit
// coefficient ("1e30"). The scale is the text's own (after the exponent): "12.50" keeps two digits.
std::optional<Decimal> read_exact_decimal(std::string_view text);

// A JSON string of an optional "+" or "-" and decimal digits that fits a signed 64-bit integer
// ("-9223372036854775808" too); nothing for every other value (a JSON number, blanks, a lone
// sign, overflow) or a null pointer.
std::optional<std::int64_t> read_i64_string(const json::Value* value);

// A JSON number, or a JSON string holding a number text, as read_exact_decimal reads its text;
// nothing for every other JSON value.
std::optional<Decimal> read_json_amount(const json::Value& value);

}  // namespace mendavor::integrations
