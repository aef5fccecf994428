// The section tree's routes: list, create, update (a merge with the stored row), delete, reorder.
#include "api/routes/annual_report/handlers.h"

#include "annual_report/annual_report_store.h"
#include "annual_report/sections.h"
#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/annual_report_records.h"
#include "core/validation.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace store = mendavor::annual_report::store;

using mendavor::annual_report::validate_section_parent;

http::Response status_answer(std::string_view status,
                             std::initializer_list<std::pair<std::string_view, AnswerValue>> members) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", status);
  for (const auto& [name, value] : members) {
    w.key(name);
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      w.integer(*number);
    } else {
      w.string(std::get<std::string_view>(value));
    }
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply list_sections(RequestContext& ctx) {
  auto query = TRY(ctx.query<SectionListQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return json_response(TRY(store::list_sections(ctx.pool(), company, query.parent)));
}

// Checks in the order access, parent, label; the label is stored as sent, blanks included.
Reply create_section(RequestContext& ctx) {
  auto body = TRY(ctx.body<CreateSectionBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  TRY(validate_section_parent(body.parent));
  if (is_blank(body.label)) return fail(validation_error("error.annual_report.label_required"));
  const std::int64_t id = TRY(store::insert_section(ctx.pool(), {
                                                                    .company_id = company,
                                                                    .parent = body.parent,
                                                                    .sort_order = body.sort_order.value_or(0),
                                                                    .label = body.label,
                                                                    .show_detail = body.show_detail.value_or(true),
                                                                    .calculated = body.calculated.value_or(false),
                                                                    .calculated_formula = body.calculated_formula,
                                                                }));
  return status_answer("created", {{"id", id}});
}

Reply update_section(RequestContext& ctx) {
  auto body = TRY(ctx.body<UpdateSectionBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  TRY(store::update_section(ctx.pool(), company, body));
  return status_answer("updated", {{"id", body.id}});
}

Reply delete_section(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::int64_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  if (!TRY(store::delete_section(ctx.pool(), company, query.id))) {
    return fail(DomainError::not_found("AnnualReportSection", std::to_string(query.id)));
  }
  return status_answer("deleted", {{"id", query.id}});
}

// The count is the number of items sent, whether or not each named a section of the company.
Reply reorder_sections(RequestContext& ctx) {
  auto body = TRY(ctx.body<ReorderBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  TRY(store::reorder_sections(ctx.pool(), company, body.items));
  return status_answer("reordered", {{"count", static_cast<std::int64_t>(body.items.size())}});
}

}  // namespace mendavor::api::annual_report
