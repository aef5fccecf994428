// The one-page A4 print of a booking: company name, booking head, one row per line (at most 39,
// the rest does not fit the page) and the totals of the rows drawn. The company name, journal,
// description, account and line descriptions are cut with an ellipsis to the room of their place.
//
//   std::string bytes = TRY(bookings::render_booking_pdf(company_name, booking, "2024-05-15 09:00"));
//
// Thread-safe (each call makes its own document).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/records.h"
#include "core/result.h"

namespace mendavor::bookings {

// The most line rows one page holds.
inline constexpr int kMaxPdfLineRows = 39;

// The PDF bytes of `booking`, whose lines are in ascending line number. `generated_at` is the
// local time printed at the foot ("%Y-%m-%d %H:%M"). Failure: the PDF writer's internal error.
Result<std::string> render_booking_pdf(std::string_view company_name, const Transaction& booking,
                                       std::string_view generated_at);
// The same printed now, in the process's local time zone.
Result<std::string> render_booking_pdf(std::string_view company_name, const Transaction& booking);

// The file name of the print: "boeking-{id}.pdf".
std::string booking_pdf_filename(std::int64_t id);

}  // namespace mendavor::bookings
