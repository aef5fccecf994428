// The five monitor.last_backup_* settings rows.
#include "backup/backup_monitor.h"

#include <string>
#include <string_view>
#include <utility>

#include "core/clock.h"
#include "storage/settings.h"

namespace mendavor::backup {

void record_backup_result(storage::Pool& pool, std::uint64_t bytes, std::uint64_t duration_ms, bool success,
                          bool encrypted) {
  const std::pair<std::string_view, std::string> rows[] = {
      {"monitor.last_backup_at", clock::now_rfc3339()},
      {"monitor.last_backup_bytes", std::to_string(bytes)},
      {"monitor.last_backup_duration_ms", std::to_string(duration_ms)},
      {"monitor.last_backup_status", success ? "ok" : "failed"},
      {"monitor.last_backup_encrypted", encrypted ? "true" : "false"},
  };
  for (const auto& [key, value] : rows) {
    (void)storage::save_setting_row(pool, "default", key, value,
                                    std::string("v0.80.0 monitor-stats — auto-written by backup loop"));
  }
}

}  // namespace mendavor::backup
