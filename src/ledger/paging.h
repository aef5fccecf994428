// Page arithmetic for the paged lists of this room's routes.
#pragma once

#include <cstdint>
#include <optional>

#include "core/records.h"

namespace mendavor::ledger {

// `request` with page 0 read as page 1, and with a page so far out that (page - 1) * per_page would
// not fit a signed 64-bit offset lowered to the last page whose offset fits. Such a page lies past
// any table SQLite can hold, so it reads as empty either way; the caller answers the page asked for.
PageRequest bounded_page(PageRequest request);

// The page a list query asks for: pages count from 1, so page 0 (or none) is the first page and
// is answered as page 1; no size means `default_per_page`.
PageRequest page_request(std::optional<std::uint32_t> page, std::optional<std::uint32_t> per_page,
                         std::uint32_t default_per_page);

}  // namespace mendavor::ledger
