// The start screen's action items: the route and the JSON form of an item.
//
// A read of the query's company: the caller must reach it (the same company rule as every other
// read); the company need not exist (it simply has no items).
#include "api/routes/action_items_routes.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "collaboration/action_items.h"
#include "core/clock.h"

namespace mendavor::api {

namespace action_items = collaboration::action_items;

namespace {

Reply list_action_items(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/", list_action_items},
};

void write_item(json::Writer& w, const action_items::ActionItem& item) {
  w.begin_object();
  w.string_member("type", item.type);
  w.string_member("severity", item.severity);
  if (item.count) {
    w.key("count");
    w.integer(*item.count);
  }
  w.string_member("title_key", item.title_key);
  w.key("title_params");
  w.begin_object();
  for (const auto& [name, value] : item.title_params) {
    w.key(name);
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

// GET /: {"items":[...],"total"}.
Reply list_action_items(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  // The company as sent ("default" when the query names none), once the caller reaches it.
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const auto items = action_items::collect_action_items(ctx.pool(), company, clock::today_local(), clock::today_utc());

  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const auto& item : items) write_item(w, item);
  w.end_array();
  w.key("total");
  w.integer(static_cast<std::int64_t>(items.size()));
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

void mount_action_items(Router& router) { router.add(kRoutes); }

}  // namespace mendavor::api
