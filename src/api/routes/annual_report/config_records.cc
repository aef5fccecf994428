// The field tables of the configuration export's query and import's body.
#include "api/routes/annual_report/config_records.h"

#include "json/record.h"

namespace mendavor::json {

using api::annual_report::ConfigExportQuery;
using api::annual_report::ConfigImportBody;

constexpr FieldDef<ConfigExportQuery> kConfigExportQueryFields[] = {
    field<&ConfigExportQuery::company_id>("company_id", Presence::Optional),
    field<&ConfigExportQuery::include_global_rules>("include_global_rules", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(ConfigExportQuery, kConfigExportQueryFields)

// `mode` absent is "merge"; null is refused like any other value that is no string.
constexpr FieldDef<ConfigImportBody> kConfigImportBodyFields[] = {
    field<&ConfigImportBody::company_id>("company_id", Presence::Optional),
    defaulting_to(field<&ConfigImportBody::mode>("mode", Presence::Defaulted),
                  [](ConfigImportBody& body) { body.mode = "merge"; }),
    field<&ConfigImportBody::data>("data"),
};
MENDAVOR_JSON_FIELDS(ConfigImportBody, kConfigImportBodyFields)

}  // namespace mendavor::json
