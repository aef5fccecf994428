// The field tables of the configuration export's query and import's body.
#include "api/routes/annual_report/config_records.h"

#include "json/record.h"

namespace mendavor::json {

using api::annual_report::ConfigExportQuery;
using api::annual_report::ConfigImportBody;

const RecordDesc<ConfigExportQuery>& Codec<ConfigExportQuery>::desc() {
  static constexpr FieldDef<ConfigExportQuery> kFields[] = {
      field<&ConfigExportQuery::company_id>("company_id", Presence::Optional),
      field<&ConfigExportQuery::include_global_rules>("include_global_rules", Presence::Optional),
  };
  static constexpr RecordDesc<ConfigExportQuery> kDesc{"ConfigExportQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ConfigExportQuery)

// `mode` absent is "merge"; null is refused like any other value that is no string.
const RecordDesc<ConfigImportBody>& Codec<ConfigImportBody>::desc() {
  static constexpr FieldDef<ConfigImportBody> kFields[] = {
      field<&ConfigImportBody::company_id>("company_id", Presence::Optional),
      defaulting_to(field<&ConfigImportBody::mode>("mode", Presence::Defaulted),
                    [](ConfigImportBody& body) { body.mode = "merge"; }),
      field<&ConfigImportBody::data>("data"),
  };
  static constexpr RecordDesc<ConfigImportBody> kDesc{"ConfigImportBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ConfigImportBody)

}  // namespace mendavor::json
