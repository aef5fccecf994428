// The field table of a company's id and name.
#include "records/company_records.h"

#include "json/record.h"

namespace mendavor::json {

constexpr FieldDef<CreateCompanyBody> kCreateCompanyBodyFields[] = {
    field<&CreateCompanyBody::id>("id"),
    field<&CreateCompanyBody::name>("name"),
};
MENDAVOR_JSON_FIELDS(CreateCompanyBody, kCreateCompanyBodyFields)

}  // namespace mendavor::json
