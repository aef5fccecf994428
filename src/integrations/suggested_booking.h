// SuggestedBooking: the booking a provider proposes for one fetched event, stored as JSON text in
// integration_events.suggested_lines_json. Written by the providers and the draft update route,
// read back by the draft confirm and the draft review routes; this is its one JSON form.
//
// JSON form: {"date": "YYYY-MM-DD", "description": "...", "lines": [SuggestedLine...], "issues":
// ["..."]}. All four members are required, a member given twice is refused, unknown members are
// skipped. A line: account_id, debit, credit (decimals as JSON strings only: "12.50"), description
// required; relation_id and matched_transaction_id may be absent or null, and writers leave them
// out when empty.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "json/codec_fwd.h"
#include "json/error.h"

namespace mendavor {

// One line of a proposed booking.
struct SuggestedLine {
  std::string account_id;
  Decimal debit;
  Decimal credit;
  std::string description;
  std::optional<std::string> relation_id;
  std::optional<std::string> matched_transaction_id;

  friend bool operator==(const SuggestedLine&, const SuggestedLine&) = default;
};

// A booking proposed by an integration, confirmed into a real booking later. `date` is kept as
// the text the integration gave; it is read as "%Y-%m-%d" when booked.
struct SuggestedBooking {
  std::string date;
  std::string description;
  std::vector<SuggestedLine> lines;
  std::vector<std::string> issues;

  friend bool operator==(const SuggestedBooking&, const SuggestedBooking&) = default;
};

}  // namespace mendavor

namespace mendavor::integrations {

// The suggestion in `text`, or none when the text does not read as one (the reason is dropped).
std::optional<SuggestedBooking> parse_suggested_booking(std::string_view text);

// The same, or the reading error: the first problem only, its message one of "missing field
// `x`", "duplicate field `x`", "invalid type: ..., expected ...", "invalid value: ..., expected a
// Decimal type representing a fixed-point number", "invalid length n, expected struct
// SuggestedLine with 6 elements", "trailing characters", with the member path and position.
std::expected<SuggestedBooking, json::Error> read_suggested_booking(std::string_view text);

// The stored JSON text of `booking`: compact, keys in member order, relation_id and
// matched_transaction_id left out when absent, amounts as strings in their own scale ("100.00").
std::string serialize_suggested_booking(const SuggestedBooking& booking);

// The earlier name of serialize_suggested_booking, kept for the provider code that calls it.
inline std::string write_suggested_booking(const SuggestedBooking& booking) {
  return serialize_suggested_booking(booking);
}

}  // namespace mendavor::integrations

namespace mendavor::json {
MENDAVOR_JSON_RECORD(SuggestedLine);
MENDAVOR_JSON_RECORD(SuggestedBooking);
}  // namespace mendavor::json
