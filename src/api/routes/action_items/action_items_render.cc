// The answer of the action items route: each item with its title values in answer order.
#include "api/routes/action_items/action_items_render.h"

#include "json/writer.h"

namespace mendavor::api::action_items_render {
namespace {

// Turns collected action items into the response text in one pass: items_json opens the document
// and write_item streams each item into the same writer, so keys come out in call order.
void write_item(json::Writer& w, const collaboration::action_items::ActionItem& item) {
  w.begin_object();
  w.string_member("type", item.type);
  w.string_member("severity", item.severity);
  // An absent count leaves the key out instead of writing null; a count of 0 is still written.
  if (item.count) {
    w.key("count");
    w.integer(*item.count);
  }
  w.string_member("title_key", item.title_key);
  w.key("title_params");
  w.begin_object();
  for (const auto& [name, value] : item.title_params) {
    w.key(name);
    // Numbers stay JSON numbers; any other alternative must hold a string, or std::get throws.
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      w.integer(*number);
    } else {
      w.string(std::get<std::string>(value));
    }
  }
  w.end_object();
  w.string_member("action_url", item.action_url);
  w.key("expandable");
  w.boolean(item.expandable);
  w.end_object();
}

}  // namespace

std::string items_json(const std::vector<collaboration::action_items::ActionItem>& items) {
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const auto& item : items) write_item(w, item);
  w.end_array();
  w.key("total");
  w.integer(static_cast<std::int64_t>(items.size()));
  w.end_object();
  return std::move(w).take();
}

}  // namespace mendavor::api::action_items_render
