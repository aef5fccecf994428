// The anomaly module under /api/v1/anomalies: GET / (the company's bookings with undismissed
// anomalies, newest first) and POST /dismiss (marks one kind of anomaly of one booking as
// checked). Also the JSON form of one anomaly as shown (bookings/anomaly_view.h): "type" first,
// then only the fields of its kind.
#pragma once

#include "bookings/anomaly_view.h"
#include "json/codec_fwd.h"

namespace mendavor::json {

MENDAVOR_JSON_RECORD(bookings::AnomalyView);
MENDAVOR_JSON_RECORD(bookings::ListedBooking);

}  // namespace mendavor::json
