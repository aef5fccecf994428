// Reading the unsigned numbers that settings and environment variables hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mendavor {

// An unsigned decimal number with at most one leading '+' and nothing else (no blanks, no '-');
// nothing for any other text or for a value above `max`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max = UINT64_MAX);

}  // namespace mendavor
