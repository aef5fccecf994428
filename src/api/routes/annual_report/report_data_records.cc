// The field table of the data set's query record.
#include "api/routes/annual_report/report_data_records.h"

#include "json/record.h"

namespace mendavor::json {

using api::annual_report::AnnualReportQuery;

constexpr FieldDef<AnnualReportQuery> kAnnualReportQueryFields[] = {
    field<&AnnualReportQuery::company_id>("company_id", Presence::Optional),
    field<&AnnualReportQuery::fiscal_year>("fiscal_year"),
    field<&AnnualReportQuery::post_result_destination>("post_result_destination", Presence::Optional),
    field<&AnnualReportQuery::exclude_result_accounts>("exclude_result_accounts", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(AnnualReportQuery, kAnnualReportQueryFields)

}  // namespace mendavor::json
