// The page-walk guard.
#include "integrations/page_guard.h"

#include <fmt/format.h>

namespace mendavor::integrations {

PageLoopGuard::PageLoopGuard(std::string what, std::string_view position_word, std::optional<std::string_view> start,
                             std::size_t max_pages)
    : what_(std::move(what)), position_word_(position_word), max_pages_(max_pages) {
  if (start) seen_.emplace(*start);
}

IntegrationResult<void> PageLoopGuard::next_page() {
  if (pages_ == max_pages_) {
    return fail(IntegrationError::provider(fmt::format("{}: more than {} pages", what_, max_pages_)));
  }
  ++pages_;
  return {};
}

IntegrationResult<void> PageLoopGuard::follow(std::string_view position) {
  if (!seen_.emplace(position).second) {
    return fail(IntegrationError::provider(fmt::format("{}: a page {} came twice", what_, position_word_)));
  }
  return {};
}

}  // namespace mendavor::integrations
