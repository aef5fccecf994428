// The catalogue of chart-of-accounts templates: the built-in table (builtin_templates.h) plus the
// *.json files of an optional local folder, where a file replaces a built-in template of the same
// `id`. Nothing is cached: every call parses the built-in files and reads the folder afresh, so a
// file laid in, changed or removed takes effect at the next call.
//
// Files that cannot be read or parsed are left out with a warning (target "mendavor_api::templates"):
//   "built-in template {name} parse error: {reader's error}"
//   "local template {path} read error: {file system's error}"
//   "local template {path} parse error: {reader's error}"
// A missing or unreadable folder is passed over silently.
//
// Thread-safe: no state between calls; file reads block the calling thread.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "coa/builtin_templates.h"
#include "coa/chart_template.h"

namespace mendavor::coa {

inline constexpr std::string_view kTemplatesLogTarget = "mendavor_api::templates";

// The local template folder: `templates` beside the database file named by DATABASE_URL (default
// "sqlite:./data/mendavor.db", a leading "sqlite:" removed), read on every call. A bare file name
// lies in the working directory ("./templates"); an empty path or a root has no folder.
std::optional<std::filesystem::path> local_template_dir();

// All templates, sorted by id in byte order: the built-in ones, then those of `local_dir` (files
// directly in it whose extension is exactly "json"), a later one replacing an earlier one with
// the same id. Never fails.
std::vector<Template> load_templates(const std::optional<std::filesystem::path>& local_dir);
// The same over another built-in table (tests).
std::vector<Template> load_templates(std::span<const BuiltinEntry> builtin,
                                     const std::optional<std::filesystem::path>& local_dir);

// The template whose id equals `id` byte for byte (no trimming, case counts), from a fresh
// load_templates; nothing when none has it.
std::optional<Template> find_template(const std::optional<std::filesystem::path>& local_dir, std::string_view id);

// The templates whose country equals `country` with ASCII letters compared without regard to case
// (every other byte exactly; an empty country too), in their order; all of them without a country.
std::vector<Template> templates_of_country(std::vector<Template> templates, const std::optional<std::string>& country);

}  // namespace mendavor::coa
