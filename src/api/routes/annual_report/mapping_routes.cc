// The routes that place ledger accounts in sections: list, add (a move when the account sits in
// another section of the company), remove and bulk placement. Account ids are stored as sent and
// not looked up in the chart of accounts; only a blank one is refused.
#include "api/routes/annual_report/handlers.h"

#include <map>

#include <fmt/format.h>

#include "annual_report/annual_report_store.h"
#include "api/permissions.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/routes/annual_report/annual_report_records.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace store = mendavor::annual_report::store;

using mendavor::annual_report::SectionAccount;

Reply list_section_accounts(RequestContext& ctx) {
  auto query = TRY(ctx.query<SectionAccountsQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return json_response(TRY(store::list_section_accounts(ctx.pool(), company, query.section_id)));
}

Reply add_section_account(RequestContext& ctx) {
  auto body = TRY(ctx.body<AddSectionAccountBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  const SectionAccount placement{
      .section_id = body.section_id,
      .company_id = company,
      .account_id = body.account_id,
      .sub_label = body.sub_label,
      .sort_order = body.sort_order.value_or(0),
  };
  TRY(store::place_accounts(ctx.pool(), {&placement, 1}));
  return object_response({{"status", "added"}, {"section_id", body.section_id}, {"account_id", body.account_id}});
}

Reply remove_section_account(RequestContext& ctx) {
  auto query = TRY(ctx.query<RemoveSectionAccountQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  if (!TRY(store::remove_section_account(ctx.pool(), company, query.section_id, query.account_id))) {
    return fail(
        DomainError::not_found("AnnualReportSectionAccount", fmt::format("{}/{}", query.section_id, query.account_id)));
  }
  return object_response({{"status", "removed"}});
}

// Every company the body names is checked before anything is read; the placements then go in one
// transaction, all or none.
Reply apply_bulk_mappings(RequestContext& ctx) {
  auto body = TRY(ctx.body<BulkMappingBody>());
  const std::string body_company = body.company_id.value_or(std::string(kDefaultCompany));
  // Each company named, checked once: as named -> as allowed.
  std::map<std::string, std::string, std::less<>> reached;
  std::vector<SectionAccount> placements;
  placements.reserve(body.mappings.size());
  for (BulkMappingItem& item : body.mappings) {
    const std::string& named = item.company_id ? *item.company_id : body_company;
    auto company = reached.find(named);
    if (company == reached.end()) company = reached.emplace(named, TRY(ctx.require_exact_company_access(named))).first;
    placements.push_back({
        .section_id = item.section_id,
        .company_id = company->second,
        .account_id = std::move(item.account_id),
        .sub_label = std::move(item.sub_label),
        .sort_order = item.sort_order.value_or(0),
    });
  }
  // Last, so that the request's audit row names the body's company.
  TRY(ctx.require_exact_company_access(body_company));
  TRY(store::place_accounts(ctx.pool(), placements));
  return object_response({{"status", "applied"}, {"count", static_cast<std::int64_t>(placements.size())}});
}

}  // namespace mendavor::api::annual_report
