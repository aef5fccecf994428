// The request records of the booking templates under /api/v1/templates: the template a save
// sends, and the bodies of the two run routes. Amounts and sides of the lines stay text (see
// templates/template_lines.h); unknown keys are skipped, a key given twice is refused, and the
// array form (values in field order) is read as well.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/codec_fwd.h"
#include "templates/template_lines.h"

namespace mendavor {

// POST /api/v1/templates: one template, new (no id) or replacing one of the same company.
struct BookingTemplate {
  std::optional<std::string> id;  // absent or null: a new UUID; any text (even empty) as given
  std::string company_id;
  std::string name;
  std::optional<std::string> description;
  std::string journal_id;
  std::vector<templates::TemplateLine> lines;
  std::optional<std::string> relation_id;
  std::optional<std::string> match_iban;
  std::optional<std::string> match_name_contains;
  std::optional<bool> is_recurring;  // absent or null: false
  std::optional<std::string> recurrence_interval;
  std::optional<std::int32_t> recurring_day;
  std::optional<std::string> next_run_date;
  std::optional<std::string> last_run_date;  // read and ignored: only runs write it
};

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

MENDAVOR_JSON_RECORD(BookingTemplate);
MENDAVOR_JSON_RECORD(RunBody);
MENDAVOR_JSON_RECORD(RunOneBody);

}  // namespace mendavor::json
