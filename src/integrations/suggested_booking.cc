// The JSON form of suggested bookings.
#include "integrations/suggested_booking.h"

#include "json/record.h"

namespace mendavor::json {

// These two field tables fix the stored JSON form of a suggested booking, and the functions below
// read and write through them. Each line is nested as its own record, so line members follow the
// first table. Reading goes through read_suggested_booking, which keeps the error, while
// parse_suggested_booking only drops it.
constexpr FieldDef<SuggestedLine> kSuggestedLineFields[] = {
    field<&SuggestedLine::account_id>("account_id"),
    field<&SuggestedLine::debit>("debit"),
    field<&SuggestedLine::credit>("credit"),
    field<&SuggestedLine::description>("description"),
    field<&SuggestedLine::relation_id>("relation_id", Presence::Optional, Omit::WhenEmpty),
    field<&SuggestedLine::matched_transaction_id>("matched_transaction_id", Presence::Optional, Omit::WhenEmpty),
};
MENDAVOR_JSON_FIELDS(SuggestedLine, kSuggestedLineFields)

constexpr FieldDef<SuggestedBooking> kSuggestedBookingFields[] = {
    field<&SuggestedBooking::date>("date"),
    field<&SuggestedBooking::description>("description"),
    field<&SuggestedBooking::lines>("lines"),
    field<&SuggestedBooking::issues>("issues"),
};
MENDAVOR_JSON_FIELDS(SuggestedBooking, kSuggestedBookingFields)

}  // namespace mendavor::json

namespace mendavor::integrations {

// Built on the reader below, so both accept exactly the same texts.
std::optional<SuggestedBooking> parse_suggested_booking(std::string_view text) {
  auto booking = read_suggested_booking(text);
  if (!booking) return std::nullopt;
  return std::move(*booking);
}

std::expected<SuggestedBooking, json::Error> read_suggested_booking(std::string_view text) {
  SuggestedBooking booking;
  json::Error error;
  // The whole text must be one booking; a failure part-way leaves `booking` half filled, and it is
  // discarded here.
  if (!json::read_whole(text, booking, error)) return std::unexpected(std::move(error));
  return booking;
}

std::string serialize_suggested_booking(const SuggestedBooking& booking) {
  return json::write_to_string(booking);
}

}  // namespace mendavor::integrations
