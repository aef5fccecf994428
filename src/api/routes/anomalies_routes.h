// The anomaly module under /api/v1/anomalies: GET / (the company's bookings with undismissed
// anomalies, newest first) and POST /dismiss (marks one kind of anomaly of one booking as
// checked). Also the JSON form of one anomaly.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bookings/anomaly_detection.h"
#include "bookings/anomaly_list.h"

namespace mendavor::json {
class Writer;
}

namespace mendavor::api {

// One anomaly as a JSON object: "type" first, then the fields of its kind, amounts as texts with
// exactly two decimals (cut, not rounded; a negative amount shows as 0.00), descriptions and
// names from `labels` (empty texts when unknown).
void render_anomaly(json::Writer& w, const bookings::Anomaly& anomaly, const bookings::AnomalyLabels& labels);

// One label per account id, in order: "id — description" when the account has a non-empty
// description, else the id alone.
std::vector<std::string> account_labels(const std::vector<std::string>& account_ids,
                                        const std::unordered_map<std::string, std::string>& descriptions);

// An amount as the anomaly list shows it: raised to zero when negative, exactly two decimals,
// further decimals cut off.
std::string anomaly_amount_text(const Decimal& amount);

}  // namespace mendavor::api
