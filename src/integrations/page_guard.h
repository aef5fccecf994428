// Keeps a provider's page walk finite: a peer that hands back a page position it gave before, or
// more pages than any company's books hold, would otherwise keep a sync going for ever. Every
// listing loop (Mollie, Stripe, Shopify, WooCommerce, the PSD2 banks, the CRMs) counts its pages here.
//
// Not thread-safe: one guard belongs to one walk.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "integrations/integration_error.h"

namespace mendavor::integrations {

// The most pages one listing walks in one run.
inline constexpr std::size_t kMaxProviderPages = 10'000;

class PageLoopGuard {
 public:
  // `what` names the listing in the errors ("Stripe /charges"); `position_word` the peer's name
  // for a page position ("cursor", "token"); `start` the position the walk starts from, if any.
  PageLoopGuard(std::string what, std::string_view position_word = "cursor",
                std::optional<std::string_view> start = std::nullopt, std::size_t max_pages = kMaxProviderPages);

  // Call before each page request. Failure: Provider "{what}: more than {max} pages" once the
  // walk would pass the limit.
  IntegrationResult<void> next_page();
  // Call with each next position before following it. Failure: Provider "{what}: a page {word}
  // came twice" when the walk had it already.
  IntegrationResult<void> follow(std::string_view position);

 private:
  const std::string what_;
  const std::string position_word_;
  const std::size_t max_pages_;
  std::size_t pages_ = 0;
  std::set<std::string, std::less<>> seen_;
};

}  // namespace mendavor::integrations
