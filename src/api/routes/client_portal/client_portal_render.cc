// The answers of the client portal's routes.
#include "api/routes/client_portal/client_portal_render.h"

#include <charconv>
#include <string_view>
#include <utility>

#include "json/writer.h"

namespace mendavor::api::client_portal_render {
namespace {

using collaboration::client_portal::PortalBooking;

// Opens a booking's object with the members the list and the dashboard share; the caller closes it.
void write_booking_members(json::Writer& w, const PortalBooking& booking) {
  // The object stays open so that a caller can add members of its own; each call therefore needs a
  // matching end_object().
  w.begin_object();
  w.key("id");
  w.integer(booking.id);
  w.string_member("date", booking.date);
  w.string_member("journal_id", booking.journal_id);
  w.string_member("description", booking.description);
  w.key("is_private");
  w.boolean(booking.is_private);
}

// The exact total as the nearest double, read from its decimal text: 121.00 -> 121.0.
double total_as_double(const Decimal& total) {
  // Kept in a named string because from_chars reads through pointers into it. from_chars ignores
  // the locale, so the decimal point is always a dot.
  const std::string text = total.to_string();
  // Also the answer when the text does not parse: from_chars then leaves `value` untouched, and
  // its result is not checked.
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

std::string dashboard_json(const collaboration::client_portal::DashboardCounts& counts,
                           const std::vector<PortalBooking>& latest) {
  json::Writer w;
  w.begin_object();
  // The first pair spells out its type so that the braced list has one element type; the others
  // convert to it. The list's order is the order of the members in the answer.
  for (auto [name, value] : {std::pair<std::string_view, std::int64_t>{"total_transactions", counts.total_transactions},
                             {"private_transactions", counts.private_transactions},
                             {"pending_uploads", counts.pending_uploads},
                             {"processed_uploads", counts.processed_uploads}}) {
    w.key(name);
    w.integer(value);
  }
  w.key("recent_transactions");
  w.begin_array();
  for (const PortalBooking& booking : latest) {
    write_booking_members(w, booking);
    // Nothing is added to the shared members here, whereas transactions_json puts debit_total in
    // before closing.
    w.end_object();
  }
  w.end_array();
  w.end_object();
  // take() is called on the moved writer as the last step, once every object and array has been
  // closed.
  return std::move(w).take();
}

std::string transactions_json(const std::vector<PortalBooking>& items,
                              const std::unordered_map<std::int64_t, Decimal>& debit_totals, std::int64_t total,
                              std::uint32_t page, std::uint32_t per_page) {
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const PortalBooking& booking : items) {
    write_booking_members(w, booking);
    // Starts anew for each booking, so one missing from the map cannot inherit the previous row's
    // total.
    Decimal debit;
    if (auto found = debit_totals.find(booking.id); found != debit_totals.end()) debit = found->second;
    w.key("debit_total");
    w.number(total_as_double(debit));
    w.end_object();
  }
  w.end_array();
  w.key("total");
  // Written as passed in, not derived from `items`: page 1 may hold 50 rows while the total says
  // 120.
  w.integer(total);
  w.key("page");
  w.unsigned_integer(page);
  w.key("per_page");
  w.unsigned_integer(per_page);
  w.end_object();
  return std::move(w).take();
}

// Writes the mark it is given and flips nothing itself, so the caller must pass the state after
// the change.
std::string private_mark_json(std::int64_t id, bool is_private) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", "ok");
  w.key("id");
  w.integer(id);
  w.key("is_private");
  w.boolean(is_private);
  w.end_object();
  return std::move(w).take();
}

std::string uploaded_json(const std::vector<UploadedFile>& files) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", "uploaded");
  w.key("files");
  // Entries keep the vector's order, and an empty vector still gives "files":[] with the status
  // "uploaded".
  w.begin_array();
  for (const UploadedFile& file : files) {
    w.begin_object();
    w.key("message_id");
    w.integer(file.message_id);
    w.string_member("filename", file.filename);
    w.key("bytes");
    w.unsigned_integer(file.bytes);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return std::move(w).take();
}

}  // namespace mendavor::api::client_portal_render
