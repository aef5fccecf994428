// The booking PDF handler: the booking from storage, the company's name from companies/, the
// page from bookings/booking_pdf.h.
#include "api/routes/booking_pdf_routes.h"

#include <fmt/format.h>

#include <ctime>

#include "api/request_context.h"
#include "api/routes/journals_routes.h"
#include "bookings/booking_pdf.h"
#include "companies/scenario_store.h"
#include "core/clock.h"

namespace mendavor::api {
namespace {

// Now in the process's local time zone, "%Y-%m-%d %H:%M".
std::string local_minute() {
  std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(clock::now()));
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min);
}

}  // namespace

Reply download_booking_pdf(RequestContext& ctx) {
  auto query = TRY(ctx.query<TransactionIdQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  const std::int64_t id = query.id.value_or(0);
  auto booking = TRY(ctx.storage().get_transaction(company, id));
  if (!booking) return std::unexpected(DomainError::not_found("Transaction", std::to_string(id)));
  // A company without a row or without a name is printed by its id.
  auto name = TRY(companies::company_name(ctx.pool(), company)).value_or(company);
  auto bytes = TRY(bookings::render_booking_pdf(name, *booking, local_minute()));
  http::Response response = http::Response::text(200, std::move(bytes));
  response.headers.set("content-type", "application/pdf");
  response.headers.set("content-disposition", fmt::format("inline; filename=\"boeking-{}.pdf\"", id));
  return response;
}

}  // namespace mendavor::api
