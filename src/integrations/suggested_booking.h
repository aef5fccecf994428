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

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "json/codec_fwd.h"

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

// The stored JSON text of `booking`.
std::string write_suggested_booking(const SuggestedBooking& booking);

}  // namespace mendavor::integrations

namespace mendavor::json {
MENDAVOR_JSON_RECORD(SuggestedLine);
MENDAVOR_JSON_RECORD(SuggestedBooking);
}  // namespace mendavor::json
