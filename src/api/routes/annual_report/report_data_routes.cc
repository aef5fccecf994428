// GET /generate: the annual report's data set of a company and fiscal year as JSON; GET /pdf: the
// same laid out as the annual report's PDF.
#include "annual_report/report_data_builder.h"
#include "annual_report/report_pdf_builder.h"
#include "api/request_context.h"
#include "api/routes/annual_report/annual_report_records.h"
#include "api/routes/annual_report/handlers.h"
#include "api/routes/annual_report/report_data_render.h"
#include "http/content_disposition.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

using mendavor::annual_report::build_annual_report_data;
using mendavor::annual_report::render_annual_report_pdf;

Reply generate_annual_report(RequestContext& ctx) {
  auto query = TRY(ctx.query<AnnualReportQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const auto data = TRY(build_annual_report_data(ctx.pool(), company, query.fiscal_year,
                                                 query.post_result_destination.value_or(false),
                                                 query.exclude_result_accounts.value_or(false)));
  return json_text_response(annual_report_data_json(data));
}

Reply download_annual_report_pdf(RequestContext& ctx) {
  auto query = TRY(ctx.query<AnnualReportQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto pdf = TRY(render_annual_report_pdf(ctx.pool(), company, query.fiscal_year,
                                          query.post_result_destination.value_or(false),
                                          query.exclude_result_accounts.value_or(false)));
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", "application/pdf");
  response.headers.set("content-disposition", http::inline_disposition(pdf.file_name));
  response.body = std::move(pdf.bytes);
  return response;
}

}  // namespace mendavor::api::annual_report
