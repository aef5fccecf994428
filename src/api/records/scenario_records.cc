// The field tables of the scenario routes' body and query string.
#include "api/records/scenario_records.h"

#include "json/record.h"

namespace mendavor::json {

constexpr FieldDef<CreateScenarioBody> kCreateScenarioBodyFields[] = {
    field<&CreateScenarioBody::company_id>("company_id", Presence::Optional),
    field<&CreateScenarioBody::label>("label"),
    field<&CreateScenarioBody::note>("note", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(CreateScenarioBody, kCreateScenarioBodyFields)

constexpr FieldDef<ScenarioListQuery> kScenarioListQueryFields[] = {
    field<&ScenarioListQuery::parent_company_id>("parent_company_id", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(ScenarioListQuery, kScenarioListQueryFields)

}  // namespace mendavor::json
