// The list pages of the payment providers: Mollie's payments and settlements pages with their
// next-page link, and the elements of a Stripe list, each element kept as a ProviderObject.
//
// The readers never fail: a missing or malformed list gives no objects, a missing link no next
// cursor, and an element without a text `id` is skipped. Pure functions: thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace mendavor::integrations {

// One element of a provider list, kept as the event's payload.
struct ProviderObject {
  std::string id;
  std::string status;     // the element's `status` text, else "unknown"
  std::string reference;  // Mollie settlements: `reference`; Stripe: `statement_descriptor`; else empty
  std::string raw_json;   // the element as compact JSON, keys in received order

  friend bool operator==(const ProviderObject&, const ProviderObject&) = default;
};

// The objects of one page in list order, and the cursor of the next page.
struct ProviderPage {
  std::vector<ProviderObject> objects;
  std::optional<std::string> next;
};

// The rest of the first "&"-separated piece after the first "?" of `link` that starts with
// `prefix` ("page_info="), not decoded and possibly empty; nothing without "?" or such a piece.
std::optional<std::string> first_query_parameter(std::string_view link, std::string_view prefix);
// first_query_parameter(link, "from="): the position of a Mollie next-page link.
std::optional<std::string> next_page_from(std::string_view link);

// An element with a text `id` as a ProviderObject without reference; nothing otherwise.
std::optional<ProviderObject> to_provider_object(const json::Value& element);
// The same with `reference` (its text, else empty).
std::optional<ProviderObject> to_settlement_object(const json::Value& element);
// The same with `statement_descriptor` as the reference.
std::optional<ProviderObject> read_stripe_object(const json::Value& element);

// The array at "/_embedded/payments" (settlements: "/_embedded/settlements") and the cursor of
// the text at "/_links/next/href".
ProviderPage read_mollie_payments_page(json::Value page);
ProviderPage read_mollie_settlements_page(json::Value page);

// The elements of a Stripe list's `data` array that read_stripe_object accepts, in order.
std::vector<ProviderObject> collect_stripe_objects(const json::Value::Array& data);
// One Stripe list page (charges, payouts): the objects of `data` (none when it is missing or no
// array) and, when `has_more` is true and the page kept an object, the last object's id as the
// next `starting_after`.
ProviderPage read_stripe_page(const json::Value& page);

}  // namespace mendavor::integrations
