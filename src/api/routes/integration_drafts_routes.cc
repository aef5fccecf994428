// The draft review queue: list, counters and detail of a company's integration drafts, and the
// three ways a reviewer ends or changes one: reject, update, confirm.
//
// The company is the query's `company_id` exactly as sent ("default" when absent). The writes
// check `integration.confirm` there, for sessions and API keys alike, and act only on a draft
// that still waits ("pending_review"). Confirming is the framework's one confirm_draft: booking
// and draft status in one commit, so two confirms of one draft book it once; its errors leave
// through map_integration_error (400 with the key alone, the detail in the log).
#include "api/routes/mounts.h"

#include "api/entity_change.h"
#include "api/records/query_records.h"
#include "api/records/shared_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/integration_drafts/draft_records.h"
#include "api/routes/journals_routes.h"
#include "core/clock.h"
#include "core/paging.h"
#include "integrations/draft_confirm.h"
#include "integrations/draft_store.h"
#include "json/json.h"

namespace mendavor::api {
namespace {

using integration_drafts::ConfirmBody;
using integration_drafts::DraftListParams;
using integration_drafts::UpdateBody;

Reply list_integration_drafts(RequestContext& ctx);
Reply count_integration_drafts(RequestContext& ctx);
Reply get_integration_draft(RequestContext& ctx);
Reply confirm_integration_draft(RequestContext& ctx);
Reply reject_integration_draft(RequestContext& ctx);
Reply update_integration_draft(RequestContext& ctx);

constexpr Permission kConfirm = key_in_company("integration.confirm");

const Route kRoutes[] = {
    {"GET", "/", list_integration_drafts},
    {"GET", "/count", count_integration_drafts},
    {"GET", "/get", get_integration_draft},
    {"POST", "/confirm", confirm_integration_draft, kConfirm},
    {"POST", "/reject", reject_integration_draft, kConfirm},
    {"POST", "/update", update_integration_draft, kConfirm},
};

constexpr std::string_view kDraftEntity = "IntegrationDraft";

// GET /: {"items":[draft...]}, newest stored first.
Reply list_integration_drafts(RequestContext& ctx) {
  auto query = TRY(ctx.query<DraftListParams>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  if (query.limit) query.limit = TRY(checked_page_size(query.limit, 0, "limit"));
  const integrations::DraftFilter filter{company, query.status.value_or("pending_review"), query.integration_id,
                                         integrations::resolve_list_limit(query.limit)};
  return object_response({{"items", TRY(integrations::list_drafts(ctx.pool(), filter))}});
}

// GET /count: the five counters of the company's queue.
Reply count_integration_drafts(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::string now = clock::to_sql_datetime(clock::now());
  return json_response(TRY(integrations::count_drafts(ctx.pool(), company, now)));
}

// GET /get?id=: the draft with its payload and match reasons; 404 IntegrationDraft when the
// company has no such draft.
Reply get_integration_draft(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdPayload>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto draft = TRY(integrations::get_draft(ctx.pool(), company, query.id));
  if (!draft) return fail(DomainError::not_found(std::string(kDraftEntity), query.id));
  return json_response(*draft);
}

// POST /reject?id=: {"status":"rejected"}; 404 IntegrationDraft unless the company has a
// pending draft of that id.
Reply reject_integration_draft(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdPayload>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  if (!TRY(integrations::reject_draft(ctx.pool(), company, query.id))) {
    return fail(DomainError::not_found(std::string(kDraftEntity), query.id));
  }
  return object_response({{"status", "rejected"}});
}

// POST /update?id=: {"status":"updated"}; 404 IntegrationDraft unless the company has a pending
// draft of that id.
// The suggestion is stored as received (its checks belong to confirming), rewritten in its one
// stored form.
Reply update_integration_draft(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdPayload>());
  auto body = TRY(ctx.body<UpdateBody>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  std::optional<std::string> suggestion;
  if (body.suggestion) suggestion = integrations::serialize_suggested_booking(*body.suggestion);
  if (!TRY(integrations::update_draft(ctx.pool(), company, query.id, suggestion, body.matched_invoice_id,
                                      body.matched_relation_id))) {
    return fail(DomainError::not_found(std::string(kDraftEntity), query.id));
  }
  return object_response({{"status", "updated"}});
}

// POST /confirm?id= with {"journal_id"?}: {"status":"confirmed","transaction_id":N}; 404
// IntegrationDraft when the company has no draft of that id.
Reply confirm_integration_draft(RequestContext& ctx) {
  auto query = TRY(ctx.query<IdPayload>());
  auto body = TRY(ctx.body<ConfirmBody>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto confirmed =
      integrations::confirm_draft(ctx.storage(), company, query.id, body.journal_id, false, approval_requester(ctx));
  if (!confirmed && confirmed.error().kind() == integrations::IntegrationError::Kind::NotFound &&
      confirmed.error().text() == query.id) {
    return fail(DomainError::not_found(std::string(kDraftEntity), query.id));
  }
  if (!confirmed) return fail(integrations::map_integration_error(confirmed.error()));
  return json_response(with_posted_after_failure(
      json::Value(json::Value::Object{{"status", "confirmed"}, {"transaction_id", confirmed->transaction_id}}),
      confirmed->posted_after_failure));
}

}  // namespace

void mount_integration_drafts(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
