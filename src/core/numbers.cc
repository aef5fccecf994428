// Unsigned number parsing.
#include "core/numbers.h"

namespace mendavor {

std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Compared before multiplying, since an unsigned product would wrap unnoticed. With max 255
    // and value 25, digit 5 goes on (25 > 25 is false) and digit 6 stops (25 > 24).
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace mendavor
