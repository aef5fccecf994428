// The field tables of the proposal and multi-year records.
#include "api/routes/annual_report/proposal_records.h"

#include "json/record.h"

namespace mendavor::json {

using api::annual_report::AutoAssignBody;
using api::annual_report::MultiYearQuery;

// Names the members of two request records and marks each optional, so an empty object or a query
// without parameters is accepted.
constexpr FieldDef<AutoAssignBody> kAutoAssignBodyFields[] = {
    field<&AutoAssignBody::company_id>("company_id", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(AutoAssignBody, kAutoAssignBodyFields)

constexpr FieldDef<MultiYearQuery> kMultiYearQueryFields[] = {
    field<&MultiYearQuery::company_id>("company_id", Presence::Optional),
    field<&MultiYearQuery::fiscal_year>("fiscal_year", Presence::Optional),
    field<&MultiYearQuery::years>("years", Presence::Optional),
};
// Absent values stay empty here; compute_multi_year_figures fills them in, with 5 for `years`.
MENDAVOR_JSON_FIELDS(MultiYearQuery, kMultiYearQueryFields)

}  // namespace mendavor::json
