// The generated files of the API reference (generate.h).
#include "api_reference/generate.h"

#include "api_reference/html_pages.h"
#include "api_reference/openapi.h"
#include "api_reference/pretty_json.h"
#include "api_reference/reference_join.h"

namespace mendavor::api_reference {
// Joins the route list with the module files and renders the result into a map of file names and
// contents, writing nothing to disk. Problems are collected beside the files, those of the set
// first, and do not stop the rendering, so a caller has to look at them itself.
Generated generate_reference(const json::Value& route_list, const ReferenceSet& set) {
  JoinedReference joined = join_reference(route_list, set);
  Generated out;
  out.problems = set.problems;
  out.problems.insert(out.problems.end(), joined.problems.begin(), joined.problems.end());
  for (const ModuleEntry& module : joined.modules) out.files.emplace(module.slug + ".html", module_page(module));
  out.files.emplace("index.html", index_page(joined.modules));
  out.files.emplace("openapi.json", pretty_json(openapi_document(joined.modules)));
  return out;
}

std::vector<std::string> stale_files(const std::map<std::string, std::string>& files,
                                     const std::filesystem::path& docs_folder) {
  std::vector<std::string> stale;
  for (const auto& [name, content] : files) {
    // Only the names in `files` are looked up, so a surplus file in the folder goes unnoticed.
    if (read_text_file(docs_folder / name) != content) stale.push_back(name);
  }
  return stale;
}

}  // namespace mendavor::api_reference
