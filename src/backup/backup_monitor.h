// The monitor's record of the last backup: five settings rows of company 'default', written by
// the scheduled backup loop and by the manual backup route alike.
#pragma once

#include <cstdint>

namespace mendavor::storage {
class Pool;
}

namespace mendavor::backup {

// Writes monitor.last_backup_at (now, RFC 3339 UTC), _bytes, _duration_ms, _status ("ok" or
// "failed") and _encrypted ("true"/"false") of company 'default', one statement each with the
// description "v0.80.0 monitor-stats — auto-written by backup loop". A failing statement is
// skipped and the next one still runs; never fails. Thread-safe.
void record_backup_result(storage::Pool& pool, std::uint64_t bytes, std::uint64_t duration_ms, bool success,
                          bool encrypted);

}  // namespace mendavor::backup
