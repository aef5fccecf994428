// The anomaly list of a company: the booking lines of its last five fiscal years loaded by index,
// the bookings of quarters without a filed quarterly VAT return as candidates, the detection run
// on them, the user's dismissals taken out, and what is left grouped per booking, newest first.
//
// Reads only; each of its four statements borrows one pooled connection. Thread-safe. Called by
// the anomaly list route and (for the number of bookings) by the start screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bookings/anomaly_detection.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::bookings {

// One booking with its undismissed anomalies, in the order the detection reported them.
struct TransactionAnomalies {
  std::int64_t transaction_id = 0;
  std::string date;  // as stored
  std::string description;
  std::string journal_id;
  std::vector<Anomaly> anomalies;
};

// What the rendering of the anomalies shows beside the ids.
struct AnomalyLabels {
  std::unordered_map<std::string, std::string> account_descriptions;
  std::unordered_map<std::string, std::string> relation_names;
};

struct AnomalyList {
  std::vector<TransactionAnomalies> items;  // by date descending (bytes), then booking id descending
  AnomalyLabels labels;
};

// The list for `company_id`. Reversal bookings and the bookings they reverse take no part, not
// even as history; fiscal years before the current local year minus 4 are not loaded.
// Failure: Storage with the database's text when a statement fails; Internal when a stored
// booking lacks a required column or the amounts leave the decimal range.
Result<AnomalyList> list_anomalies(storage::Pool& pool, std::string_view company_id);

// Marks anomaly `anomaly_type` of the company's booking `transaction_id` as dismissed now by
// `user_id` (none for an API key), so the list leaves it out; dismissing it again renews the mark.
// The kind is the caller's to check. Failure: NotFound ("Transaction", number) when the company has
// no such booking; Storage.
Result<void> dismiss_anomaly(storage::Pool& pool, std::string_view company_id, std::int64_t transaction_id,
                             std::string_view anomaly_type, const std::optional<std::string>& user_id);

}  // namespace mendavor::bookings
