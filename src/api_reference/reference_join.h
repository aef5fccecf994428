// The route table joined with the module files: for every mounted module its routes, each with
// its description where a file gives one. What the router serves decides what the reference
// holds; the files only describe it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api_reference/reference_set.h"
#include "json/value.h"

namespace mendavor::api_reference {

struct RouteEntry {
  json::Value listed;                    // the route table's entry (route_list.h)
  std::optional<json::Value> described;  // the module file's route; nothing: not yet described
};

struct ModuleEntry {
  std::string prefix;                   // "/api/v1/bank"
  std::string slug;                     // "bank"
  std::optional<json::Value> document;  // the module file; nothing when there is none yet
  std::vector<RouteEntry> routes;       // the file's order, then the undescribed in table order
};

struct JoinedReference {
  std::vector<ModuleEntry> modules;   // by slug
  std::vector<std::string> problems;  // every mismatch between the table and the files
};

// Joins `route_list` (the array route_list.h gives) with `set`. Problems name the route and the
// file: a mounted route that no file describes, a route described twice, a described route the
// router does not serve, a route described in the file of another module, a file of no module.
JoinedReference join_reference(const json::Value& route_list, const ReferenceSet& set);

}  // namespace mendavor::api_reference
