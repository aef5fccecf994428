// The body and query string of the scenario routes (/api/v1/scenarios), read with
// api::read_json_record and api::read_query_record. Unknown keys are skipped, a repeated key and a
// missing required one are refused; texts take strings only. The body may also be an array of
// exactly its three values in field order (["acme","Investering",null]).
//
//   CreateScenarioBody  POST /
//   ScenarioListQuery   GET  /
#pragma once

#include <optional>
#include <string>

#include "json/codec_fwd.h"

namespace mendavor {

struct CreateScenarioBody {
  std::optional<std::string> company_id;  // the parent; absent, null or blank: "default"
  std::string label;                      // trimmed; must not be blank
  std::optional<std::string> note;        // stored exactly as sent
};

struct ScenarioListQuery {
  std::optional<std::string> parent_company_id;  // absent or blank: "default"
};

}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(CreateScenarioBody);
MENDAVOR_JSON_RECORD(ScenarioListQuery);

}  // namespace mendavor::json
