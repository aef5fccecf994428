// The stakeholders register (list, create, update as a merge with the stored row, delete) and the
// stakeholders' profit shares per year (list, save as an upsert, delete).
#include <fmt/format.h>

#include "annual_report/decimal_field.h"
#include "annual_report/stakeholder_store.h"
#include "annual_report/stakeholders.h"
#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/handlers.h"
#include "api/routes/annual_report/stakeholder_records.h"
#include "core/decimal.h"
#include "core/validation.h"
#include "crypto/random.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace store = mendavor::annual_report::store;

namespace ar = mendavor::annual_report;

Reply list_stakeholders(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return json_response(TRY(store::list_stakeholders(ctx.pool(), company)));
}

// Checks in the order name, role, share, interest; the texts are stored as sent.
Reply create_stakeholder(RequestContext& ctx) {
  auto body = TRY(ctx.body<CreateStakeholderBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  if (is_blank(body.name)) return fail(validation_error("error.annual_report.name_required"));
  ar::Stakeholder stakeholder{.id = {},
                              .company_id = company,
                              .name = body.name,
                              .role = body.role.value_or("partner"),
                              .share_pct = body.share_pct.value_or("100.00"),
                              .capital_account_id = body.capital_account_id,
                              .current_account_id = body.current_account_id,
                              .interest_rate_pct = body.interest_rate_pct.value_or("0"),
                              .sort_order = body.sort_order.value_or(0)};
  TRY(ar::validate_stakeholder_role(stakeholder.role));
  TRY(ar::parse_decimal_field(stakeholder.share_pct, "share_pct"));
  TRY(ar::parse_decimal_field(*stakeholder.interest_rate_pct, "interest_rate_pct"));
  stakeholder.id = TRY(crypto::new_uuid_v4());
  TRY(store::insert_stakeholder(ctx.pool(), stakeholder));
  return status_answer("created", {{"id", stakeholder.id}});
}

Reply update_stakeholder(RequestContext& ctx) {
  auto body = TRY(ctx.body<UpdateStakeholderBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  TRY(store::update_stakeholder(ctx.pool(), company, body));
  return status_answer("updated", {{"id", body.id}});
}

Reply delete_stakeholder(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::string>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  if (!TRY(store::delete_stakeholder(ctx.pool(), company, query.id))) {
    return fail(DomainError::not_found("Stakeholder", query.id));
  }
  return status_answer("deleted");
}

Reply list_profit_shares(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::optional<std::int32_t>>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(TRY(store::list_profit_shares(ctx.pool(), company, query.fiscal_year)));
}

// The row is found by company, stakeholder and year; the body's `id` plays no part.
Reply save_profit_share(RequestContext& ctx) {
  auto body = TRY(ctx.body<ar::ProfitShareRow>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  if (is_blank(body.stakeholder_id)) return fail(validation_error("stakeholder_id is verplicht"));
  const std::string interest = body.fixed_interest_amount.value_or("0");
  if (!Decimal::parse(body.share_pct)) {
    return fail(validation_error(fmt::format("share_pct '{}' is geen geldig getal", body.share_pct)));
  }
  if (!Decimal::parse(interest)) {
    return fail(validation_error(fmt::format("fixed_interest_amount '{}' is geen geldig getal", interest)));
  }
  const std::int64_t id = TRY(store::save_profit_share(ctx.pool(), company, body));
  json::Writer w;
  w.begin_object();
  w.key("id");
  w.integer(id);
  w.string_member("status", "saved");
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply delete_profit_share(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::int64_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  if (!TRY(store::delete_profit_share(ctx.pool(), company, query.id))) {
    return fail(DomainError::not_found("ProfitShare", std::to_string(query.id)));
  }
  return status_answer("deleted");
}

}  // namespace mendavor::api::annual_report
