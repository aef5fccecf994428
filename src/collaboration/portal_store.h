// The client portal's statements on the books: the company's bookings a page at a time, the counts
// of the dashboard, and the private mark of one booking.
//
// Every statement filters on the company and binds its values; only the two fixed filter clauses
// are ever added to a statement's text. Each function borrows a pooled connection per statement
// (no transaction spans two of them) and may run on any handler thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::collaboration::client_portal {

// Which bookings a list selects by their private mark.
enum class PrivacyFilter { all, business, private_only };

// "business" and "private" exactly; every other text (another case, "all", empty) and none: all.
PrivacyFilter privacy_filter(std::optional<std::string_view> filter);

// One booking as the portal shows it.
struct PortalBooking {
  std::int64_t id = 0;
  std::string date;
  std::string journal_id;
  std::string description;
  bool is_private = false;
};

// The number of the company's bookings the filter selects. Failure: Storage.
Result<std::int64_t> count_bookings(storage::Pool& pool, std::string_view company_id, PrivacyFilter filter);

// One page of the company's bookings the filter selects, newest date first and the highest id
// first within a date. Failure: Storage.
Result<std::vector<PortalBooking>> list_bookings(storage::Pool& pool, std::string_view company_id, PrivacyFilter filter,
                                                 std::int64_t limit, std::int64_t offset);

// The ten latest bookings of the company (the dashboard's list). Failure: Storage.
Result<std::vector<PortalBooking>> latest_bookings(storage::Pool& pool, std::string_view company_id);

// A booking of the list with the sum of its Debit lines (0 without one).
struct ListedBooking {
  PortalBooking booking;
  Decimal debit_total;
};

// A page of the list and the number of bookings the filter selects.
struct BookingPage {
  std::vector<ListedBooking> items;
  std::int64_t total = 0;
};

// Page `page` (from 1) of `per_page` bookings the filter selects, each with its debit total. A
// failing count is 0 and failing totals are 0 for every row (both logged at warn). Failure:
// Storage when the page itself cannot be read.
Result<BookingPage> booking_page(storage::Pool& pool, std::string_view company_id, PrivacyFilter filter,
                                 std::uint32_t page, std::uint32_t per_page);

// The dashboard's four counts. A count whose statement fails is 0 (and logged at warn).
struct DashboardCounts {
  std::int64_t total_transactions = 0;
  std::int64_t private_transactions = 0;
  std::int64_t pending_uploads = 0;
  std::int64_t processed_uploads = 0;
};
DashboardCounts dashboard_counts(storage::Pool& pool, std::string_view company_id);

// Flips the private mark of the booking in one statement, so that two toggles arriving together
// flip it twice; the new mark, or nothing when the company has no such booking. Failure: Storage.
Result<std::optional<bool>> toggle_private(storage::Pool& pool, std::string_view company_id, std::int64_t id);

}  // namespace mendavor::collaboration::client_portal
