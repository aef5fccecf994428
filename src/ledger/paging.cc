// Page arithmetic that cannot overflow.
#include "ledger/paging.h"

#include <algorithm>
#include <limits>

namespace mendavor::ledger {

PageRequest bounded_page(PageRequest request) {
  if (request.page == 0) request.page = 1;
  if (request.per_page == 0) return request;
  constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::int64_t>::max();
  const std::uint64_t max_page = kMaxOffset / request.per_page + 1;
  if (request.page > max_page) request.page = static_cast<std::uint32_t>(max_page);
  return request;
}

PageRequest page_request(std::optional<std::uint32_t> page, std::optional<std::uint32_t> per_page,
                         std::uint32_t default_per_page) {
  PageRequest request;
  request.page = std::max<std::uint32_t>(page.value_or(1), 1);
  request.per_page = per_page.value_or(default_per_page);
  return request;
}

}  // namespace mendavor::ledger
