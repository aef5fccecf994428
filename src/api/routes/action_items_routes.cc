// The start screen's action items: the route; the answer is written by
// action_items/action_items_render.
//
// A read of the query's company: the caller must reach it (the same company rule as every other
// read); the company need not exist (it simply has no items).
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/action_items/action_items_render.h"
#include "collaboration/action_items.h"
#include "core/clock.h"

namespace mendavor::api {

namespace action_items = collaboration::action_items;

namespace {

Reply list_action_items(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/", list_action_items},
};

// GET /: {"items":[...],"total"}.
Reply list_action_items(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  // The company as sent ("default" when the query names none), once the caller reaches it.
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const auto items = action_items::collect_action_items(ctx.pool(), company, clock::today_local(), clock::today_utc());
  return json_text_response(action_items_render::items_json(items));
}

}  // namespace

void mount_action_items(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
