// The writers and readers of the audit trail.
#include "storage/audit_log.h"

#include <algorithm>
#include <tuple>

#include "core/log.h"
#include "storage/kept_state.h"
#include "storage/page_start.h"
#include "storage/row_decoders.h"

namespace mendavor::storage {
namespace {

// The columns of AuditEntry of the entries `a`, the user's names joined in (kWithUsers).
constexpr std::string_view kEntryColumns =
    "SELECT a.id, a.timestamp, a.user_id, a.action, a.entity_type, a.entity_id, a.details, "
    "u.username AS u_username, u.display_name AS u_display_name ";
constexpr std::string_view kWithUsers = "LEFT JOIN users u ON u.id = a.user_id ";

// Equal timestamps (one second apart at most) keep their insertion order, newest first.
constexpr std::string_view kNewestFirst = " ORDER BY a.timestamp DESC, a.id DESC";

// Only the terms of the filter asked for: a term that a parameter switches off ("?2 = 0 OR ...")
// keeps the planner from narrowing by it, so a page or count of one entity's entries read the
// company's whole trail.
std::string filter_clause(const AuditFilter& filter) {
  std::string clause = "WHERE a.company_id = ?1";
  if (filter.entity_type) clause += " AND a.entity_type = ?3";
  if (filter.entity_id) clause += " AND a.entity_id = ?5";
  return clause;
}

// ?2 and ?4 say whether ?3 and ?5 are given; no statement reads them, they keep the numbers of
// the values after them.
storage::Params filter_params(std::string_view company_id, const AuditFilter& filter) {
  return {company_id, filter.entity_type.has_value(), filter.entity_type.value_or(""), filter.entity_id.has_value(),
          filter.entity_id.value_or("")};
}

// Whether the kept counts of the entries stand for them (their first pass has run).
Result<bool> counts_complete(storage::Pool& pool) {
  return first_pass_done(pool, "audit_log_counts_complete");
}

Result<AuditEntry> read_audit_entry_row(const storage::Row& row) {
  AuditEntry entry;
  entry.id = TRY(row.int64("id"));
  entry.timestamp = TRY(row.text("timestamp"));
  entry.user_id = TRY(row.optional_text("user_id"));
  entry.username = row.lenient_text("u_username");
  entry.display_name = row.lenient_text("u_display_name");
  entry.action = TRY(row.text("action"));
  entry.entity_type = TRY(row.text("entity_type"));
  entry.entity_id = TRY(row.text("entity_id"));
  entry.details = TRY(row.optional_text("details"));
  return entry;
}

}  // namespace

namespace {
template <class Db>
void insert_domain_entry(Db& db, std::string_view company_id, std::string_view action, std::string_view entity_type,
                         std::string_view entity_id, std::optional<std::string_view> details) {
  auto inserted = db.execute(
      "INSERT INTO audit_log (company_id, action, entity_type, entity_id, details) VALUES (?1, ?2, ?3, ?4, ?5)",
      {company_id, action, entity_type, entity_id, details});
  if (!inserted) {
    log::warn("audit entry {} of {} {} not written: {}", action, entity_type, entity_id, inserted.error().message());
  }
}
}  // namespace

void insert_audit_log(storage::Pool& pool, std::string_view company_id, std::string_view action,
                      std::string_view entity_type, std::string_view entity_id,
                      std::optional<std::string_view> details) {
  insert_domain_entry(pool, company_id, action, entity_type, entity_id, details);
}

void insert_audit_log(storage::DbTransaction& db, std::string_view company_id, std::string_view action,
                      std::string_view entity_type, std::string_view entity_id,
                      std::optional<std::string_view> details) {
  insert_domain_entry(db, company_id, action, entity_type, entity_id, details);
}

namespace {
template <class Db>
Result<void> insert_request_row(Db& db, const RequestAuditRow& row) {
  TRY(
      db.execute("INSERT INTO audit_log (company_id, user_id, action, entity_type, entity_id, details) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                 {row.company_id, row.user_id, row.action, row.entity_type, row.entity_id, row.details}));
  return {};
}
}  // namespace

Result<void> insert_request_audit(storage::Pool& pool, const RequestAuditRow& row) {
  return insert_request_row(pool, row);
}

Result<void> insert_request_audits(storage::Pool& pool, std::span<const RequestAuditRow> rows,
                                   const std::function<void(const RequestAuditRow&, const DomainError&)>& refused) {
  auto db = TRY(pool.begin());
  for (const RequestAuditRow& row : rows) {
    // A refused insert undoes only its own statement; the transaction goes on with the rest.
    if (auto written = insert_request_row(db, row); !written) refused(row, written.error());
  }
  return db.commit();
}

// The whole trail's number comes from the kept count once its first pass has run, for a count
// would read every entry of the company; a filter is counted by the entity index.
Result<std::int64_t> count_audit_entries(storage::Pool& pool, std::string_view company_id, const AuditFilter& filter) {
  if (!filter.entity_type && !filter.entity_id && TRY(counts_complete(pool))) {
    return pool.fetch_int("SELECT COALESCE(SUM(entries), 0) FROM audit_log_counts WHERE company_id = ?1", {company_id});
  }
  return pool.fetch_int(std::string("SELECT COUNT(*) FROM audit_log a ").append(filter_clause(filter)),
                        filter_params(company_id, filter));
}

namespace {

// Where a page of the whole trail starts: among the entries before `before` (a day's first ten
// characters of time; none: from the newest on), past `offset` of them.
struct PageStart {
  std::optional<std::string> before;
  std::int64_t offset = 0;
};

// The entries of the days after a day are those the day counts give them, and a day's entries
// follow one another in the page's order (their times begin with the day), so a page starts on
// the day it begins on, past that day's entries before it. The offset as it is while the counts
// are not complete.
Result<PageStart> start_by_days(storage::Pool& pool, std::string_view company_id, std::int64_t offset) {
  PageStart start{std::nullopt, offset};
  if (!TRY(counts_complete(pool))) return start;
  const auto days = TRY(pool.fetch_all(
      "SELECT day, entries FROM audit_log_day_counts WHERE company_id = ?1 ORDER BY day DESC", {company_id}));
  const auto begins = page_start_in_groups(TRY(group_counts(days, "entries")), offset);
  if (!begins) return start;
  // The page reads what lies before the next newer day; on the newest day, from the newest entry on.
  start.offset = begins->offset;
  if (begins->group > 0) start.before = TRY(days[begins->group - 1].text("day"));
  return start;
}

}  // namespace

// The page's entries are picked by their numbers alone, which the time index holds beside the
// time, so the entries before the page are passed over in the index without reading their rows
// or their users; then the page's rows and users are read by key, and put back in the page's order.
// A deep page of the whole trail starts at its day.
Result<std::vector<AuditEntry>> list_audit_entries(storage::Pool& pool, std::string_view company_id,
                                                   const AuditFilter& filter, std::int64_t limit, std::int64_t offset) {
  storage::Params params = filter_params(company_id, filter);
  params.emplace_back(limit);
  PageStart start{std::nullopt, offset < 0 ? std::int64_t{0} : offset};
  if (!filter.entity_type && !filter.entity_id && start.offset > 0) {
    start = TRY(start_by_days(pool, company_id, start.offset));
  }
  params.emplace_back(start.offset);
  std::string where = filter_clause(filter);
  if (start.before) {
    where += " AND a.timestamp < ?8";
    params.emplace_back(std::move(*start.before));
  }
  std::string sql(kEntryColumns);
  sql.append("FROM (SELECT a.id FROM audit_log a ")
      .append(where)
      .append(kNewestFirst)
      .append(" LIMIT ?6 OFFSET ?7) page CROSS JOIN audit_log a ON a.id = page.id ")
      .append(kWithUsers);
  auto entries = TRY(decode_rows(TRY(pool.fetch_all(sql, params)), read_audit_entry_row));
  std::ranges::sort(entries, [](const AuditEntry& a, const AuditEntry& b) {
    return std::tie(b.timestamp, b.id) < std::tie(a.timestamp, a.id);
  });
  return entries;
}

Result<std::vector<AuditEntry>> all_audit_entries(storage::Pool& pool, std::string_view company_id) {
  std::string sql(kEntryColumns);
  sql.append("FROM audit_log a ").append(kWithUsers).append("WHERE a.company_id = ?1").append(kNewestFirst);
  return decode_rows(TRY(pool.fetch_all(sql, {company_id})), read_audit_entry_row);
}

}  // namespace mendavor::storage
