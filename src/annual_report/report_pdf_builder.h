// The annual report's PDF of one company and fiscal year, built from its data set on every call:
// for the API's PDF answer and for exports that pack one file per company.
//
//   auto pdf = TRY(render_annual_report_pdf(pool, "acme", 2024, false, false));
//   // pdf.file_name "jaarrekening-2024-acme.pdf", pdf.bytes the file
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "annual_report/report_pdf.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::annual_report {

// build_annual_report_data with these five values, laid out with today's date in the process's
// local time zone. Failure: the data set's error, unchanged (nothing is drawn); Internal only when
// the PDF library fails. Writes nothing; thread-safe.
Result<AnnualReportPdf> render_annual_report_pdf(storage::Pool& pool, std::string_view company_id,
                                                 std::int32_t fiscal_year, bool post_result_destination,
                                                 bool exclude_result_accounts);

}  // namespace mendavor::annual_report
