// GET /suggest-mappings: for every ledger account of the company, the section of its own tree that
// the account's RGS code, its category or the best suggestion rule proposes. Writes nothing.
#include "annual_report/proposals.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/proposal_handlers.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

Reply suggest_mappings(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const auto suggestions = TRY(mendavor::annual_report::suggest_sections(ctx.pool(), company));

  json::Writer w;
  w.begin_object();
  for (const auto& suggestion : suggestions) {
    w.key(suggestion.account_id);
    w.begin_object();
    w.key("section_id");
    w.integer(suggestion.section.id);
    w.string_member("section_label", suggestion.section.label);
    w.string_member("confidence", suggestion.confidence);
    w.string_member("reason", suggestion.reason);
    w.end_object();
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::annual_report
