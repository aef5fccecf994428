// The field tables of the company administration's bodies and query strings.
#include "api/records/company_records.h"

#include "json/record.h"

namespace mendavor::json {

constexpr FieldDef<WorkflowBody> kWorkflowBodyFields[] = {
    field<&WorkflowBody::status>("status"),
    field<&WorkflowBody::note>("note", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(WorkflowBody, kWorkflowBodyFields)

constexpr FieldDef<PurgeQuery> kPurgeQueryFields[] = {
    field<&PurgeQuery::company_id>("company_id"),
    field<&PurgeQuery::confirm>("confirm", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(PurgeQuery, kPurgeQueryFields)

}  // namespace mendavor::json
