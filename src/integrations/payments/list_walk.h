// Walking a payment provider's list (Mollie payments and settlements, Stripe charges and payouts)
// page by page: each page's objects go to the caller's store in order, the next page is asked
// from the position the page gave, and the walk stops at the first page without objects or
// without a next position. The page-walk guard ends a peer's endless walk.
//
// Blocking as the fetch is; the walk itself keeps nothing between calls. Thread-safe.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "integrations/integration_error.h"
#include "integrations/payments/provider_pages.h"

namespace mendavor::integrations {

// One page from a position (none: the first page).
using PageFetch = std::function<IntegrationResult<ProviderPage>(const std::optional<std::string>& position)>;
// Stores one object of a page.
using ObjectStore = std::function<IntegrationResult<void>(const ProviderObject&)>;

// The id of the last object of the last non-empty page, or nothing when no page held one.
// Failure: the first failure of `fetch` or `store`; Provider "{what}: a page cursor came twice"
// (a position met before, `start` included) or "{what}: more than 10000 pages".
IntegrationResult<std::optional<std::string>> walk_provider_list(std::string what, std::optional<std::string> start,
                                                                 const PageFetch& fetch, const ObjectStore& store);

}  // namespace mendavor::integrations
