// insert_audit_log: the one helper with which handlers add a domain entry to a company's audit
// trail (`audit_log`): what happened (`action`, a short snake_case text such as "kor_enable"), to
// what (`entity_type`, `entity_id`) and an optional free text. The user and time columns take
// their defaults (no user, the time of the insert).
#pragma once

#include <optional>
#include <string_view>

#include "storage/pool.h"

namespace mendavor::api {

// Writes the entry and waits for it. A failing insert (a database error, or a company that does
// not exist) is dropped without a report: auditing never makes a request fail. Thread-safe.
void insert_audit_log(storage::Pool& pool, std::string_view company_id, std::string_view action,
                      std::string_view entity_type, std::string_view entity_id,
                      std::optional<std::string_view> details = std::nullopt);

}  // namespace mendavor::api
