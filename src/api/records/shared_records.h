// Records exchanged by several API modules that the domain core does not hold: the one-record
// request and dated VAT rates; and their JSON forms (fields in declaration
// order). The bookings proposed by integrations (SuggestedBooking) come from the integrations
// room, which reads them too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "integrations/suggested_booking.h"  // SuggestedBooking, SuggestedLine
#include "json/codec_fwd.h"

namespace mendavor {

// The request body naming one record to act on.
struct IdPayload {
  std::string id;
  std::optional<std::string> company_id;  // absent: the module decides

  friend bool operator==(const IdPayload&, const IdPayload&) = default;
};

// A rate of a VAT code valid from a date (until an optional end date).
struct VatRatePeriod {
  std::optional<std::int64_t> id;
  std::string company_id;
  std::string vat_code_id;
  Decimal rate;  // percent
  Date valid_from{};
  std::optional<Date> valid_to;
  std::optional<std::string> description;

  friend bool operator==(const VatRatePeriod&, const VatRatePeriod&) = default;
};

}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(IdPayload);
MENDAVOR_JSON_RECORD(VatRatePeriod);

}  // namespace mendavor::json
