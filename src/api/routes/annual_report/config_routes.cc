// The export of a company's whole annual report configuration as one JSON document, and its
// import into the same or another company (a copy between companies is an export of the one and
// an import into the other).
#include "annual_report/config_store.h"
#include "api/permissions.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/routes/annual_report/annual_report_records.h"
#include "api/routes/annual_report/handlers.h"
#include "core/clock.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace store = mendavor::annual_report::store;
using mendavor::annual_report::AnnualReportConfig;
using mendavor::annual_report::document_source_company;
using mendavor::annual_report::write_config_document;

namespace {

// Global rules are seen by every company, so only an installation administrator writes them, and
// not through an API key bound to one company.
bool may_write_global_rules(const RequestContext& ctx) {
  const Principal& principal = ctx.principal();
  if (principal.kind == Principal::Kind::ApiKey && !principal.key_company.empty()) return false;
  return caller_is_installation_admin(ctx.state(), ctx.request());
}

}  // namespace

Reply export_report_config(RequestContext& ctx) {
  auto query = TRY(ctx.query<ConfigExportQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const bool include_global_rules = query.include_global_rules.value_or(false);
  const AnnualReportConfig config = TRY(store::read_report_config(ctx.pool(), company, include_global_rules));
  return json_text_response(
      write_config_document(config, clock::to_rfc3339(clock::now()), company, include_global_rules));
}

// The target is the body's company, else the one the document names, else `default`; the caller
// must reach it (and hold the registers' key there) before anything is read.
Reply import_report_config(RequestContext& ctx) {
  auto body = TRY(ctx.body<ConfigImportBody>());
  const std::string named =
      body.company_id.value_or(document_source_company(body.data).value_or(std::string(kDefaultCompany)));
  auto company = TRY(ctx.require_exact_company_access(named));
  TRY(store::import_config_document(ctx.pool(), company, body.data, body.mode == "replace",
                                    may_write_global_rules(ctx)));
  return object_response({{"status", "imported"}, {"target_company_id", company}, {"mode", body.mode}});
}

}  // namespace mendavor::api::annual_report
