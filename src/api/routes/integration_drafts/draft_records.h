// The request records of the draft review queue: the list's query, the update body and the
// confirm body. The draft itself is named by the shared IdPayload in the query string.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "integrations/suggested_booking.h"
#include "json/codec_fwd.h"

namespace mendavor::api::integration_drafts {

// GET /: which drafts to list. Absent: company "default", status "pending_review", every
// integration, 200 rows. A present value, also an empty one, is used as sent.
struct DraftListParams {
  std::optional<std::string> company_id;
  std::optional<std::string> status;
  std::optional<std::string> integration_id;
  std::optional<std::int64_t> limit;
};

// POST /update: absent and null both keep the stored value. Also read from an array of at most
// three values in this order.
struct UpdateBody {
  std::optional<SuggestedBooking> suggestion;
  std::optional<std::string> matched_invoice_id;
  std::optional<std::string> matched_relation_id;
};

// POST /confirm: the journal to book into instead of the integration's sync journal. Also read
// from an array whose first value is the journal (an empty array names none).
struct ConfirmBody {
  std::optional<std::string> journal_id;
};

}  // namespace mendavor::api::integration_drafts

namespace mendavor::json {
MENDAVOR_JSON_RECORD(api::integration_drafts::DraftListParams);
MENDAVOR_JSON_RECORD(api::integration_drafts::UpdateBody);
MENDAVOR_JSON_RECORD(api::integration_drafts::ConfirmBody);
}  // namespace mendavor::json
