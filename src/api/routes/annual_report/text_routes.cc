// The report's narrative texts (one per company and key), the default texts of a legal form, and
// the application of the default layout to a company without sections.
#include "api/routes/annual_report/handlers.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "annual_report/annual_report_store.h"
#include "annual_report/report_template.h"
#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/annual_report_records.h"
#include "core/validation.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace store = mendavor::annual_report::store;

using mendavor::annual_report::build_default_report_template;
using mendavor::annual_report::is_valid_legal_form;
using mendavor::annual_report::LEGAL_FORM_CODES;

Reply list_annual_report_texts(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  json::Value::Object texts;
  for (auto& [key, value] : TRY(store::list_texts(ctx.pool(), company))) texts.emplace_back(key, std::move(value));
  return json_response(json::Value(std::move(texts)));
}

// The key is stored and answered as sent; only a blank one is refused.
Reply upsert_annual_report_text(RequestContext& ctx) {
  auto body = TRY(ctx.body<UpsertTextBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  if (is_blank(body.key)) return fail(validation_error("key is required"));
  TRY(store::upsert_text(ctx.pool(), company, body.key, body.value));
  return object_response({{"status", "saved"}, {"key", body.key}});
}

// The client names the legal form; nothing is read from the company or the database.
Reply get_text_defaults(RequestContext& ctx) {
  auto query = TRY(ctx.query<TextDefaultsQuery>());
  if (!is_valid_legal_form(query.legal_form)) {
    return fail(validation_error(fmt::format("Invalid legal_form '{}'", query.legal_form)));
  }
  json::Value::Object texts;
  for (const auto& text : build_default_report_template(query.legal_form).texts)
    texts.emplace_back(text.key, text.value);
  return json_response(json::Value(std::move(texts)));
}

// The legal form is checked before anything is read; the store refuses a company that already
// has sections.
Reply apply_report_template(RequestContext& ctx) {
  auto query = TRY(ctx.query<ApplyTemplateQuery>());
  if (!is_valid_legal_form(query.legal_form)) {
    return fail(validation_error(fmt::format("Invalid legal_form '{}' (must be one of: {})", query.legal_form,
                                             fmt::join(LEGAL_FORM_CODES, ", "))));
  }
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const auto layout = build_default_report_template(query.legal_form);
  TRY(store::apply_report_template(ctx.pool(), company, layout));
  return object_response({{"status", "applied"},
                          {"legal_form", query.legal_form},
                          {"sections_created", static_cast<std::int64_t>(layout.sections.size())},
                          {"texts_created", static_cast<std::int64_t>(layout.texts.size())}});
}

}  // namespace mendavor::api::annual_report
