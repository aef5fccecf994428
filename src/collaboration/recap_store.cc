// The recap statements. Every compared column holds SQLite datetime('now') text, the form of
// `last_seen_at`, so comparing texts compares times; each count reaches its rows through an index
// that starts with (company_id, time), so a recap costs what changed, not the size of the books.
#include "collaboration/recap_store.h"

#include "core/log.h"
#include "storage/row_decoders.h"

namespace mendavor::collaboration::recap {
namespace {

// Both views point at string literals, which live as long as the program. That is why recap_items
// can hand `type` on in a RecapItem without copying the text; an entry built from a temporary
// string would dangle.
struct CountedKind {
  std::string_view type;
  std::string_view sql;
};

// recap_items walks this array, so its order is the order of the answer. Each statement must take
// ?1 as the company and ?2 as the reference time, because count_since binds exactly those two. A
// bank line both imported and booked since then counts in the first two kinds.
constexpr CountedKind kKinds[] = {
    {"bank_imported", "SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = ?1 AND imported_at > ?2"},
    {"bank_booked",
     "SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = ?1 AND status = 'booked' AND booked_at > ?2"},
    {"mailbox_received", "SELECT COUNT(*) FROM mailbox_messages WHERE company_id = ?1 AND created_at > ?2"},
    {"bookings_created",
     "SELECT COUNT(*) FROM transactions t JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id "
     "WHERE t.company_id = ?1 AND t.created_at > ?2 AND j.journal_type <> 'Bank'"},
    {"other_changes",
     "SELECT COUNT(*) FROM audit_log WHERE company_id = ?1 AND timestamp > ?2 "
     "AND entity_type NOT IN ('bank', 'journals', 'transactions', 'mailbox')"},
};

}  // namespace

Result<std::optional<std::string>> last_seen_at(storage::Pool& pool, std::string_view user, std::string_view company) {
  auto row = TRY(pool.fetch_optional("SELECT last_seen_at FROM user_recap_state WHERE user_id = ?1 AND company_id = ?2",
                                     {user, company}));
  // No row means no visit yet. A row whose time lenient_text does not yield still returns an
  // engaged optional, so it is not mistaken for a first visit.
  if (!row) return std::nullopt;
  return row->lenient_text("last_seen_at").value_or("");
}

void start_recap(storage::Pool& pool, std::string_view user, std::string_view company) {
  // OR IGNORE: concurrent first visits leave one row, the earliest time.
  (void)pool.execute(
      "INSERT OR IGNORE INTO user_recap_state (user_id, company_id, last_seen_at) VALUES (?1, ?2, datetime('now'))",
      {user, company});
}

// The replace and the ignore in start_recap both rest on a unique key over user and company;
// without one, each call would add a row.
Result<void> mark_seen(storage::Pool& pool, std::string_view user, std::string_view company) {
  TRY(pool.execute(
      "INSERT OR REPLACE INTO user_recap_state (user_id, company_id, last_seen_at) VALUES (?1, ?2, datetime('now'))",
      {user, company}));
  return {};
}

std::int64_t count_since(storage::Pool& pool, std::string_view sql, std::string_view company, std::string_view since) {
  auto count = pool.fetch_int(sql, {company, since});
  if (!count) {
    // A failure stays within its own kind: recap_items still runs the remaining statements.
    log::warn("recap count failed, counted as 0: {}; company={}", count.error().message(), company);
    return 0;
  }
  return *count;
}

std::vector<RecapItem> recap_items(storage::Pool& pool, std::string_view company, std::string_view since) {
  std::vector<RecapItem> items;
  for (const CountedKind& kind : kKinds) {
    const std::int64_t count = count_since(pool, kind.sql, company, since);
    // Counts of 3, 0, 1, 0 and 2 give three items. A failed count is 0 here and drops out in the
    // same way, so only the log tells the two apart.
    if (count > 0) items.push_back({kind.type, count});
  }
  return items;
}

Result<std::vector<RecapChange>> changes_since(storage::Pool& pool, std::string_view company, std::string_view since) {
  // The entity types left out must stay the same as in the "other_changes" statement of kKinds, or
  // the list and its count would speak of different rows. Only the list is capped: 250 changes
  // count as 250 and list 100.
  auto rows = TRY(pool.fetch_all(
      "SELECT action, entity_type, entity_id, timestamp FROM audit_log WHERE company_id = ?1 AND timestamp > ?2 "
      "AND entity_type NOT IN ('bank', 'journals', 'transactions', 'mailbox') ORDER BY timestamp DESC LIMIT 100",
      {company, since}));
  return storage::decode_rows(rows, [](const storage::Row& row) {
    return RecapChange{row.lenient_text("action").value_or(""), row.lenient_text("entity_type").value_or(""),
                       row.lenient_text("entity_id").value_or(""), row.lenient_text("timestamp").value_or("")};
  });
}

}  // namespace mendavor::collaboration::recap
