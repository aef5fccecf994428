// The bound on page sizes.
#include "core/paging.h"

#include <fmt/format.h>

namespace mendavor {

Result<std::uint32_t> checked_page_size(std::optional<std::int64_t> asked, std::uint32_t fallback,
                                        std::string_view field) {
  if (!asked) return fallback;
  // Compared in signed 64 bits, before the narrowing cast below: 4294967297 is refused here,
  // whereas casting it first would turn it into 1.
  if (*asked < 1 || *asked > std::int64_t{kMaxPageSize}) {
    return fail(
        DomainError::validation(fmt::format("error.page_size|field={}&value={}&max={}", field, *asked, kMaxPageSize)));
  }
  return static_cast<std::uint32_t>(*asked);
}

}  // namespace mendavor
