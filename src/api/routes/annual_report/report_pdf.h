// The annual report's PDF of one company and fiscal year, built from its data set on every call:
// for GET /api/v1/annual-report/pdf and for exports that pack one file per company.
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

namespace mendavor::api::annual_report {

using mendavor::annual_report::AnnualReportPdf;

// build_annual_report_data with these five values, laid out with today's date in the process's
// local time zone. Failure: the data set's error, unchanged (nothing is drawn); Internal only when
// the PDF library fails. Writes nothing; thread-safe.
Result<AnnualReportPdf> render_annual_report_pdf(storage::Pool& pool, std::string_view company_id,
                                                 std::int32_t fiscal_year, bool post_result_destination,
                                                 bool exclude_result_accounts);

// The Content-Disposition value that shows `file_name` inline: `inline; filename="..."`. A name
// of only [A-Za-z0-9._-] stands as it is; otherwise every other byte becomes "_" in `filename`
// and `filename*=UTF-8''` follows with the name percent-encoded, so that no company id can break
// the quoted value or the header.
std::string inline_disposition(std::string_view file_name);

}  // namespace mendavor::api::annual_report
