// The start screen's action items: the route and its answer.
//
// A read of the query's company: the caller must reach it (the same company rule as every other
// read); the company need not exist (it simply has no items).
#include "api/routes/mounts.h"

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

// An item in its answer form: {"type","severity","count" (when counted),"title_key","title_params",
// "action_url","expandable"}, the title values in answer order.
json::Value item_answer(const action_items::ActionItem& item) {
  json::Value::Object params;
  for (const auto& [name, value] : item.title_params) {
    params.emplace_back(std::string(name), std::visit([](const auto& v) { return json::Value(v); }, value));
  }
  json::Value::Object answer{{"type", item.type}, {"severity", item.severity}};
  if (item.count) answer.emplace_back("count", *item.count);
  answer.emplace_back("title_key", item.title_key);
  answer.emplace_back("title_params", std::move(params));
  answer.emplace_back("action_url", item.action_url);
  answer.emplace_back("expandable", item.expandable);
  return answer;
}

// GET /: {"items":[...],"total"}.
Reply list_action_items(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  // The company as sent ("default" when the query names none), once the caller reaches it.
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const auto items = action_items::collect_action_items(ctx.pool(), company, clock::today_local(), clock::today_utc());
  json::Value::Array answers;
  for (const auto& item : items) answers.push_back(item_answer(item));
  return object_response({{"items", std::move(answers)}, {"total", items.size()}});
}

}  // namespace

void mount_action_items(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
