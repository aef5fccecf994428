// The request records of the booking templates under /api/v1/templates: the JSON form of the
// template a save sends (templates::BookingTemplate), and the bodies of the two run routes.
// Amounts and sides of the lines stay text (see templates/template_lines.h); unknown keys are
// skipped, a key given twice is refused, and the array form (values in field order) is read as
// well.
#pragma once

#include <optional>
#include <string>

#include "json/codec_fwd.h"
#include "templates/template_store.h"

namespace mendavor {

// POST /api/v1/templates/run-recurring.
struct RunBody {
  std::optional<std::string> company_id;  // absent or null: "default"
};

// POST /api/v1/templates/run-one.
struct RunOneBody {
  std::optional<std::string> company_id;  // absent or null: "default"
  std::string id;
};

}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(templates::BookingTemplate);
MENDAVOR_JSON_RECORD(RunBody);
MENDAVOR_JSON_RECORD(RunOneBody);

}  // namespace mendavor::json
