// The annual report's PDF: the data set, today's local date and the layout of
// annual_report/report_pdf.h.
#include "api/routes/annual_report/report_pdf.h"

#include <fmt/format.h>

#include "api/routes/annual_report/report_data.h"
#include "core/clock.h"

namespace mendavor::api::annual_report {
namespace {

bool is_plain_name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

}  // namespace

Result<AnnualReportPdf> render_annual_report_pdf(storage::Pool& pool, std::string_view company_id,
                                                 std::int32_t fiscal_year, bool post_result_destination,
                                                 bool exclude_result_accounts) {
  const auto data =
      TRY(build_annual_report_data(pool, company_id, fiscal_year, post_result_destination, exclude_result_accounts));
  return mendavor::annual_report::annual_report_pdf(data, clock::today_local());
}

std::string inline_disposition(std::string_view file_name) {
  std::string plain;
  std::string encoded;
  for (char c : file_name) {
    if (is_plain_name_byte(c)) {
      plain.push_back(c);
      encoded.push_back(c);
    } else {
      plain.push_back('_');
      encoded += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  if (plain == file_name) return fmt::format("inline; filename=\"{}\"", plain);
  return fmt::format("inline; filename=\"{}\"; filename*=UTF-8''{}", plain, encoded);
}

}  // namespace mendavor::api::annual_report
