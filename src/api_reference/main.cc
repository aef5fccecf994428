// mendavor-api-docs: writes the generated files of the API reference into the docs folder, or
// with --check only tells which are stale. Run through the build: `cmake --build build --target
// api-docs`.
#include <cstdio>
#include <fstream>
#include <string_view>

#include "api/api_router.h"
#include "api/route_list.h"
#include "api_reference/generate.h"

namespace {

using mendavor::api_reference::Generated;

void print_lines(const std::vector<std::string>& lines, std::string_view lead) {
  for (const std::string& line : lines) {
    std::fprintf(stderr, "%.*s%s\n", static_cast<int>(lead.size()), lead.data(), line.c_str());
  }
}

bool write_changed(const Generated& generated, const std::filesystem::path& docs) {
  for (const std::string& name : mendavor::api_reference::stale_files(generated.files, docs)) {
    std::ofstream out(docs / name, std::ios::binary | std::ios::trunc);
    out << generated.files.at(name);
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", (docs / name).c_str());
      return false;
    }
    std::fprintf(stderr, "wrote %s\n", (docs / name).c_str());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  bool check = !args.empty() && args.front() == "--check";
  if (check) args.erase(args.begin());
  if (args.size() != 1) {
    std::fputs("usage: mendavor-api-docs [--check] DOCS_FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path docs(args.front());

  mendavor::api::Router router;
  mendavor::api::mount_api_routes(router);
  auto set = mendavor::api_reference::load_reference_folder(docs / "reference");
  Generated generated = mendavor::api_reference::generate_reference(mendavor::api::route_list(router), set);
  print_lines(generated.problems, "");

  if (check) {
    auto stale = mendavor::api_reference::stale_files(generated.files, docs);
    print_lines(stale, "stale: ");
    if (!stale.empty()) std::fputs("regenerate with: cmake --build build --target api-docs\n", stderr);
    return stale.empty() && generated.problems.empty() ? 0 : 1;
  }
  // A module file that is not well formed would silently lose its descriptions: write nothing.
  if (!set.problems.empty()) return 1;
  return write_changed(generated, docs) ? 0 : 1;
}
