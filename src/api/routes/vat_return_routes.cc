// The ICP listing, the filed-return register and the return-box mapping of /api/v1/vat. The
// listing and the register read act on the query's company as sent; the mark and the box save on
// the body's company (trimmed, "default" when blank).
#include "api/routes/vat_return_routes.h"

#include "api/entity_change.h"
#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/records/vat_records.h"
#include "api/request_context.h"
#include "json/record.h"
#include "vat/icp_csv.h"
#include "vat/icp_listing.h"
#include "vat/ob_mapping_store.h"
#include "vat/return_status_store.h"

namespace mendavor::api {
namespace {

std::string_view issue_name(vat::IcpIssue issue) {
  switch (issue) {
    case vat::IcpIssue::NoRelation: return "no_relation";
    case vat::IcpIssue::MissingCountry: return "missing_country";
    case vat::IcpIssue::MissingVatNumber: return "missing_vat_number";
    case vat::IcpIssue::VatPrefixMismatch: return "vat_prefix_mismatch";
  }
  return "";
}

void write_item(json::Writer& w, const vat::IcpItem& item) {
  w.begin_object();
  w.string_member("relation_id", item.relation_id);
  w.string_member("relation_name", item.relation_name);
  w.string_member("country_code", item.country_code);
  w.string_member("vat_number", item.vat_number);
  w.string_member("amount_goods", vat::icp_amount_text(item.goods));
  w.string_member("amount_services", vat::icp_amount_text(item.services));
  w.string_member("total", vat::icp_amount_text(item.total));
  w.end_object();
}

void write_warning(json::Writer& w, const vat::IcpWarning& warning) {
  w.begin_object();
  w.string_member(warning.issue == vat::IcpIssue::NoRelation ? "account_id" : "relation_id", warning.subject);
  w.string_member("issue", issue_name(warning.issue));
  if (warning.issue == vat::IcpIssue::VatPrefixMismatch) {
    w.string_member("expected", warning.expected);
    w.string_member("got", warning.got);
  }
  w.end_object();
}

std::string icp_json(const vat::IcpListing& listing) {
  json::Writer w;
  w.begin_object();
  w.key("year");
  w.integer(listing.year);
  w.key("quarter");
  w.unsigned_integer(listing.quarter);
  w.string_member("period_from", listing.period_from);
  w.string_member("period_to", listing.period_to);
  w.key("items");
  w.begin_array();
  for (const auto& item : listing.items) write_item(w, item);
  w.end_array();
  w.key("warnings");
  w.begin_array();
  for (const auto& warning : listing.warnings) write_warning(w, warning);
  w.end_array();
  w.string_member("total_goods", vat::icp_amount_text(listing.total_goods));
  w.string_member("total_services", vat::icp_amount_text(listing.total_services));
  w.string_member("grand_total", vat::icp_amount_text(listing.grand_total));
  w.end_object();
  return std::move(w).take();
}

std::expected<vat::IcpListing, Failure> icp_listing_of(RequestContext& ctx) {
  auto query = TRY(ctx.query<IcpQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return TRY(vat::build_icp_listing(ctx.pool(), company, query.year, query.quarter));
}

void write_filed(json::Writer& w, const vat::FiledReturn& filed) {
  w.begin_object();
  w.string_member("period_type", filed.period_type);
  w.key("period_number");
  w.integer(filed.period_number);
  w.string_member("filed_at", filed.filed_at);
  w.key("filed_by");
  json::Codec<std::optional<std::string>>::write(w, filed.filed_by);
  w.key("reference");
  json::Codec<std::optional<std::string>>::write(w, filed.reference);
  w.end_object();
}

void write_box(json::Writer& w, const vat::ObBox& box) {
  w.begin_object();
  w.string_member("rubriek", box.rubriek);
  w.key("account_ids");
  json::Codec<std::vector<std::string>>::write(w, box.account_ids);
  w.string_member("description", box.description);
  w.end_object();
}

}  // namespace

Reply get_icp_listing(RequestContext& ctx) {
  return json_text_response(icp_json(TRY(icp_listing_of(ctx))));
}

Reply export_icp_csv(RequestContext& ctx) {
  auto listing = TRY(icp_listing_of(ctx));
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", "text/csv; charset=utf-8");
  response.headers.set("content-disposition", "attachment; filename=\"" + vat::icp_csv_file_name(listing) + "\"");
  response.body = vat::icp_csv(listing);
  return response;
}

Reply list_return_status(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::int32_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto filed = TRY(vat::list_filed_returns(ctx.pool(), company, query.fiscal_year));
  json::Writer w;
  w.begin_object();
  w.key("fiscal_year");
  w.integer(query.fiscal_year);
  w.key("filed");
  w.begin_array();
  for (const auto& period : filed) write_filed(w, period);
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// The period type is checked before anything else, the database included.
Reply mark_return_filed(RequestContext& ctx) {
  auto body = TRY(ctx.body<MarkFiledBody>());
  if (!vat::is_return_period_type(body.period_type)) {
    return fail(DomainError::validation("error.invalid_period_type"));
  }
  auto company = TRY(ctx.require_company_access(body.company_id));
  // The filer is the session's user: a mark made with an API key names nobody.
  const std::optional<std::string> filed_by = session_user_id(ctx.request());
  TRY(vat::mark_return_filed(ctx.pool(), {company, body.fiscal_year, body.period_type, body.period_number}, filed_by,
                             body.reference));
  return change_status_answer("filed");
}

Reply unmark_return_filed(RequestContext& ctx) {
  auto query = TRY(ctx.query<ReturnStatusKeyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  TRY(vat::unmark_return_filed(ctx.pool(), {company, query.fiscal_year, query.period_type, query.period_number}));
  return change_status_answer("unmarked");
}

Reply list_ob_mapping(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto boxes = TRY(vat::list_ob_mapping(ctx.pool(), company));
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const auto& box : boxes) write_box(w, box);
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// The answer's `accounts` counts the entries sent; an account sent twice is stored once.
Reply save_ob_mapping(RequestContext& ctx) {
  auto body = TRY(ctx.body<SaveObMappingBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  TRY(vat::replace_ob_box(ctx.pool(), company, body.rubriek, body.account_ids, body.description.value_or("")));
  json::Writer w;
  w.begin_object();
  w.string_member("status", "saved");
  w.string_member("rubriek", body.rubriek);
  w.key("accounts");
  w.unsigned_integer(body.account_ids.size());
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api
