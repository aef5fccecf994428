// The answer of the action items route.
#pragma once

#include <string>
#include <vector>

#include "collaboration/action_items.h"

namespace mendavor::api::action_items_render {

// GET /: {"items":[{"type","severity","count"(when counted),"title_key","title_params",
// "action_url","expandable"}...],"total"}.
std::string items_json(const std::vector<collaboration::action_items::ActionItem>& items);

}  // namespace mendavor::api::action_items_render
