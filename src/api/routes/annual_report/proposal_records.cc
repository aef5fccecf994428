// The field tables of the proposal and multi-year records.
#include "api/routes/annual_report/proposal_records.h"

#include "json/record.h"

namespace mendavor::json {

using api::annual_report::AutoAssignBody;
using api::annual_report::MultiYearQuery;

const RecordDesc<AutoAssignBody>& Codec<AutoAssignBody>::desc() {
  static constexpr FieldDef<AutoAssignBody> kFields[] = {
      field<&AutoAssignBody::company_id>("company_id", Presence::Optional),
  };
  static constexpr RecordDesc<AutoAssignBody> kDesc{"AutoAssignBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(AutoAssignBody)

const RecordDesc<MultiYearQuery>& Codec<MultiYearQuery>::desc() {
  static constexpr FieldDef<MultiYearQuery> kFields[] = {
      field<&MultiYearQuery::company_id>("company_id", Presence::Optional),
      field<&MultiYearQuery::fiscal_year>("fiscal_year", Presence::Optional),
      field<&MultiYearQuery::years>("years", Presence::Optional),
  };
  static constexpr RecordDesc<MultiYearQuery> kDesc{"MultiYearQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(MultiYearQuery)

}  // namespace mendavor::json
