// The one bound on how many rows a page of any list answers, so that no request can make the
// server read and hold an unbounded part of the books.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"

namespace mendavor {

// The most rows one page (`per_page`, `limit`) of a list route answers.
inline constexpr std::uint32_t kMaxPageSize = 1000;

// The page size a request asks for under `field`, or `fallback` when it names none. Failure:
// Validation "error.page_size|field={field}&value={asked}&max=1000" for 0, a negative number or
// more than kMaxPageSize.
Result<std::uint32_t> checked_page_size(std::optional<std::int64_t> asked, std::uint32_t fallback,
                                        std::string_view field);

}  // namespace mendavor
