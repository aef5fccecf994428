// SuggestedBooking: the booking a provider proposes for one fetched event, stored as JSON text in
// integration_events.suggested_lines_json. Written by the providers, read back by the draft
// confirm and the draft review routes; this is its one reader and writer.
//
// JSON form: {"date": "YYYY-MM-DD", "description": "...", "lines": [SuggestedLine...], "issues":
// ["..."]}. All four members are required, a member given twice is refused, unknown members are
// skipped. A line: account_id, debit, credit (decimals as JSON strings only: "12.50"), description
// required; relation_id and matched_transaction_id may be absent or null.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "json/codec_fwd.h"

namespace mendavor::integrations {

struct SuggestedLine {
  std::string account_id;
  Decimal debit;
  Decimal credit;
  std::string description;
  std::optional<std::string> relation_id;
  std::optional<std::string> matched_transaction_id;
};

struct SuggestedBooking {
  std::string date;  // as stored; read as "%Y-%m-%d" when booked
  std::string description;
  std::vector<SuggestedLine> lines;
  std::vector<std::string> issues;
};

// The suggestion in `text`, or none when the text does not read as one (the reason is dropped).
std::optional<SuggestedBooking> parse_suggested_booking(std::string_view text);

// The stored JSON text of `booking`.
std::string write_suggested_booking(const SuggestedBooking& booking);

}  // namespace mendavor::integrations

namespace mendavor::json {
MENDAVOR_JSON_RECORD(integrations::SuggestedLine);
MENDAVOR_JSON_RECORD(integrations::SuggestedBooking);
}  // namespace mendavor::json
