// The section tree's routes: list, create, update (a merge with the stored row), delete, reorder.
#include "api/routes/annual_report/handlers.h"

#include "annual_report/annual_report_store.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/annual_report_records.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace store = mendavor::annual_report::store;

// Access to the company is settled before the store is asked, and the store gets the checked
// `company`, not the raw query field. `parent` goes on as the query record holds it.
Reply list_sections(RequestContext& ctx) {
  auto query = TRY(ctx.query<SectionListQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return json_response(TRY(store::list_sections(ctx.pool(), company, query.parent)));
}

// The store makes the new id, and the answer carries it so that the client can address the section
// in a later update or delete.
Reply create_section(RequestContext& ctx) {
  auto body = TRY(ctx.body<CreateSectionBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  const std::int64_t id = TRY(store::create_section(ctx.pool(), company, body));
  return object_response({{"status", "created"}, {"id", id}});
}

// The section is found by the `id` inside the body. The company goes along as a separate argument
// because the body's own `company_id` may be empty.
Reply update_section(RequestContext& ctx) {
  auto body = TRY(ctx.body<UpdateSectionBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  TRY(store::update_section(ctx.pool(), company, body));
  return object_response({{"status", "updated"}, {"id", body.id}});
}

Reply delete_section(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::int64_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  // Two outcomes are kept apart here: a store error leaves through TRY unchanged, while a plain
  // false, nothing deleted, becomes a not-found answer naming the id.
  if (!TRY(store::delete_section(ctx.pool(), company, query.id))) {
    return fail(DomainError::not_found("AnnualReportSection", std::to_string(query.id)));
  }
  return object_response({{"status", "deleted"}, {"id", query.id}});
}

// The count is the number of items sent, whether or not each named a section of the company.
Reply reorder_sections(RequestContext& ctx) {
  // All items go to the store in one call, in the order sent.
  auto body = TRY(ctx.body<ReorderBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  TRY(store::reorder_sections(ctx.pool(), company, body.items));
  return object_response({{"status", "reordered"}, {"count", static_cast<std::int64_t>(body.items.size())}});
}

}  // namespace mendavor::api::annual_report
