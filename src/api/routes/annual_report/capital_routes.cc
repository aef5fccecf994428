// The capital-mutation overview of a year and the two corrections booked at year end: a
// stakeholder's opening balance and the inventory mutation.
#include "annual_report/capital_statements.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/capital_render.h"
#include "api/routes/annual_report/handlers.h"
#include "api/routes/annual_report/stakeholder_records.h"
#include "api/routes/journals_routes.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace ar = mendavor::annual_report;

Reply list_capital_mutations(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::int32_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return json_response(TRY(ar::capital_overview(ctx.pool(), company, query.fiscal_year)));
}

namespace {

// The correction's own answer, or the warning of a correction that looks like an earlier booking
// (nothing booked; `force=true` books it).
template <class Done>
http::Response booked_or_warning(const std::variant<posting::DuplicateWarning, Done>& outcome) {
  if (const auto* duplicate = std::get_if<posting::DuplicateWarning>(&outcome)) {
    return duplicate_warning_answer(*duplicate);
  }
  return json_response(std::get<Done>(outcome));
}

}  // namespace

Reply book_capital_correction(RequestContext& ctx) {
  auto query = TRY(ctx.query<ForceQuery>());
  auto body = TRY(ctx.body<ar::BookCorrectionBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  return booked_or_warning(TRY(ar::correct_opening_capital(ctx.pool(), company, body, query.force)));
}

Reply book_inventory_mutation(RequestContext& ctx) {
  auto query = TRY(ctx.query<ForceQuery>());
  auto body = TRY(ctx.body<ar::BookVoorraadMutationBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  return booked_or_warning(TRY(ar::book_inventory_mutation(ctx.pool(), company, body, query.force)));
}

}  // namespace mendavor::api::annual_report
