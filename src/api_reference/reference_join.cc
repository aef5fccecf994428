// The route table joined with the module files (reference_join.h).
#include "api_reference/reference_join.h"

#include <map>
#include <set>
#include <utility>

namespace mendavor::api_reference {
namespace {

using RouteKey = std::pair<std::string, std::string>;  // method, full path

std::string text_of(const json::Value& object, std::string_view key) {
  return object.find(key)->as_string();
}

RouteKey key_of(const json::Value& route) {
  return {text_of(route, "method"), text_of(route, "path")};
}

std::string describe(const RouteKey& key) {
  return key.first + " " + key.second;
}

// The route table by method and path, with the slug of each route's module.
struct Served {
  const json::Value* listed;
  std::string slug;
};

std::map<RouteKey, Served> served_routes(const json::Value& route_list) {
  std::map<RouteKey, Served> served;
  for (const json::Value& route : route_list.as_array()) {
    served.emplace(key_of(route), Served{&route, module_slug(text_of(route, "module"))});
  }
  return served;
}

std::map<std::string, ModuleEntry> mounted_modules(const json::Value& route_list) {
  std::map<std::string, ModuleEntry> modules;
  for (const json::Value& route : route_list.as_array()) {
    std::string prefix = text_of(route, "module");
    std::string slug = module_slug(prefix);
    modules.try_emplace(slug, ModuleEntry{prefix, slug, std::nullopt, {}});
  }
  return modules;
}

// The routes `file` describes, in its order; strays and repeats go to `problems`, and every route
// taken is added to `described`.
void take_described(const ModuleFile& file, const std::map<RouteKey, Served>& served, ModuleEntry& module,
                    std::set<RouteKey>& described, std::vector<std::string>& problems) {
  for (const json::Value& route : file.document.find("routes")->as_array()) {
    RouteKey key = key_of(route);
    auto found = served.find(key);
    if (found == served.end()) {
      problems.push_back(file.slug + ".json: no such route: " + describe(key));
    } else if (found->second.slug != file.slug) {
      problems.push_back(file.slug + ".json: " + describe(key) + " belongs in " + found->second.slug + ".json");
    } else if (!described.insert(key).second) {
      problems.push_back(file.slug + ".json: " + describe(key) + " is described twice");
    } else {
      module.routes.push_back(RouteEntry{*found->second.listed, route});
    }
  }
}

// An operation id names one operation of the whole reference: a generated client has one call per id.
void check_operation_ids(const std::map<std::string, ModuleEntry>& modules, std::vector<std::string>& problems) {
  std::map<std::string, RouteKey> taken;
  for (const auto& [slug, module] : modules) {
    for (const RouteEntry& entry : module.routes) {
      const json::Value* id = entry.described ? entry.described->find("operation_id") : nullptr;
      if (id == nullptr) continue;
      auto [first, fresh] = taken.try_emplace(id->as_string(), key_of(entry.listed));
      if (!fresh) {
        problems.push_back(slug + ".json: " + describe(key_of(entry.listed)) + " repeats the operation_id " +
                           id->as_string() + " of " + describe(first->second));
      }
    }
  }
}

}  // namespace

JoinedReference join_reference(const json::Value& route_list, const ReferenceSet& set) {
  JoinedReference joined;
  std::map<std::string, ModuleEntry> modules = mounted_modules(route_list);
  std::map<RouteKey, Served> served = served_routes(route_list);
  std::set<RouteKey> described;

  for (const ModuleFile& file : set.modules) {
    auto module = modules.find(file.slug);
    if (module == modules.end()) {
      joined.problems.push_back(file.slug + ".json: no mounted module has the prefix " +
                                text_of(file.document, "prefix"));
      continue;
    }
    module->second.document = file.document;
    take_described(file, served, module->second, described, joined.problems);
  }
  for (const json::Value& route : route_list.as_array()) {
    RouteKey key = key_of(route);
    if (described.contains(key)) continue;
    std::string slug = module_slug(text_of(route, "module"));
    joined.problems.push_back("not described: " + describe(key) + " (in " + slug + ".json)");
    modules.at(slug).routes.push_back(RouteEntry{route, std::nullopt});
  }
  check_operation_ids(modules, joined.problems);
  for (auto& [slug, module] : modules) joined.modules.push_back(std::move(module));
  return joined;
}

}  // namespace mendavor::api_reference
