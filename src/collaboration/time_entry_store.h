// The statements of time registration (/api/v1/time-entries) on `time_entries`: the office's
// minutes per client company, activity and day. No JSON and no HTTP here.
//
// Every function runs one statement on a pooled connection and is thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::collaboration::time_entries {

// The activity names a front end offers; the server stores any other name as well.
inline constexpr std::array<std::string_view, 7> kRecommendedActions = {
    "intake", "boekingen", "controle", "btw_aangifte", "jaarrekening", "klantgesprek", "overig"};

// The most minutes one entry may hold (24 hours).
inline constexpr std::int64_t kMaxMinutes = 1440;

// The list's row limit: `limit` held to 1..1000, 100 when absent.
std::int64_t row_limit(std::optional<std::int64_t> limit);

struct NewEntry {
  std::string company_id;
  std::optional<std::string> user_id;  // none: registered without a session user
  std::string action;                  // trimmed, not blank
  std::int64_t minutes = 0;            // 0..kMaxMinutes
  std::optional<std::string> note;
  std::string entry_date;
};

// The checks of a new entry's trimmed action and minutes. Failure: Validation
// "error.time_entry.action_required" (blank), "error.time_entry.negative_minutes",
// "error.time_entry.over_24h" (over kMaxMinutes).
Result<void> check_entry(std::string_view action, std::int64_t minutes);

// The sum of the minutes of entries or of totals.
template <class T>
std::int64_t total_minutes(const std::vector<T>& items) {
  std::int64_t total = 0;
  for (const T& item : items) total += item.minutes;
  return total;
}

// Writes the entry; its id. Failure: Storage (a company that does not exist among them).
Result<std::int64_t> insert_entry(storage::Pool& pool, const NewEntry& entry);

// Deletes the company's entry with the id. Failure: NotFound ("TimeEntry", id) when the company
// has none; Storage.
Result<void> delete_entry(storage::Pool& pool, std::string_view company_id, std::int64_t id);

// The filters of the list and the summary, bound exactly as sent (dates compare as texts).
struct EntryFilter {
  std::optional<std::string> from;    // entry_date >= from
  std::optional<std::string> to;      // entry_date <= to
  std::optional<std::string> action;  // the list only: the exact action
};

struct Entry {
  std::int64_t id = 0;
  std::string company_id;
  std::optional<std::string> user_id;
  std::optional<std::string> user_name;  // display name, else username, else the entry's user id
  std::string action;
  std::int64_t minutes = 0;
  std::optional<std::string> note;
  std::string entry_date;
  std::string created_at;
};

// The company's entries of the filter, newest `entry_date` first (then the highest id), at most
// row_limit(limit). Failure: Storage.
Result<std::vector<Entry>> list_entries(storage::Pool& pool, std::string_view company_id, const EntryFilter& filter,
                                        std::optional<std::int64_t> limit);

struct ActionTotal {
  std::string action;
  std::int64_t minutes = 0;
  std::int64_t entries = 0;
};

// The company's minutes and entries per action within `from`..`to` (`action` ignored), the
// largest sum first. Failure: Storage.
Result<std::vector<ActionTotal>> totals_by_action(storage::Pool& pool, std::string_view company_id,
                                                  const EntryFilter& filter);

}  // namespace mendavor::collaboration::time_entries
