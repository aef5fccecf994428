// The answers of the recap routes.
#include "api/routes/recap/recap_render.h"

#include "json/writer.h"

namespace mendavor::api::recap_render {

std::string first_visit_json() {
  json::Writer w;
  w.begin_object();
  w.key("first_visit");
  w.boolean(true);
  w.key("items");
  w.begin_array();
  w.end_array();
  w.end_object();
  return std::move(w).take();
}

std::string recap_json(std::string_view since, const std::vector<collaboration::recap::RecapItem>& items) {
  json::Writer w;
  w.begin_object();
  w.key("first_visit");
  w.boolean(false);
  w.string_member("since", since);
  w.key("items");
  w.begin_array();
  for (const auto& item : items) {
    w.begin_object();
    w.string_member("type", item.type);
    w.key("count");
    w.integer(item.count);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return std::move(w).take();
}

std::string changes_json(const std::vector<collaboration::recap::RecapChange>& changes) {
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const auto& change : changes) {
    w.begin_object();
    w.string_member("action", change.action);
    w.string_member("entity_type", change.entity_type);
    w.string_member("entity_id", change.entity_id);
    w.string_member("timestamp", change.timestamp);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return std::move(w).take();
}

}  // namespace mendavor::api::recap_render
