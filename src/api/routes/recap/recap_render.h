// The answers of the recap routes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "collaboration/recap_store.h"

namespace mendavor::api::recap_render {

// GET / on the first visit: {"first_visit":true,"items":[]}.
std::string first_visit_json();

// GET / afterwards: {"first_visit":false,"since","items":[{"type","count"}...]}.
std::string recap_json(std::string_view since, const std::vector<collaboration::recap::RecapItem>& items);

// GET /changes: {"items":[{"action","entity_type","entity_id","timestamp"}...]}.
std::string changes_json(const std::vector<collaboration::recap::RecapChange>& changes);

}  // namespace mendavor::api::recap_render
