// Books for the API benchmarks: a fresh migrated and seeded database, and a bookkeeper of company
// `default` with a session to present (x-session-id: kSessionId). Header-only, one program each.
#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "api/authenticate.h"
#include "storage/migrations.h"
#include "storage/pool.h"
#include "storage/seeds/seeds.h"

namespace {

const std::string kSessionId = "bench-session-0123456789abcdef";

std::optional<mendavor::storage::SqliteStorage> fresh_database(const std::filesystem::path& path) {
  auto storage = mendavor::storage::open_pool("sqlite:" + path.string());
  if (!storage) return std::nullopt;
  mendavor::storage::migrate(storage->pool());
  if (!mendavor::storage::run_seeds(storage->pool(), {})) return std::nullopt;
  return *storage;
}

// The user `bench` in group Boekhouder of `default`, with the session kSessionId.
[[maybe_unused]] bool add_bench_user(mendavor::storage::Pool& pool) {
  return pool.execute(
             "INSERT INTO users (id, username, password_hash, display_name, role) VALUES ('u1', 'bench', 'x', 'B', "
             "'Boekhouder')") &&
         pool.execute(
             "INSERT INTO user_groups (company_id, user_id, group_id) SELECT 'default', 'u1', id FROM groups "
             "WHERE company_id = 'default' AND name = 'Boekhouder'") &&
         pool.execute("INSERT INTO sessions (id, user_id, expires_at) VALUES (?1, 'u1', '2999-01-01T00:00:00+00:00')",
                      {mendavor::api::session_digest(kSessionId)});
}

// The middle value of the runs (the upper middle of an even count).
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace
