// Page arithmetic for the paged lists of this room's routes.
#pragma once

#include "core/records.h"

namespace mendavor::coa {

// `request` with page 0 read as page 1, and with a page so far out that (page - 1) * per_page would
// not fit a signed 64-bit offset lowered to the last page whose offset fits. Such a page lies past
// any table SQLite can hold, so it reads as empty either way; the caller answers the page asked for.
PageRequest bounded_page(PageRequest request);

}  // namespace mendavor::coa
