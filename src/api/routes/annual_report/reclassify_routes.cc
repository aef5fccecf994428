// The keyword-based proposals: GET /reclassify-suggestions proposes, for accounts whose
// description holds a keyword of the description table, the section of the company's tree the
// keyword names unless the account is already there (writes nothing); POST /auto-assign-mappings
// places every account not yet placed anywhere by its RGS code, its description keywords or its
// number class, in one transaction.
#include "annual_report/proposals.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/proposal_handlers.h"
#include "api/routes/annual_report/proposal_records.h"
#include "core/clock.h"
#include "json/record.h"

namespace mendavor::api::annual_report {
namespace {

namespace ar = mendavor::annual_report;

std::int32_t current_utc_year() { return static_cast<int>(clock::today_utc().year()); }

void write_reclassification(json::Writer& w, const ar::Reclassification& item) {
  w.begin_object();
  w.string_member("account_id", item.account.id);
  w.string_member("description", item.account.description);
  w.string_member("account_type", item.account.account_type);
  w.string_member("net_balance", item.balance.to_string());
  w.string_member("net_abs", item.balance.abs().to_string());
  w.key("current_section_id");
  if (item.current) {
    w.integer(item.current->id);
  } else {
    w.null();
  }
  w.key("current_section_label");
  if (item.current) {
    w.string(item.current->label);
  } else {
    w.null();
  }
  w.key("suggested_section_id");
  w.integer(item.suggested.id);
  w.string_member("suggested_section_label", item.suggested.label);
  w.string_member("suggested_section_parent", item.suggested.parent);
  w.string_member("matched_keyword", item.keyword);
  w.end_object();
}

}  // namespace

Reply suggest_reclassifications(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::optional<std::int32_t>>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::int32_t year = query.fiscal_year.value_or(current_utc_year());
  const auto items = TRY(ar::propose_reclassifications(ctx.pool(), company, year));

  json::Writer w;
  w.begin_object();
  w.key("fiscal_year");
  w.integer(year);
  w.key("count");
  w.integer(static_cast<std::int64_t>(items.size()));
  w.key("items");
  w.begin_array();
  for (const ar::Reclassification& item : items) write_reclassification(w, item);
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply auto_assign_sections(RequestContext& ctx) {
  auto body = TRY(ctx.body<AutoAssignBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  const ar::AssignmentCounts counts = TRY(ar::assign_sections_automatically(ctx.pool(), company));

  json::Writer w;
  w.begin_object();
  w.string_member("status", "ok");
  for (auto [name, value] : {std::pair<std::string_view, std::int64_t>{"added", counts.added},
                             {"skipped_already_mapped", counts.already_mapped},
                             {"skipped_no_match", counts.no_match}}) {
    w.key(name);
    w.integer(value);
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::annual_report
