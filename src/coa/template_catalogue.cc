// Loading the template catalogue from the built-in table and the local folder.
#include "coa/template_catalogue.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "core/log.h"
#include "core/text_case.h"
#include "core/validation.h"
#include "storage/database_url.h"

namespace mendavor::coa {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultDatabaseUrl = "sqlite:./data/mendavor.db";

// The part of a file name after its last dot; none when there is no dot or the only dot leads.
std::optional<std::string_view> extension_of(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string_view stem_of(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// The whole file as text; the reason as the operating system words it on failure.
std::expected<std::string, std::string> read_text_file(const fs::path& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::unexpected(std::string(std::strerror(errno)));
  std::string text;
  char buffer[16 * 1024];
  for (;;) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, n);
    if (n < sizeof buffer) {
      if (std::ferror(file.get())) return std::unexpected(std::string(std::strerror(errno)));
      break;
    }
  }
  if (!is_valid_utf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return text;
}

void add_local_templates(const fs::path& folder, std::map<std::string, Template>& by_id) {
  std::error_code ec;
  if (!fs::exists(folder, ec) || ec) return;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path& path = it->path();
    std::string name = path.filename().string();
    if (extension_of(name) != "json") continue;
    auto text = read_text_file(path);
    if (!text) {
      log::at(log::Level::warn, kTemplatesLogTarget, "local template {} read error: {}", path.string(), text.error());
      continue;
    }
    auto parsed = read_template(*text);
    if (!parsed) {
      log::at(log::Level::warn, kTemplatesLogTarget, "local template {} parse error: {}", path.string(),
              parsed.error().describe());
      continue;
    }
    std::string id = parsed->id;
    by_id.insert_or_assign(std::move(id), std::move(*parsed));
  }
}

}  // namespace

std::optional<fs::path> local_template_dir() {
  const char* url = std::getenv("DATABASE_URL");
  fs::path database(storage::database_path_from_url(url ? std::string_view(url) : kDefaultDatabaseUrl));
  if (database.empty() || !database.has_filename()) return std::nullopt;
  fs::path parent = database.parent_path();
  return (parent.empty() ? fs::path(".") : parent) / "templates";
}

std::vector<Template> load_templates(const std::optional<fs::path>& local_dir) {
  return load_templates(builtin_template_table(), local_dir);
}

std::vector<Template> load_templates(std::span<const BuiltinEntry> builtin, const std::optional<fs::path>& local_dir) {
  // std::map orders by byte order of the ids, a prefix before its extensions.
  std::map<std::string, Template> by_id;
  for (const BuiltinEntry& entry : builtin) {
    if (entry.kind != BuiltinEntry::Kind::File) continue;
    if (extension_of(entry.name) != "json" || stem_of(entry.name) == "schema") continue;
    auto parsed = read_template(entry.bytes);
    if (!parsed) {
      log::at(log::Level::warn, kTemplatesLogTarget, "built-in template {} parse error: {}", entry.name,
              parsed.error().describe());
      continue;
    }
    std::string id = parsed->id;
    by_id.insert_or_assign(std::move(id), std::move(*parsed));
  }
  if (local_dir) add_local_templates(*local_dir, by_id);

  std::vector<Template> out;
  out.reserve(by_id.size());
  for (auto& [id, t] : by_id) out.push_back(std::move(t));
  return out;
}

std::optional<Template> find_template(const std::optional<fs::path>& local_dir, std::string_view id) {
  for (Template& t : load_templates(local_dir)) {
    if (t.id == id) return std::move(t);
  }
  return std::nullopt;
}

std::vector<Template> templates_of_country(std::vector<Template> templates, const std::optional<std::string>& country) {
  if (!country) return templates;
  const std::string wanted = ascii_lower(*country);
  std::erase_if(templates, [&](const Template& t) { return ascii_lower(t.country) != wanted; });
  return templates;
}

}  // namespace mendavor::coa
