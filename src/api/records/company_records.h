// The bodies and query strings of the company administration (/api/v1/companies), read with
// api::read_json_record and api::read_query_record. Unknown keys are skipped, a repeated key and a
// missing required one are refused; texts take strings only. Bodies may also be an array of
// their values in field order (["open",null]).
//
//   CreateCompanyBody  POST /  (records/company_records.h: a held company change carries it too)
//   WorkflowBody       PUT  /{id}/workflow
//   PurgeQuery         POST /purge
#pragma once

#include <optional>
#include <string>

#include "json/codec_fwd.h"

namespace mendavor {

struct WorkflowBody {
  std::string status;
  std::optional<std::string> note;  // absent or null: no note (an earlier one is cleared)
};

struct PurgeQuery {
  std::string company_id;
  std::optional<std::string> confirm;  // must be exactly "YES"
};

}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(WorkflowBody);
MENDAVOR_JSON_RECORD(PurgeQuery);

}  // namespace mendavor::json
