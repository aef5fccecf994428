// The chart-of-accounts templates compiled into the program: every file of src/coa/templates/
// (the ten chart templates and their schema document) by name, in file-name order. The table is
// generated at build time (cmake/EmbedChartTemplates.cmake) and is read-only for the life of the process.
#pragma once

#include <span>
#include <string_view>

namespace mendavor::coa {

struct BuiltinEntry {
  enum class Kind { File, Folder };  // the loader passes over folders (the generated table has none)
  std::string_view name;             // bare file name, such as "bouw.json"
  Kind kind = Kind::File;
  std::string_view bytes;  // the file's content, UTF-8
};

// The built-in table. Thread-safe: constant data.
std::span<const BuiltinEntry> builtin_template_table();

}  // namespace mendavor::coa
