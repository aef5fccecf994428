// The annual report's PDF: the data set, today's local date and the layout of
// annual_report/report_pdf.h.
#include "annual_report/report_pdf_builder.h"

#include "annual_report/report_data_builder.h"
#include "core/clock.h"

namespace mendavor::annual_report {

Result<AnnualReportPdf> render_annual_report_pdf(storage::Pool& pool, std::string_view company_id,
                                                 std::int32_t fiscal_year, bool post_result_destination,
                                                 bool exclude_result_accounts) {
  const auto data =
      TRY(build_annual_report_data(pool, company_id, fiscal_year, post_result_destination, exclude_result_accounts));
  return annual_report_pdf(data, clock::today_local());
}

}  // namespace mendavor::annual_report
