// The payment providers' list pages.
#include "integrations/payments/provider_pages.h"

#include "integrations/provider_http.h"
#include "json/json.h"

namespace mendavor::integrations {
namespace {

// Turns the providers' JSON lists into pages of objects with an optional next position. The
// elements of both providers pass through object_with_reference, which keeps the whole element as
// JSON text beside the few fields it picks out. A missing or malformed list gives a page without
// objects, at which walk_provider_list stops. The next position comes from a link's query for
// Mollie and from the last kept object for Stripe.
constexpr std::string_view kFrom = "from=";

std::string text_or(const json::Value& element, std::string_view key, std::string_view fallback) {
  const json::Value* value = element.find(key);
  // The fallback also covers a value of another type: a numeric status reads as "unknown".
  return value != nullptr && value->is_string() ? value->as_string() : std::string(fallback);
}

std::optional<ProviderObject> object_with_reference(const json::Value& element, std::string_view reference_key) {
  const json::Value* id = element.find("id");
  // An element without a text id is dropped, and the rest of its page is still read.
  if (id == nullptr || !id->is_string()) return std::nullopt;
  ProviderObject object{id->as_string(), text_or(element, "status", "unknown"), {}, json::to_string(element)};
  // Without a key the reference keeps its initial value; with one it is set, to an empty text when
  // the element has none.
  if (!reference_key.empty()) object.reference = text_or(element, reference_key, "");
  return object;
}

ProviderPage read_mollie_page(const json::Value& page, std::string_view list_pointer, bool settlements) {
  ProviderPage out;
  if (const json::Value* list = json_at(page, list_pointer); list != nullptr && list->is_array()) {
    for (const json::Value& element : list->as_array()) {
      auto object = settlements ? to_settlement_object(element) : to_provider_object(element);
      if (object) out.objects.push_back(std::move(*object));
    }
  }
  if (auto link = json_text_at(page, "/_links/next/href")) out.next = next_page_from(*link);
  return out;
}

}  // namespace

// The prefix must include the "=", or "from" would also match a longer name. For
// "/x?limit=5&from=tr_1" the first piece fails, the second matches and "tr_1" is returned, as
// written in the link and without percent-decoding.
std::optional<std::string> first_query_parameter(std::string_view link, std::string_view prefix) {
  const std::size_t question = link.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view rest = link.substr(question + 1);
  while (true) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    if (piece.starts_with(prefix)) return std::string(piece.substr(prefix.size()));
    // The last piece has no "&" behind it, so this test has to follow the comparison or that piece
    // would be missed.
    if (amp == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(amp + 1);
  }
}

std::optional<std::string> next_page_from(std::string_view link) {
  return first_query_parameter(link, kFrom);
}

std::optional<ProviderObject> to_provider_object(const json::Value& element) {
  return object_with_reference(element, "");
}

std::optional<ProviderObject> to_settlement_object(const json::Value& element) {
  return object_with_reference(element, "reference");
}

std::optional<ProviderObject> read_stripe_object(const json::Value& element) {
  return object_with_reference(element, "statement_descriptor");
}

ProviderPage read_mollie_payments_page(json::Value page) {
  return read_mollie_page(page, "/_embedded/payments", false);
}

ProviderPage read_mollie_settlements_page(json::Value page) {
  return read_mollie_page(page, "/_embedded/settlements", true);
}

std::vector<ProviderObject> collect_stripe_objects(const json::Value::Array& data) {
  std::vector<ProviderObject> objects;
  for (const json::Value& element : data) {
    if (auto object = read_stripe_object(element)) objects.push_back(std::move(*object));
  }
  return objects;
}

ProviderPage read_stripe_page(const json::Value& page) {
  ProviderPage out;
  if (const json::Value* data = page.find("data"); data != nullptr && data->is_array()) {
    out.objects = collect_stripe_objects(data->as_array());
  }
  const json::Value* has_more = page.find("has_more");
  // Only a boolean true counts as more. The check for objects keeps back() valid, and if the last
  // element was dropped for its id, the position is the id of the one kept before it.
  if (has_more != nullptr && has_more->is_bool() && has_more->as_bool() && !out.objects.empty()) {
    out.next = out.objects.back().id;
  }
  return out;
}

}  // namespace mendavor::integrations
