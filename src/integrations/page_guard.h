// A guard for a provider's page walk that would not end by itself: a peer that keeps sending pages,
// or leads back to a page cursor it sent before, ends the run with Provider instead of keeping it
// going for ever.
//
//   ProviderPageGuard guard("HubSpot /companies");
//   while (true) {
//     if (auto more = guard.next_page(); !more) return fail(std::move(more).error());
//     ... fetch and store the page; stop when it has no next cursor ...
//     if (auto fresh = guard.follow(cursor); !fresh) return fail(std::move(fresh).error());
//   }
//
// One guard per walk, used by one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "integrations/integration_error.h"

namespace mendavor::integrations {

// At most this many pages of one listing in one run.
inline constexpr std::size_t kMaxProviderPages = 10'000;

class ProviderPageGuard {
 public:
  // `what` names the provider and the listing ("Pipedrive /organizations").
  explicit ProviderPageGuard(std::string what, std::size_t max_pages = kMaxProviderPages)
      : what_(std::move(what)), max_pages_(max_pages) {}

  // Before each request: Provider "{what}: more than {max} pages" once `max_pages` were asked for.
  IntegrationResult<void> next_page();
  // Before going on with a cursor the peer sent: Provider "{what}: a page cursor came twice" when
  // it sent it before in this walk.
  IntegrationResult<void> follow(std::string_view cursor);

 private:
  std::string what_;
  std::size_t max_pages_;
  std::size_t pages_ = 0;
  std::set<std::string, std::less<>> seen_;
};

}  // namespace mendavor::integrations
