// The page-walk guard.
#include "integrations/page_guard.h"

#include <fmt/format.h>

namespace mendavor::integrations {

// Ends a page walk through a page count, tested before it grows so that exactly max_pages_ calls
// pass, and a set of followed cursors.
IntegrationResult<void> ProviderPageGuard::next_page() {
  if (pages_ == max_pages_) {
    return fail(IntegrationError::provider(fmt::format("{}: more than {} pages", what_, max_pages_)));
  }
  ++pages_;
  return {};
}

IntegrationResult<void> ProviderPageGuard::follow(std::string_view cursor) {
  // The insertion is the test: emplace reports false for a known cursor.
  if (!seen_.emplace(cursor).second) {
    return fail(IntegrationError::provider(fmt::format("{}: a page cursor came twice", what_)));
  }
  return {};
}

}  // namespace mendavor::integrations
