// The domain entries of the audit trail.
#include "api/audit_log.h"

namespace mendavor::api {

void insert_audit_log(storage::Pool& pool, std::string_view company_id, std::string_view action,
                      std::string_view entity_type, std::string_view entity_id,
                      std::optional<std::string_view> details) {
  (void)pool.execute(
      "INSERT INTO audit_log (company_id, action, entity_type, entity_id, details) VALUES (?1, ?2, ?3, ?4, ?5)",
      {company_id, action, entity_type, entity_id, details});
}

}  // namespace mendavor::api
