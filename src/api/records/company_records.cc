// The field tables of the company administration's bodies and query strings.
#include "api/records/company_records.h"

#include "json/record.h"

namespace mendavor::json {

const RecordDesc<CreateCompanyBody>& Codec<CreateCompanyBody>::desc() {
  static constexpr FieldDef<CreateCompanyBody> kFields[] = {
      field<&CreateCompanyBody::id>("id"),
      field<&CreateCompanyBody::name>("name"),
  };
  static constexpr RecordDesc<CreateCompanyBody> kDesc{"CreateCompanyBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(CreateCompanyBody)

const RecordDesc<WorkflowBody>& Codec<WorkflowBody>::desc() {
  static constexpr FieldDef<WorkflowBody> kFields[] = {
      field<&WorkflowBody::status>("status"),
      field<&WorkflowBody::note>("note", Presence::Optional),
  };
  static constexpr RecordDesc<WorkflowBody> kDesc{"WorkflowBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(WorkflowBody)

const RecordDesc<PurgeQuery>& Codec<PurgeQuery>::desc() {
  static constexpr FieldDef<PurgeQuery> kFields[] = {
      field<&PurgeQuery::company_id>("company_id"),
      field<&PurgeQuery::confirm>("confirm", Presence::Optional),
  };
  static constexpr RecordDesc<PurgeQuery> kDesc{"PurgeQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(PurgeQuery)

}  // namespace mendavor::json
