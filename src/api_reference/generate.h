// The generated files of the API reference, from the route table and the module files, and the
// comparison with the committed copies that keeps them from going stale.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "api_reference/reference_set.h"
#include "json/value.h"

namespace mendavor::api_reference {

struct Generated {
  // File name in the docs folder -> content: "<slug>.html" per mounted module, "index.html",
  // "openapi.json".
  std::map<std::string, std::string> files;
  // The module files' form problems and every mismatch of table and files (reference_join.h).
  std::vector<std::string> problems;
};

// Every generated file for `route_list` (route_list.h) and `set`. A mounted route that no file
// describes still gets its entry (method, path, permission, body limit, "not yet described").
Generated generate_reference(const json::Value& route_list, const ReferenceSet& set);

// The names of `files` whose copy in `docs_folder` is missing or differs.
std::vector<std::string> stale_files(const std::map<std::string, std::string>& files,
                                     const std::filesystem::path& docs_folder);

}  // namespace mendavor::api_reference
