// The field tables of the scenario routes' body and query string.
#include "api/records/scenario_records.h"

#include "json/record.h"

namespace mendavor::json {

const RecordDesc<CreateScenarioBody>& Codec<CreateScenarioBody>::desc() {
  static constexpr FieldDef<CreateScenarioBody> kFields[] = {
      field<&CreateScenarioBody::company_id>("company_id", Presence::Optional),
      field<&CreateScenarioBody::label>("label"),
      field<&CreateScenarioBody::note>("note", Presence::Optional),
  };
  static constexpr RecordDesc<CreateScenarioBody> kDesc{"CreateScenarioBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(CreateScenarioBody)

const RecordDesc<ScenarioListQuery>& Codec<ScenarioListQuery>::desc() {
  static constexpr FieldDef<ScenarioListQuery> kFields[] = {
      field<&ScenarioListQuery::parent_company_id>("parent_company_id", Presence::Optional),
  };
  static constexpr RecordDesc<ScenarioListQuery> kDesc{"ScenarioListQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ScenarioListQuery)

}  // namespace mendavor::json
