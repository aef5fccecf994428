// Page arithmetic that cannot overflow.
#include "coa/paging.h"

#include <limits>

namespace mendavor::coa {

PageRequest bounded_page(PageRequest request) {
  if (request.page == 0) request.page = 1;
  if (request.per_page == 0) return request;
  constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::int64_t>::max();
  const std::uint64_t max_page = kMaxOffset / request.per_page + 1;
  if (request.page > max_page) request.page = static_cast<std::uint32_t>(max_page);
  return request;
}

}  // namespace mendavor::coa
