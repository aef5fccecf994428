// The company administration's statements.
#include "companies/company_store.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/validation.h"
#include "json/record.h"
#include "ledger/books.h"
#include "records/company_records.h"
#include "storage/company_batches.h"
#include "storage/company_rows.h"
#include "storage/period_totals.h"
#include "storage/reference_guard.h"
#include "storage/seeds/seeds.h"
#include "storage/sql_identifiers.h"
#include "vat/vat_deadline.h"

namespace mendavor::companies {
namespace {

using storage::Row;

// What status_or_active answers for a company whose stored status cannot be read or is absent.
constexpr std::string_view kActive = "active";

// The counted tables of a purge and their answer keys, in answer order.
struct CountedTable {
  // count_and_hide puts this name into the statement text itself, as a table name cannot be bound
  // as a parameter. It must therefore remain a constant from this array.
  std::string_view table;
  std::string_view key;
};
constexpr CountedTable kCountedTables[] = {
    {"relations", "relaties"},     {"ledger_accounts", "rekeningen"},
    {"transactions", "boekingen"}, {"transaction_lines", "boekingsregels"},
    {"journals", "dagboeken"},     {"vat_codes", "btw_codes"},
    {"documents", "documenten"},
};

// Children before their parents, so that the deletes read naturally; the foreign keys are checked
// at the commit anyway. Tables not named here follow by name.
constexpr std::string_view kPurgeFirst[] = {
    "transaction_lines",   "transactions", "relation_bank_accounts", "relations",    "ledger_accounts",   "vat_codes",
    "vat_return_mappings", "journals",     "fiscal_periods",         "fiscal_years", "booking_templates", "documents",
    "audit_log",           "sequences",    "user_companies",
};

// The list and the dashboard both read the status through here, so a company without one looks the
// same in either.
std::string status_or_active(const Row& row) {
  auto status = row.lenient_text("workflow_status");
  return status ? std::move(*status) : std::string(kActive);
}

Result<std::vector<std::string>> tables_from(std::vector<Row> rows) {
  std::vector<std::string> tables;
  // The strict read fails the whole list when one name cannot be read. A list that silently missed
  // a table would let delete_empty_company overlook rows.
  for (const Row& row : rows) tables.push_back(TRY(row.text("name")));
  return tables;
}

// What names a company outside its own rows: ?1 the company. A scenario copied from it is left
// to the user (or to the purge, which takes the scenarios with it).
constexpr storage::Referrer kCompanyReferrers[] = {
    {"scenarios", "scenarios",
     "SELECT id AS name FROM companies WHERE parent_company_id = ?1 AND is_scenario = 1 ORDER BY id"},
};

// Tables are found by having a `company_id` column, so a table added to the schema later is
// covered without a change here. `companies` is keyed by `id`, and references through
// `parent_company_id` are not seen by this query; kCompanyReferrers covers the scenarios.
constexpr std::string_view kCompanyTablesQuery =
    "SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' "
    "AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) p WHERE p.name = 'company_id') ORDER BY m.name";

}  // namespace

// Works from the narrowest case to the widest: no user reaches nothing, a caller bound to a
// company reaches that one only, and an Admin of "default" reaches all. Everyone else gets the
// companies where they are Admin together with those listed for them in `user_companies`.
Result<CompanyReach> company_reach(storage::Pool& pool, const Caller& caller) {
  CompanyReach reach;
  if (!caller.user_id) return reach;
  // The binding is decided before the groups are read, so even an Admin of "default" stays within
  // the bound company.
  if (!caller.bound_company.empty()) {
    reach.ids.insert(caller.bound_company);
    return reach;
  }
  auto admin_of = pool.fetch_all(
      "SELECT DISTINCT ug.company_id FROM user_groups ug "
      "JOIN groups g ON g.company_id = ug.company_id AND g.id = ug.group_id "
      "WHERE ug.user_id = ?1 AND g.name = 'Admin'",
      {*caller.user_id});
  // A failed group lookup grants nothing and is not reported; the caller falls back to the listed
  // companies. The listing below does report its failure.
  if (admin_of) {
    for (const Row& row : *admin_of) {
      if (auto company = row.lenient_text("company_id")) reach.ids.insert(std::move(*company));
    }
  }
  // At this point the set holds only ids from the Admin groups, so "default" here means Admin of
  // that company. The test must stay ahead of the fallback below, which inserts "default" for
  // users without a listing and would otherwise open every company to them.
  if (reach.ids.contains(std::string_view("default"))) {
    reach.all = true;
    return reach;
  }
  auto listed = TRY(pool.fetch_all(
      "SELECT uc.company_id FROM user_companies uc WHERE uc.user_id = ?1 AND NOT EXISTS (SELECT 1 FROM companies c "
      "WHERE c.id = uc.company_id AND c.unfinished IS NOT NULL)",
      {*caller.user_id}));
  // Unfinished companies are already filtered out, so a user whose only listed companies are
  // unfinished gets "default" too. Ids gained through Admin groups do not prevent it, as only the
  // listing is looked at.
  if (listed.empty()) reach.ids.insert("default");
  for (const Row& row : listed) {
    if (auto company = row.lenient_text("company_id")) reach.ids.insert(std::move(*company));
  }
  return reach;
}

Result<std::vector<CompanyListItem>> list_companies(storage::Pool& pool) {
  auto rows = TRY(pool.fetch_all(
      "SELECT id, name, created_at, parent_company_id, is_scenario, scenario_label, workflow_status, "
      "workflow_status_at, workflow_note FROM companies WHERE unfinished IS NULL ORDER BY is_scenario, name"));
  std::vector<CompanyListItem> items;
  items.reserve(rows.size());
  for (const Row& row : rows) {
    // A row without a readable id or name fails the whole list, while the other columns fall back
    // to a default or to nothing.
    items.push_back({
        .id = TRY(row.text("id")),
        .name = TRY(row.text("name")),
        .created_at = row.lenient_text("created_at").value_or(""),
        .parent_company_id = row.lenient_text("parent_company_id"),
        .is_scenario = row.lenient_int64("is_scenario").value_or(0) != 0,
        .scenario_label = row.lenient_text("scenario_label"),
        .workflow_status = status_or_active(row),
        .workflow_status_at = row.lenient_text("workflow_status_at"),
        .workflow_note = row.lenient_text("workflow_note"),
    });
  }
  return items;
}

namespace {

// The request's company check trims white space and every route addresses a company by its id,
// so an id with white space at either end, or with a control character, could never be reached.
bool is_addressable_company_id(std::string_view id) {
  if (trim_white_space(id) != id) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    // Where plain char is signed, a byte from 0x80 up would be negative and pass the `< 0x20`
    // test, refusing every non-ASCII id. As unsigned, "é" (0xC3 0xA9) passes, while 0xC2 0x85 is
    // refused as a C1 control and 0xC2 0xA9 passes.
    auto c = static_cast<unsigned char>(id[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // U+0080 to U+009F, the C1 controls, are 0xC2 0x80..0x9F in UTF-8.
    if (c == 0xC2 && i + 1 < id.size() && static_cast<unsigned char>(id[i + 1]) <= 0x9F) return false;
  }
  return true;
}

}  // namespace

Result<void> refuse_taken_company_id(storage::Pool& pool, std::string_view id) {
  if (TRY(storage::company_id_taken(pool, id))) return fail(DomainError::already_exists("Company", std::string(id)));
  return {};
}

Result<void> check_new_company(std::string_view id, std::string_view name) {
  // Blank comes first, so an id of spaces gets the "required" error and not the "invalid" one. The
  // name only has to be non-blank; the limits on characters apply to the id alone.
  if (is_blank(id) || is_blank(name)) return fail(DomainError::validation("error.company.id_name_required"));
  if (!is_addressable_company_id(id)) return fail(DomainError::validation("error.company.invalid_id"));
  return {};
}

Result<void> create_company(storage::DbTransaction& tx, std::string_view id, std::string_view name,
                            std::int32_t fiscal_year) {
  // The company comes first, then the groups and periods that belong to it. Nothing is committed
  // here: the transaction is the caller's, who must not commit after a failure, or a company with
  // only part of its setup would remain.
  TRY(storage::ensure_company(tx, id, name));
  TRY(storage::ensure_system_groups(tx, id));
  TRY(ledger::ensure_fiscal_periods(tx, id, fiscal_year));
  return {};
}

Result<void> create_company(storage::Pool& pool, std::string_view id, std::string_view name, std::int32_t fiscal_year) {
  // An immediate transaction takes SQLite's write lock at the start, so the steps cannot fail
  // halfway on upgrading a read to a write. A failing step returns before the commit.
  auto tx = TRY(pool.begin_immediate());
  TRY(create_company(tx, id, name, fiscal_year));
  return tx.commit();
}

namespace {

// What a held creation carries: the company as its create route receives it.
std::string held_create_payload(std::string_view id, std::string_view name) {
  return json::write_to_string(CreateCompanyBody{std::string(id), std::string(name)});
}

}  // namespace

Result<approvals::GatedChange> create_company_through_gate(storage::Pool& pool, std::string_view id,
                                                           std::string_view name, std::int32_t fiscal_year,
                                                           const approvals::Requester& requester) {
  // Both checks run ahead of the gate, so an invalid or taken id fails without a change being put
  // before it.
  TRY(check_new_company(id, name));
  TRY(refuse_taken_company_id(pool, id));
  // The payload carries only the id and the name; `fiscal_year` reaches the creation through the
  // lambda alone. The lambda captures by reference, so it may only run while this call is still
  // active.
  return approvals::pass_gate_and_make(
      pool, {"default", "company", "create", std::nullopt, std::nullopt, held_create_payload(id, name)}, requester,
      [&] { return create_company(pool, id, name, fiscal_year); });
}

Result<void> rename_company(storage::DbTransaction& tx, std::string_view id, std::string_view name) {
  if (is_blank(name)) return fail(DomainError::validation("error.company.id_name_required"));
  // The number of changed rows is not looked at, so an id without a company changes nothing and
  // still succeeds.
  TRY(tx.execute("UPDATE companies SET name = ?1 WHERE id = ?2", {name, id}));
  return {};
}

// Refuses at the first table that holds a row of the company, then on scenarios copied from it,
// and deletes only after both. The checks and the delete share the caller's transaction, which the
// caller has to commit.
Result<void> delete_empty_company(storage::DbTransaction& tx, std::string_view id) {
  for (const std::string& table : TRY(company_tables(tx))) {
    // The names come from the schema, never from the request; each look-up is one index probe.
    const std::string quoted = storage::quote_sql_identifiers({&table, 1}).front();
    auto holds = TRY(tx.fetch_int(fmt::format("SELECT EXISTS (SELECT 1 FROM {} WHERE company_id = ?1)", quoted), {id}));
    if (holds != 0) {
      return fail(
          DomainError::validation(fmt::format("Cannot delete company '{}': table {} holds its rows", id, table)));
    }
  }
  // A scenario names its parent in `parent_company_id`, which the loop over `company_id` columns
  // cannot see, so it needs this check of its own.
  TRY(storage::refuse_while_referred(tx, {"company", "Company", id}, kCompanyReferrers, {id}));
  TRY(tx.execute("DELETE FROM companies WHERE id = ?1", {id}));
  return {};
}

Result<std::vector<DashboardCompany>> dashboard_companies(storage::Pool& pool) {
  // COALESCE keeps companies whose `is_scenario` is NULL; a plain comparison with 0 would drop
  // them, because NULL = 0 is not true in SQL.
  auto rows =
      TRY(pool.fetch_all("SELECT id, name, workflow_status, workflow_status_at, workflow_note FROM companies "
                         "WHERE COALESCE(is_scenario, 0) = 0 AND unfinished IS NULL ORDER BY name"));
  std::vector<DashboardCompany> companies;
  companies.reserve(rows.size());
  for (const Row& row : rows) {
    companies.push_back({
        .id = TRY(row.text("id")),
        .name = TRY(row.text("name")),
        .workflow_status = status_or_active(row),
        .workflow_status_at = row.lenient_text("workflow_status_at"),
        .workflow_note = row.lenient_text("workflow_note"),
    });
  }
  return companies;
}

namespace {

// The company's bookings counted one by one: the reference the kept counts stand for, read until
// their first pass has run.
Result<ReviewCounts> counted_review_counts(storage::Pool& pool, std::string_view company_id) {
  // SUM over no rows is NULL in SQL, so COALESCE turns a company without bookings into zeros.
  // COUNT(*) takes in every booking, whatever its status, so the total can exceed the other three
  // together.
  auto row =
      TRY(pool.fetch_optional("SELECT COALESCE(SUM(CASE WHEN review_status = 'open' THEN 1 ELSE 0 END), 0) AS open_n, "
                              "COALESCE(SUM(CASE WHEN review_status = 'question' THEN 1 ELSE 0 END), 0) AS question_n, "
                              "COALESCE(SUM(CASE WHEN review_status = 'approved' THEN 1 ELSE 0 END), 0) AS approved_n, "
                              "COUNT(*) AS total_n FROM transactions WHERE company_id = ?1",
                              {company_id}));
  ReviewCounts counts;
  if (!row) return counts;
  counts.open = row->lenient_int64("open_n").value_or(0);
  counts.question = row->lenient_int64("question_n").value_or(0);
  counts.approved = row->lenient_int64("approved_n").value_or(0);
  counts.total = row->lenient_int64("total_n").value_or(0);
  return counts;
}

}  // namespace

Result<ReviewCounts> review_counts(storage::Pool& pool, std::string_view company_id) {
  // Until the kept counts are complete they could be too low, so the bookings themselves are
  // counted. Both ways must give the same numbers, or the dashboard would jump when the switch
  // happens.
  if (!TRY(storage::review_counts_complete(pool))) return counted_review_counts(pool, company_id);
  auto rows = TRY(
      pool.fetch_all("SELECT review_status, bookings FROM booking_review_counts WHERE company_id = ?1", {company_id}));
  ReviewCounts counts;
  for (const Row& row : rows) {
    const std::int64_t bookings = row.lenient_int64("bookings").value_or(0);
    const std::string status = row.lenient_text("review_status").value_or("");
    if (status == "open") counts.open = bookings;
    if (status == "question") counts.question = bookings;
    if (status == "approved") counts.approved = bookings;
    // Every status adds to the total, also one without a field of its own, to match COUNT(*) in
    // counted_review_counts. For example, open 4, question 1, approved 10 and another status with
    // 2 give a total of 17.
    counts.total += bookings;
  }
  return counts;
}

std::int64_t minutes_in_month(storage::Pool& pool, std::string_view company_id, std::string_view month) {
  // The texts that start with "2026-09" are exactly those from "2026-09" up to, not including,
  // "2026-0:" (the last character raised by one), a range the (company_id, entry_date) index
  // reaches without reading the company's other entries.
  std::string past(month);
  // back() on an empty string is undefined behaviour, hence the test.
  if (!past.empty()) ++past.back();
  auto minutes = pool.fetch_int(
      "SELECT COALESCE(SUM(minutes), 0) FROM time_entries WHERE company_id = ?1 AND entry_date >= ?2 "
      "AND entry_date < ?3",
      {company_id, month, past});
  // A failing statement reads as 0 minutes, so it does not take the dashboard down.
  return minutes.value_or(0);
}

Result<Dashboard> company_dashboard(storage::Pool& pool, const CompanyReach& reach, const Date& today) {
  Dashboard dashboard{.as_of = format_date(today), .items = {}};
  // The first seven characters are the year and month: "2026-09-14" gives "2026-09", the prefix
  // minutes_in_month expects.
  const std::string month = dashboard.as_of.substr(0, 7);
  // Depends on the day alone, so it is worked out once and repeated for each company.
  const std::optional<int> vat_deadline_days = vat::days_to_vat_deadline(today);
  for (auto& company : TRY(dashboard_companies(pool))) {
    // Skipping comes before the counts, so a company out of reach costs no further statements. For
    // those within reach, a failure of review_counts fails the whole dashboard.
    if (!reach.reaches(company.id)) continue;
    auto review = TRY(review_counts(pool, company.id));
    auto minutes = minutes_in_month(pool, company.id, month);
    // `company` is moved from here, so everything that needs its id has to run before this line.
    dashboard.items.push_back({std::move(company), review, vat_deadline_days, minutes});
  }
  return dashboard;
}

bool is_workflow_status(std::string_view status) {
  // The comparison is exact, so another letter case or surrounding white space makes a status
  // unknown.
  return std::ranges::find(WORKFLOW_STATUSES, status) != WORKFLOW_STATUSES.end();
}

Result<bool> set_workflow_status(storage::Pool& pool, std::string_view company_id, const WorkflowChange& change) {
  // All four columns are overwritten together, so the note and user of an earlier change do not
  // linger beside a new status. The status is not checked here; is_workflow_status does that.
  auto changed =
      TRY(pool.execute("UPDATE companies SET workflow_status = ?1, workflow_status_at = ?2, workflow_status_by = ?3, "
                       "workflow_note = ?4 WHERE id = ?5",
                       {change.status, change.at, change.by, change.note, company_id}));
  // SQLite counts the rows matched, not the values altered: setting the same status again still
  // gives true, and false means that no company has this id.
  return changed > 0;
}

Result<std::vector<std::string>> company_tables(storage::DbTransaction& tx) {
  // Reads through the transaction, so the list fits the schema that the caller's other statements
  // see.
  return tables_from(TRY(tx.fetch_all(kCompanyTablesQuery)));
}

Result<std::vector<std::string>> company_tables(storage::Pool& pool) {
  return tables_from(TRY(pool.fetch_all(kCompanyTablesQuery)));
}

namespace {

// The scenarios copied from the company (a scenario has none of its own), those under way too:
// ?1 the company.
constexpr std::string_view kScenariosOfSql =
    "SELECT id FROM companies WHERE parent_company_id = ?1 AND is_scenario = 1 ORDER BY id";

// The counts of the answer and the scenarios, and the mark that hides the company and its
// scenarios from then on, in one commit.
Result<PurgeOutcome> count_and_hide(storage::Pool& pool, std::string_view company_id) {
  // Holding the write lock from the start keeps other writers out until the commit, so no booking
  // or scenario can be added between the counting and the marking.
  auto tx = TRY(pool.begin_immediate());
  PurgeOutcome outcome;
  for (const CountedTable& counted : kCountedTables) {
    auto n = TRY(
        tx.fetch_int(fmt::format("SELECT COUNT(*) AS c FROM {} WHERE company_id = ?1", counted.table), {company_id}));
    // Each count goes into the answer under its key; the relations and transactions are kept as
    // fields as well. Rows of the scenarios are not included, as only the company itself is
    // counted.
    outcome.counts.emplace_back(counted.key, n);
    if (counted.table == "relations") outcome.relations = n;
    if (counted.table == "transactions") outcome.transactions = n;
  }
  for (const Row& row : TRY(tx.fetch_all(kScenariosOfSql, {company_id})))
    outcome.scenarios.push_back(TRY(row.text("id")));
  // Marking the scenarios in the same commit means that none stays visible while its parent is
  // already hidden. list_companies and dashboard_companies leave out any company whose
  // `unfinished` is set.
  for (const std::string& scenario : outcome.scenarios) {
    TRY(storage::mark_unfinished(tx, scenario, storage::UnfinishedWork::purge));
  }
  TRY(storage::mark_unfinished(tx, company_id, storage::UnfinishedWork::purge));
  TRY(tx.commit());
  return outcome;
}

}  // namespace

Result<PurgeOutcome> purge_company(storage::Pool& pool, std::string_view company_id) {
  // The mark is committed before the first row goes, because the deletes below do not run in that
  // transaction. A failure among them leaves a hidden company with part of its rows, not a visible
  // one with gaps. The counts also have to be taken now, while the rows still exist.
  PurgeOutcome outcome = TRY(count_and_hide(pool, company_id));
  // Worked out once and used for the scenarios and the company alike.
  const std::vector<std::string> tables = TRY(storage::company_tables_in_delete_order(pool, kPurgeFirst));
  // A scenario is a what-if copy of the company: without it, it compares with nothing.
  for (const std::string& scenario : outcome.scenarios) {
    TRY(storage::delete_company_in_batches(pool, scenario, tables));
  }
  TRY(storage::delete_company_in_batches(pool, company_id, tables));
  return outcome;
}

namespace {

// Some("...") or None, as the audit details have always written an optional user.
std::string optional_user_text(const std::optional<std::string>& user) {
  // Without quotes, None cannot be confused with a user who is called that: such a user is written
  // as Some("None").
  if (!user) return "None";
  std::string text = "Some(\"";
  for (char ch : *user) {
    // Escaping the quote and the backslash keeps the closing quote unambiguous, and escaping line
    // breaks keeps the detail on one line. A user a"b becomes Some("a\"b").
    switch (ch) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      case '\0': text += "\\0"; break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) {
          text += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(ch)));
        } else {
          text += ch;
        }
    }
  }
  return text + "\")";
}

}  // namespace

std::string workflow_audit_detail(const WorkflowChange& change) {
  // Status "active" set by user jan gives: status=active by=Some("jan"). The note and the time are
  // not part of the detail.
  return fmt::format("status={} by={}", change.status, optional_user_text(change.by));
}

}  // namespace mendavor::companies
