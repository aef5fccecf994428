// The routes of the chart-of-accounts templates under /api/v1/coa-templates: the catalogue (with an
// optional country filter), one template in full, and applying a template to a company. The
// catalogue is loaded afresh on every request (coa/template_catalogue.h), so a file laid in the
// local folder shows at once.
#include "api/routes/mounts.h"

#include "api/request_context.h"
#include "api/router.h"
#include "coa/chart_template.h"
#include "coa/template_apply.h"
#include "coa/template_catalogue.h"
#include "json/record.h"

namespace mendavor::api::coa_templates {

struct TemplateListQuery {
  std::optional<std::string> country;
};

struct ApplyBody {
  std::optional<std::string> company_id;  // absent, null or blank: the default company
  std::string template_id;
  std::optional<std::vector<std::string>> selected_account_ids;  // absent or null: every account
};

}  // namespace mendavor::api::coa_templates

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::coa_templates::TemplateListQuery);
MENDAVOR_JSON_RECORD(api::coa_templates::ApplyBody);

constexpr FieldDef<api::coa_templates::TemplateListQuery> kTemplateListQueryFields[] = {
    field<&api::coa_templates::TemplateListQuery::country>("country", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::coa_templates::TemplateListQuery, kTemplateListQueryFields)

constexpr FieldDef<api::coa_templates::ApplyBody> kApplyBodyFields[] = {
    field<&api::coa_templates::ApplyBody::company_id>("company_id", Presence::Optional),
    field<&api::coa_templates::ApplyBody::template_id>("template_id"),
    field<&api::coa_templates::ApplyBody::selected_account_ids>("selected_account_ids", Presence::OptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(api::coa_templates::ApplyBody, kApplyBodyFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using coa_templates::ApplyBody;
using coa_templates::TemplateListQuery;

Reply list_coa_templates(RequestContext& ctx);
Reply get_coa_template(RequestContext& ctx);
Reply apply_coa_template(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/", list_coa_templates},
    {"POST", "/apply", apply_coa_template, key_in_company("ledger.manage")},
    {"GET", "/{id}", get_coa_template},
};

DomainError template_not_found(std::string id) {
  return DomainError::not_found("coa-template", std::move(id));
}

// GET /: {"items": [summary, ...]} in catalogue (id) order, only the templates of `country` when
// it is given (an empty value included).
Reply list_coa_templates(RequestContext& ctx) {
  auto query = TRY(ctx.query<TemplateListQuery>());
  auto templates = coa::templates_of_country(coa::load_templates(coa::local_template_dir()), query.country);
  return items_response(coa::template_summaries(templates));
}

// GET /{id}: the whole template; 404 NotFound("coa-template", id) when no template has the id.
Reply get_coa_template(RequestContext& ctx) {
  auto id = TRY(ctx.param("id"));
  auto found = coa::find_template(coa::local_template_dir(), id);
  if (!found) return std::unexpected(template_not_found(std::move(id)));
  return json_response(*found);
}

// POST /apply: creates the template's missing journals and accounts in the company, in one
// transaction. The company check comes first, so an unknown template in a company the caller may
// not reach answers 403, not 404.
Reply apply_coa_template(RequestContext& ctx) {
  auto body = TRY(ctx.body<ApplyBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  auto found = coa::find_template(coa::local_template_dir(), body.template_id);
  if (!found) return std::unexpected(template_not_found(body.template_id));
  auto result = TRY(coa::apply_template(ctx.pool(), company, *found, body.selected_account_ids));

  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("applied");
  w.key("template_id");
  w.string(found->id);
  w.key("result");
  json::Codec<coa::ApplyResult>::write(w, result);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

void mount_coa_templates(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
