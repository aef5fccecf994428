// The rule every stored exchange rate keeps, however it arrives (entered, imported, fetched): its
// rate a positive decimal and its date an ISO date. The conversions read the rate as a decimal
// and find rows by comparing date texts, so a rate of "abc" would turn every amount into 0 and a
// date of "1-3-2024" would never be found.
#pragma once

#include <optional>
#include <string_view>

namespace mendavor::currency {

inline constexpr std::string_view kInvalidRateKey = "error.currency.invalid_rate";
inline constexpr std::string_view kInvalidDateKey = "error.currency.invalid_date";

// True for a decimal in plain notation (Decimal::parse) above zero.
bool is_valid_rate_text(std::string_view rate);

// True for "YYYY-MM-DD" naming a real day (exactly ten characters).
bool is_iso_date(std::string_view date);

// The error key of the first rule broken (the rate, then the date); nothing when both hold.
std::optional<std::string_view> exchange_rate_fault(std::string_view rate, std::string_view date);

}  // namespace mendavor::currency
