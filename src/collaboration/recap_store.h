// The statements of the recap of changes (/api/v1/recap): per user key and company the moment the
// user last looked (`user_recap_state`), what happened in the company since then, and the audit
// entries behind the count of other changes. No JSON and no HTTP here.
//
// Every function runs its statements one by one on the pool (no transaction) and is thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::collaboration::recap {

// The stored reference time (SQLite datetime('now') text); nothing before the first visit.
// Failure: Storage.
Result<std::optional<std::string>> last_seen_at(storage::Pool& pool, std::string_view user, std::string_view company);

// The first visit: stores the current time unless a time is stored already. A failing write is
// ignored (the recap still answers its first-visit form).
void start_recap(storage::Pool& pool, std::string_view user, std::string_view company);

// Sets the reference time to now, with or without an earlier one. Failure: Storage.
Result<void> mark_seen(storage::Pool& pool, std::string_view user, std::string_view company);

// The number `sql` counts for the company (?1) after the reference time (?2); a failing
// statement counts 0 and is logged at warn level.
std::int64_t count_since(storage::Pool& pool, std::string_view sql, std::string_view company, std::string_view since);

struct RecapItem {
  std::string_view type;  // "bank_imported", "bank_booked", "mailbox_received", "bookings_created", "other_changes"
  std::int64_t count = 0;
};

// The five counts in that order, those above 0 only.
std::vector<RecapItem> recap_items(storage::Pool& pool, std::string_view company, std::string_view since);

struct RecapChange {
  std::string action;
  std::string entity_type;
  std::string entity_id;
  std::string timestamp;
};

// The company's audit entries after the reference time that "other_changes" counts, the newest
// 100, newest first. Failure: Storage.
Result<std::vector<RecapChange>> changes_since(storage::Pool& pool, std::string_view company, std::string_view since);

}  // namespace mendavor::collaboration::recap
