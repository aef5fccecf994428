// The JSON forms of the time registration's records and the answers of its routes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collaboration/time_entry_store.h"
#include "json/codec_fwd.h"

namespace mendavor::api::time_entries_render {

// GET /: {"items","total_minutes","company_id","recommended_actions"}.
std::string entry_list_json(const std::vector<collaboration::time_entries::Entry>& entries,
                            std::string_view company_id);

// POST /: {"status":"created","id","company_id","action","minutes","entry_date"}.
std::string created_json(std::int64_t id, const collaboration::time_entries::NewEntry& entry);

// GET /summary: {"company_id","from","to","total_minutes","by_action"}.
std::string summary_json(const std::vector<collaboration::time_entries::ActionTotal>& totals,
                         std::string_view company_id, const std::optional<std::string>& from,
                         const std::optional<std::string>& to);

// DELETE /{id}: {"status":"deleted","id"}.
std::string deleted_json(std::int64_t id);

}  // namespace mendavor::api::time_entries_render

namespace mendavor::json {

MENDAVOR_JSON_RECORD(collaboration::time_entries::Entry);
MENDAVOR_JSON_RECORD(collaboration::time_entries::ActionTotal);

}  // namespace mendavor::json
