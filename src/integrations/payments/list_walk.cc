// The payment providers' list walk.
#include "integrations/payments/list_walk.h"

#include "integrations/page_guard.h"

namespace mendavor::integrations {

// Keeps one page in hand at a time: the guard counts a page before it is fetched and checks a next
// position before it is asked for, so a repeated position ends the walk without another request.
// Objects stored before a failure are not taken back here.
IntegrationResult<std::optional<std::string>> walk_provider_list(std::string what, std::optional<std::string> start,
                                                                 const PageFetch& fetch, const ObjectStore& store) {
  PageLoopGuard guard(std::move(what), "cursor", start);
  std::optional<std::string> position = std::move(start);
  std::optional<std::string> last;
  while (true) {
    if (auto counted = guard.next_page(); !counted) return fail(std::move(counted).error());
    auto page = fetch(position);
    if (!page) return fail(std::move(page).error());
    // An empty page ends the walk even when it carries a next position, and back() below relies on
    // it.
    if (page->objects.empty()) break;
    for (const ProviderObject& object : page->objects) {
      auto stored = store(object);
      if (!stored) return fail(std::move(stored).error());
    }
    last = page->objects.back().id;
    if (!page->next) break;
    if (auto fresh = guard.follow(*page->next); !fresh) return fail(std::move(fresh).error());
    position = std::move(page->next);
  }
  return last;
}

}  // namespace mendavor::integrations
