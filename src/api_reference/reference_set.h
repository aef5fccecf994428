// The hand-written half of the API reference: one file per module, docs/reference/<slug>.json,
// describing each route's fields, answer and errors. Loading checks each file's form so that a
// writer's slip (a missing summary, an unknown type) is named with its file and place.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace mendavor::api_reference {

// One module file as written: its slug (the file name without ".json") and its document.
struct ModuleFile {
  std::string slug;
  json::Value document;
};

struct ReferenceSet {
  std::vector<ModuleFile> modules;    // by slug
  std::vector<std::string> problems;  // "bank.json: routes[3].summary: missing", ...
};

// The slug of a module prefix: the part after "/api/v1/" with "/" turned into "-"; the prefix
// "/api/v1" itself is "questions".
std::string module_slug(std::string_view prefix);

// Every problem of one module file's form, each starting with "<file_name>: ". Empty when the
// document has the form docs/reference/README.md describes.
std::vector<std::string> form_problems(const json::Value& document, std::string_view file_name);

// The whole content of the file at `path`; nothing when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// Reads every *.json file of `folder` (a missing folder reads as none). A file that cannot be read
// or parsed, or whose form is wrong, is left out and named in `problems`.
ReferenceSet load_reference_folder(const std::filesystem::path& folder);

}  // namespace mendavor::api_reference
