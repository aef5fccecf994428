// The stakeholders register (list, create, update as a merge with the stored row, delete) and the
// stakeholders' profit shares per year (list, save as an upsert, delete).
#include "annual_report/stakeholder_store.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/handlers.h"
#include "api/routes/annual_report/stakeholder_records.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace store = mendavor::annual_report::store;

namespace ar = mendavor::annual_report;

// The list is narrowed by company alone; the query record offers no other filter here.
Reply list_stakeholders(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return json_response(TRY(store::list_stakeholders(ctx.pool(), company)));
}

// Stakeholder ids are text, unlike the integer ids of sections and profit shares, so the answer's
// `id` is a JSON string.
Reply create_stakeholder(RequestContext& ctx) {
  auto body = TRY(ctx.body<CreateStakeholderBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  const std::string id = TRY(store::create_stakeholder(ctx.pool(), company, body));
  return object_response({{"status", "created"}, {"id", id}});
}

// The body goes to the store whole, with its empty optionals, because the merge needs to see which
// fields were not sent.
Reply update_stakeholder(RequestContext& ctx) {
  auto body = TRY(ctx.body<UpdateStakeholderBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  TRY(store::update_stakeholder(ctx.pool(), company, body));
  return object_response({{"status", "updated"}, {"id", body.id}});
}

Reply delete_stakeholder(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::string>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  // False means that no such stakeholder was deleted for this company, which is answered as not
  // found; a real store error has already left through TRY.
  if (!TRY(store::delete_stakeholder(ctx.pool(), company, query.id))) {
    return fail(DomainError::not_found("Stakeholder", query.id));
  }
  return object_response({{"status", "deleted"}});
}

// The year is optional: without it an empty optional, not a zero, reaches the store.
Reply list_profit_shares(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::optional<std::int32_t>>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(TRY(store::list_profit_shares(ctx.pool(), company, query.fiscal_year)));
}

// The body is the same record that the list writes. Its `company_id` may be empty, so the checked
// `company` is passed beside it. The id answered is the one the store returns, not the one in the
// body.
Reply save_profit_share(RequestContext& ctx) {
  auto body = TRY(ctx.body<ar::ProfitShareRow>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  const std::int64_t id = TRY(store::save_profit_share(ctx.pool(), company, body));
  return object_response({{"id", id}, {"status", "saved"}});
}

Reply delete_profit_share(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::int64_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  // The id is an integer here and is turned into text only for the not-found message.
  if (!TRY(store::delete_profit_share(ctx.pool(), company, query.id))) {
    return fail(DomainError::not_found("ProfitShare", std::to_string(query.id)));
  }
  return object_response({{"status", "deleted"}});
}

}  // namespace mendavor::api::annual_report
