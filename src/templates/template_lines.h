// A booking template's lines and the compact JSON text they are stored in (`booking_templates.lines`).
// The text is read back by the recurring bookings, the bank import and the forecast, so its form
// is fixed: an array of objects with exactly five members in a fixed order, no white space.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec_fwd.h"
#include "json/error.h"

namespace mendavor::templates {

// One line as the client sent it: `amount` and `debit_credit` are kept as text; a save checks
// them (check_template_lines) and the booking checks them again, since a stored row may predate
// that check.
struct TemplateLine {
  std::string account_id;
  std::string description;
  std::optional<std::string> amount;  // absent or null: books 0
  std::string debit_credit;           // "Debit" or "Credit" to be bookable
  std::optional<std::string> relation_id;

  friend bool operator==(const TemplateLine&, const TemplateLine&) = default;
};

// The stored text: `[{"account_id":..,"description":..,"amount":..,"debit_credit":..,"relation_id":..},...]`.
// Cannot fail.
std::string serialize_template_lines(const std::vector<TemplateLine>& lines);

// The stored text back into lines: one JSON array (white space around it allowed) of TemplateLine
// records. Failure: the reader's error (message, position and path).
std::expected<std::vector<TemplateLine>, json::Error> parse_template_lines(std::string_view text);

}  // namespace mendavor::templates

namespace mendavor::json {

MENDAVOR_JSON_RECORD(templates::TemplateLine);

}  // namespace mendavor::json
