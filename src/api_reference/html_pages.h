// The HTML pages of the API reference: one per module and the index. Plain HTML with a little
// inline CSS and no scripts, so the pages read the same in any browser and in a text browser.
#pragma once

#include <span>
#include <string>

#include "api_reference/reference_join.h"

namespace mendavor::api_reference {

// The page of one module (docs/<slug>.html): title, summary, notes, then every route with its
// permission, body limit, fields, answer and errors; a route without description says so.
std::string module_page(const ModuleEntry& module);

// docs/index.html: links to the guide, every module page and openapi.json.
std::string index_page(std::span<const ModuleEntry> modules);

}  // namespace mendavor::api_reference
