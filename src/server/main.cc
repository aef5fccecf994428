// The entry of the `mendavor` server.
//
// For now the program starts logging, opens (creates) its database and stops; the full start-up
// sequence with schema, seeds, loops and HTTP serving grows here.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/log.h"
#include "storage/database_url.h"
#include "storage/pool.h"

namespace {

constexpr const char* kVersion = "0.94.0";
constexpr const char* kDefaultDatabaseUrl = "sqlite:./data/mendavor.db";

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string(fallback);
}

[[noreturn]] void fatal(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

}  // namespace

int main() {
  using namespace mendavor;
  log::init(env_or("MENDAVOR_LOG", ""));
  log::info("Mendavor v{} starting...", kVersion);

  std::string url = env_or("DATABASE_URL", kDefaultDatabaseUrl);
  // A relative "sqlite:./" path gets its folder created; the pool creates only the file.
  if (url.starts_with("sqlite:./")) {
    std::filesystem::path folder = std::filesystem::path(storage::database_path_from_url(url)).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }

  auto storage = storage::open_pool(url);
  if (!storage) fatal("Failed to connect to database", storage.error().message());
  log::info("Database opened: {}", storage::database_path_from_url(url));
  return 0;
}
