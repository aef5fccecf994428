// The statements of time registration.
#include "collaboration/time_entry_store.h"
#include "storage/row_decoders.h"

#include <algorithm>

#include <fmt/format.h>

namespace mendavor::collaboration::time_entries {
namespace {

// Used only when the request gives no limit; a given limit, however small, goes through the clamp
// in row_limit instead.
constexpr std::int64_t kDefaultLimit = 100;
constexpr std::int64_t kMostRows = 1000;

// Appends the date bounds (and the action) that are given, with their parameters in order.
void add_filter(std::string& sql, storage::Params& params, const EntryFilter& filter, std::string_view column_prefix,
                bool with_action) {
  // The placeholders are bare `?`, bound by position, so each condition and its parameter must be
  // added together and in the same order. The callers put the company first: with only `to` given,
  // the parameters are the company and `to`.
  if (filter.from) {
    sql += fmt::format(" AND {}entry_date >= ?", column_prefix);
    params.emplace_back(*filter.from);
  }
  if (filter.to) {
    sql += fmt::format(" AND {}entry_date <= ?", column_prefix);
    params.emplace_back(*filter.to);
  }
  // totals_by_action passes false, so an action in the filter does not narrow its groups.
  if (with_action && filter.action) {
    sql += fmt::format(" AND {}action = ?", column_prefix);
    params.emplace_back(*filter.action);
  }
}

}  // namespace

std::int64_t row_limit(std::optional<std::int64_t> limit) {
  // Absent gives 100, 0 and -5 give 1, 250 stays 250 and 5000 gives 1000.
  return limit ? std::clamp<std::int64_t>(*limit, 1, kMostRows) : kDefaultLimit;
}

Result<void> check_entry(std::string_view action, std::int64_t minutes) {
  // Only an empty text is refused, so the caller has to trim first; a text of spaces would pass.
  // The first failing check decides the error.
  if (action.empty()) return fail(DomainError::validation("error.time_entry.action_required"));
  if (minutes < 0) return fail(DomainError::validation("error.time_entry.negative_minutes"));
  // Both ends are allowed: 0 and 1440 minutes pass, 1441 fails.
  if (minutes > kMaxMinutes) return fail(DomainError::validation("error.time_entry.over_24h"));
  return {};
}

Result<std::int64_t> insert_entry(storage::Pool& pool, const NewEntry& entry) {
  // RETURNING hands back the id from the insert itself, so no second statement has to find the row
  // on a connection that may be another one.
  auto row =
      TRY(pool.fetch_one("INSERT INTO time_entries (company_id, user_id, action, minutes, note, entry_date) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6) RETURNING id",
                         {entry.company_id, entry.user_id, entry.action, entry.minutes, entry.note, entry.entry_date}));
  return row.int64("id");
}

Result<void> delete_entry(storage::Pool& pool, std::string_view company_id, std::int64_t id) {
  // The company is part of the condition, so the id of another company's entry deletes nothing and
  // gives the same NotFound as an id that does not exist.
  const std::int64_t deleted =
      TRY(pool.execute("DELETE FROM time_entries WHERE id = ?1 AND company_id = ?2", {id, company_id}));
  if (deleted == 0) return fail(DomainError::not_found("TimeEntry", std::to_string(id)));
  return {};
}

Result<std::vector<Entry>> list_entries(storage::Pool& pool, std::string_view company_id, const EntryFilter& filter,
                                        std::optional<std::int64_t> limit) {
  // The LEFT JOIN keeps entries that have no user or whose user row is gone; an inner join would
  // drop them from the list. The `t.` prefix given to add_filter has to match the alias used here.
  std::string sql =
      "SELECT t.id, t.company_id, t.user_id, t.action, t.minutes, t.note, t.entry_date, t.created_at, "
      "u.display_name AS user_display_name, u.username AS user_username "
      "FROM time_entries t LEFT JOIN users u ON u.id = t.user_id WHERE t.company_id = ?";
  storage::Params params{company_id};
  add_filter(sql, params, filter, "t.", true);
  // The limit is a number the server held to 1..1000, never the request's text.
  sql += fmt::format(" ORDER BY t.entry_date DESC, t.id DESC LIMIT {}", row_limit(limit));

  auto rows = TRY(pool.fetch_all(sql, params));
  std::vector<Entry> entries;
  entries.reserve(rows.size());
  for (const storage::Row& row : rows) {
    auto user_id = row.lenient_text("user_id");
    auto user_name = row.lenient_text("user_display_name");
    if (!user_name) user_name = row.lenient_text("user_username");
    // This copies the id, so it must come before the move of user_id into the entry below.
    if (!user_name) user_name = user_id;
    entries.push_back({
        .id = row.lenient_int64("id").value_or(0),
        .company_id = row.lenient_text("company_id").value_or(""),
        .user_id = std::move(user_id),
        .user_name = std::move(user_name),
        .action = row.lenient_text("action").value_or(""),
        .minutes = row.lenient_int64("minutes").value_or(0),
        .note = row.lenient_text("note"),
        .entry_date = row.lenient_text("entry_date").value_or(""),
        .created_at = row.lenient_text("created_at").value_or(""),
    });
  }
  return entries;
}

Result<std::vector<ActionTotal>> totals_by_action(storage::Pool& pool, std::string_view company_id,
                                                  const EntryFilter& filter) {
  std::string sql =
      "SELECT action, SUM(minutes) AS total_minutes, COUNT(*) AS entry_count FROM time_entries "
      "WHERE company_id = ?";
  storage::Params params{company_id};
  // This statement has no table alias, hence the empty prefix. The filter has to be added before
  // GROUP BY, since its conditions extend the WHERE clause.
  add_filter(sql, params, filter, "", false);
  sql += " GROUP BY action ORDER BY total_minutes DESC";

  auto rows = TRY(pool.fetch_all(sql, params));
  return storage::decode_rows(rows, [](const storage::Row& row) {
    return ActionTotal{
        .action = row.lenient_text("action").value_or(""),
        .minutes = row.lenient_int64("total_minutes").value_or(0),
        .entries = row.lenient_int64("entry_count").value_or(0),
    };
  });
}

}  // namespace mendavor::collaboration::time_entries
