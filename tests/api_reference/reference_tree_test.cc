// The committed API reference against the router the program mounts: every route described once
// and nothing described that is not served, the generated files fresh, openapi.json well formed.
#include <gtest/gtest.h>

#include <set>

#include "api/api_router.h"
#include "api/route_list.h"
#include "api_reference/generate.h"
#include "api_reference/openapi_shape.h"
#include "json/json.h"

namespace mendavor::testing {
namespace {

// Holds the committed files under docs/ against the routes that the program's own mounting code
// registers, so a route added without its description or without regenerating the docs fails here.
// program_routes mounts the API on a fresh router and lists it; the tests feed that list to the
// generator or look its entries up in openapi.json. The folder comes from MENDAVOR_SOURCE_DIR,
// which the build has to define, so the tests do not depend on the working directory.
const std::filesystem::path kDocs = std::filesystem::path(MENDAVOR_SOURCE_DIR) / "docs";

json::Value program_routes() {
  api::Router router;
  api::mount_api_routes(router);
  return api::route_list(router);
}

std::string lines(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += "  " + item + "\n";
  return out;
}

TEST(ReferenceTree, EveryMountedRouteIsDescribedOnceAndEveryDescribedRouteIsServed) {
  auto generated =
      api_reference::generate_reference(program_routes(), api_reference::load_reference_folder(kDocs / "reference"));
  EXPECT_TRUE(generated.problems.empty()) << generated.problems.size() << " problems in docs/reference:\n"
                                          << lines(generated.problems);
}

// A generated client names its calls after the operation ids; one made of the path would change
// with the path, so every described route names its own.
TEST(ReferenceTree, EveryDescribedRouteNamesItsOperationId) {
  std::vector<std::string> unnamed;
  for (const auto& module : api_reference::load_reference_folder(kDocs / "reference").modules) {
    // Follows the pointers without a test, so it relies on each loaded document having "routes"
    // and on each route having a method and a path.
    for (const json::Value& route : module.document.find("routes")->as_array()) {
      if (route.find("operation_id") == nullptr)
        unnamed.push_back(module.slug + ".json: " + route.find("method")->as_string() + " " +
                          route.find("path")->as_string());
    }
  }
  EXPECT_TRUE(unnamed.empty()) << "routes without operation_id:\n" << lines(unnamed);
}

TEST(ReferenceTree, TheCommittedGeneratedFilesAreFresh) {
  auto generated =
      api_reference::generate_reference(program_routes(), api_reference::load_reference_folder(kDocs / "reference"));
  // The generator's output stays in memory and is only compared with docs/; the test writes
  // nothing there.
  auto stale = api_reference::stale_files(generated.files, kDocs);
  EXPECT_TRUE(stale.empty()) << "stale in docs/:\n"
                             << lines(stale) << "regenerate with: cmake --build build --target api-docs";
}

TEST(ReferenceTree, OpenApiIsWellFormedAndHoldsEveryRoute) {
  // Reads the committed file, not the text just generated, so the checks below apply to what is in
  // the tree.
  auto text = api_reference::read_text_file(kDocs / "openapi.json");
  ASSERT_TRUE(text) << "docs/openapi.json cannot be read";
  auto document = json::parse(*text, {.reject_duplicate_keys = true});
  ASSERT_TRUE(document) << document.error().text();
  EXPECT_EQ(openapi_shape_problems(*document), std::vector<std::string>{});

  const json::Value* paths = document->find("paths");
  ASSERT_NE(paths, nullptr);
  // Kept in a named variable because the loop walks an array inside it; a temporary could be gone
  // before the first pass.
  const json::Value routes = program_routes();
  std::vector<std::string> missing;
  for (const json::Value& route : routes.as_array()) {
    std::string method = route.find("method")->as_string();
    // The route table writes "GET" while OpenAPI keys its operations "get". The lambda takes
    // unsigned char because std::tolower is undefined for negative values.
    std::ranges::transform(method, method.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const json::Value* item = paths->find(route.find("path")->as_string());
    if (item == nullptr || item->find(method) == nullptr)
      missing.push_back(method + " " + route.find("path")->as_string());
  }
  EXPECT_TRUE(missing.empty()) << "missing from docs/openapi.json:\n" << lines(missing);
}

}  // namespace
}  // namespace mendavor::testing
