// The routes of the bank match rules. The company of a write is the body's `company_id`, else the
// query's, else "default", used exactly as sent; list, delete and toggle take the query's.
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/bank/match_records.h"
#include "bank/match_rules.h"
#include "json/record.h"

namespace mendavor::api {
namespace {

using namespace bank_routes;

Reply list_match_rules(RequestContext& ctx);
Reply create_match_rule(RequestContext& ctx);
Reply update_match_rule(RequestContext& ctx);
Reply delete_match_rule(RequestContext& ctx);
Reply toggle_match_rule(RequestContext& ctx);

constexpr Permission kImport = key_in_company("bank.import");

const Route kRoutes[] = {
    {"GET", "/", list_match_rules},
    {"POST", "/", create_match_rule, kImport},
    {"PUT", "/{id}", update_match_rule, kImport},
    {"DELETE", "/{id}", delete_match_rule, kImport},
    {"POST", "/{id}/toggle", toggle_match_rule, kImport},
};

// The company of a create or update: the body's, else the query's, else "default".
Result<std::string> payload_company(RequestContext& ctx, const bank::RulePayload& payload, const CompanyQuery& query) {
  return ctx.require_sent_company_access(payload.company_id ? payload.company_id : query.company_id);
}

// GET /: {"items":[...]}, by priority then name, disabled rules too.
Reply list_match_rules(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(TRY(bank::list_match_rules(ctx.pool(), company)));
}

// POST /: {"id":"brule_...","status":"created"}.
Reply create_match_rule(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto payload = TRY(ctx.body<bank::RulePayload>());
  auto company = TRY(payload_company(ctx, payload, query));
  TRY(bank::validate_rule_payload(payload));
  auto id = TRY(bank::new_match_rule_id());
  TRY(bank::insert_match_rule(ctx.pool(), company, id, payload));
  return object_response({{"id", id}, {"status", "created"}});
}

// PUT /{id}: every column from the body (absent fields take their defaults); 404 for an unknown id.
Reply update_match_rule(RequestContext& ctx) {
  auto id = TRY(ctx.param("id"));
  auto query = TRY(ctx.query<CompanyQuery>());
  auto payload = TRY(ctx.body<bank::RulePayload>());
  auto company = TRY(payload_company(ctx, payload, query));
  TRY(bank::validate_rule_payload(payload));
  TRY(bank::update_match_rule(ctx.pool(), company, id, payload));
  return object_response({{"id", id}, {"status", "updated"}});
}

// A change of the rule named in the path, in the query's company: {"id":...,"status":...}.
Reply change_rule(RequestContext& ctx, Result<void> (*change)(storage::Pool&, std::string_view, std::string_view),
                  std::string_view status) {
  auto id = TRY(ctx.param("id"));
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  TRY(change(ctx.pool(), company, id));
  return object_response({{"id", id}, {"status", status}});
}

// DELETE /{id}: {"id":...,"status":"deleted"}; 404 for an unknown id.
Reply delete_match_rule(RequestContext& ctx) {
  return change_rule(ctx, bank::delete_match_rule, "deleted");
}

// POST /{id}/toggle: {"id":...,"status":"toggled"}; 404 for an unknown id.
Reply toggle_match_rule(RequestContext& ctx) {
  return change_rule(ctx, bank::toggle_match_rule, "toggled");
}

}  // namespace

void mount_bank_rules(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
