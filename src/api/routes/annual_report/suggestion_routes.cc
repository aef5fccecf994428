// GET /suggest-mappings: for every ledger account of the company, the section of its own tree that
// the account's RGS code, its category or the best suggestion rule proposes. Writes nothing.
#include "annual_report/proposals.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/handlers.h"
#include "api/routes/annual_report/proposal_render.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

Reply suggest_mappings(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  json::Writer w;
  w.begin_object();
  for (const auto& suggestion : TRY(mendavor::annual_report::suggest_sections(ctx.pool(), company))) {
    w.key(suggestion.account_id);
    json::Codec<mendavor::annual_report::SectionSuggestion>::write(w, suggestion);
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::annual_report
