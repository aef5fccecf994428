// The routes of the recap of changes under /api/v1/recap.
//
// Who may do what: every route needs access to the company; the seen mark changes only the
// caller's own reference time, so it checks no key. The recap is kept per user key: the acting
// user (session or API key), or "unknown" for a request without a user (single-user mode).
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "collaboration/recap_store.h"
#include "json/record.h"
#include "users/access_rules.h"

namespace mendavor::json {

using collaboration::recap::RecapChange;
MENDAVOR_JSON_RECORD(RecapChange);

constexpr FieldDef<RecapChange> kRecapChangeFields[] = {
    field<&RecapChange::action>("action"),
    field<&RecapChange::entity_type>("entity_type"),
    field<&RecapChange::entity_id>("entity_id"),
    field<&RecapChange::timestamp>("timestamp"),
};
MENDAVOR_JSON_FIELDS(RecapChange, kRecapChangeFields)

}  // namespace mendavor::json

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

std::string recap_user(const RequestContext& ctx) {
  return ctx.current_user_id().value_or("unknown");
}

// GET /: the first visit (which starts the clock) answers {"first_visit":true,"items":[]};
// afterwards {"first_visit":false,"since","items":[{"type","count"}...]}, the counts since the
// reference time.
Reply get_recap(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  const std::string company = TRY(ctx.require_company_access(query.company_id));
  const std::string user = recap_user(ctx);
  const auto since = TRY(recap::last_seen_at(ctx.pool(), user, company));
  if (!since) {
    recap::start_recap(ctx.pool(), user, company);
    return object_response({{"first_visit", true}, {"items", json::Value::array()}});
  }
  json::Value::Array items;
  for (const recap::RecapItem& item : recap::recap_items(ctx.pool(), company, *since)) {
    items.emplace_back(json::Value::Object{{"type", item.type}, {"count", item.count}});
  }
  return object_response({{"first_visit", false}, {"since", *since}, {"items", std::move(items)}});
}

// GET /changes: the audit entries since the reference time (none before the first visit), never
// a write.
Reply list_recap_changes(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  const std::string company = TRY(ctx.require_company_access(query.company_id));
  const auto since = TRY(recap::last_seen_at(ctx.pool(), recap_user(ctx), company));
  std::vector<recap::RecapChange> changes;
  if (since) changes = TRY(recap::changes_since(ctx.pool(), company, *since));
  return items_response(changes);
}

// POST /seen: {"status":"seen"}; the reference time moves to now.
Reply mark_recap_seen(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  const std::string company = TRY(ctx.require_company_access(query.company_id));
  // The route needs no key, so the access check has not looked the company up: the mark's row
  // would name nothing.
  TRY(users::require_existing_company(ctx.pool(), company));
  TRY(recap::mark_seen(ctx.pool(), recap_user(ctx), company));
  return json_text_response(R"({"status":"seen"})");
}

}  // namespace

void mount_recap(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
