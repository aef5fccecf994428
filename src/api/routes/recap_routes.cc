// The routes of the recap of changes under /api/v1/recap.
//
// Who may do what: every route needs access to the company; the seen mark changes only the
// caller's own reference time, so it checks no key. The recap is kept per user key: the acting
// user (session or API key), or "unknown" for a request without a user (single-user mode).
#include "api/routes/recap_routes.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "collaboration/recap_store.h"
#include "json/record.h"

namespace mendavor::api {

namespace recap = collaboration::recap;

namespace {

Reply get_recap(RequestContext& ctx);
Reply list_recap_changes(RequestContext& ctx);
Reply mark_recap_seen(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/", get_recap},
    {"GET", "/changes", list_recap_changes},
    {"POST", "/seen", mark_recap_seen,
     no_key("the caller's own login: moves only the caller's own recap reference time")},
};

std::string recap_user(const RequestContext& ctx) { return ctx.current_user_id().value_or("unknown"); }

// GET /: {"first_visit":true,"items":[]} on the first visit (which starts the clock), afterwards
// {"first_visit":false,"since","items":[{"type","count"}...]}.
Reply get_recap(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  const std::string company = TRY(ctx.require_company_access(query.company_id));
  const std::string user = recap_user(ctx);
  const auto since = TRY(recap::last_seen_at(ctx.pool(), user, company));

  json::Writer w;
  w.begin_object();
  if (!since) {
    recap::start_recap(ctx.pool(), user, company);
    w.key("first_visit");
    w.boolean(true);
    w.key("items");
    w.begin_array();
    w.end_array();
    w.end_object();
    return json_text_response(std::move(w).take());
  }
  w.key("first_visit");
  w.boolean(false);
  w.string_member("since", *since);
  w.key("items");
  w.begin_array();
  for (const auto& item : recap::recap_items(ctx.pool(), company, *since)) {
    w.begin_object();
    w.string_member("type", item.type);
    w.key("count");
    w.integer(item.count);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /changes: {"items":[{"action","entity_type","entity_id","timestamp"}...]}, never a write.
Reply list_recap_changes(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  const std::string company = TRY(ctx.require_company_access(query.company_id));
  const auto since = TRY(recap::last_seen_at(ctx.pool(), recap_user(ctx), company));

  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  if (since) {
    for (const auto& change : TRY(recap::changes_since(ctx.pool(), company, *since))) {
      w.begin_object();
      w.string_member("action", change.action);
      w.string_member("entity_type", change.entity_type);
      w.string_member("entity_id", change.entity_id);
      w.string_member("timestamp", change.timestamp);
      w.end_object();
    }
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /seen: {"status":"seen"}; the reference time moves to now.
Reply mark_recap_seen(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  const std::string company = TRY(ctx.require_company_access(query.company_id));
  TRY(recap::mark_seen(ctx.pool(), recap_user(ctx), company));
  return json_text_response(R"({"status":"seen"})");
}

}  // namespace

void mount_recap(Router& router) { router.add(kRoutes); }

}  // namespace mendavor::api
