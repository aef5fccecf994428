// The statements of the booking template routes.
#include "templates/template_store.h"

#include <fmt/format.h>

#include "core/text_case.h"
#include "core/value_checks.h"
#include "crypto/random.h"
#include "ledger/reference_checks.h"
#include "relations/relation_store.h"
#include "storage/row_decoders.h"
#include "templates/book_template.h"
#include "templates/run_due.h"

namespace mendavor::templates {
namespace {

constexpr std::string_view kListSql =
    "SELECT id, name, description, journal_id, lines, last_used, relation_id, match_iban, match_name_contains, "
    "is_recurring, recurrence_interval, recurring_day, next_run_date, last_run_date FROM booking_templates "
    "WHERE company_id = ?1 ORDER BY name";

constexpr std::string_view kInsertSql =
    "INSERT INTO booking_templates (id, company_id, name, description, journal_id, lines, relation_id, "
    "match_iban, match_name_contains, is_recurring, recurrence_interval, recurring_day, next_run_date) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

// The columns every answer carries, and description and relation_id where the statement reads them.
Result<StoredTemplate> read_head(const storage::Row& row, std::string_view name_column = "name") {
  StoredTemplate t;
  t.id = TRY(row.text("id"));
  t.name = TRY(row.text(name_column));
  t.journal_id = TRY(row.text("journal_id"));
  t.lines = TRY(row.text("lines"));
  if (row.find("description")) t.description = TRY(row.optional_text("description"));
  if (row.find("relation_id")) t.relation_id = TRY(row.optional_text("relation_id"));
  return t;
}

// The one row of a statement that reads at most one template.
Result<std::optional<StoredTemplate>> one_head(storage::Pool& pool, std::string_view sql,
                                               const storage::Params& params) {
  auto row = TRY(pool.fetch_optional(sql, params));
  if (!row) return std::optional<StoredTemplate>{};
  return std::optional<StoredTemplate>{TRY(read_head(*row))};
}

// Every row of a statement that reads templates, each read by `read`.
Result<std::vector<StoredTemplate>> all_of(storage::Pool& pool, std::string_view sql, const storage::Params& params,
                                           Result<StoredTemplate> (*read)(const storage::Row&)) {
  auto rows = TRY(pool.fetch_all(sql, params));
  return storage::decode_rows(rows, read);
}

Result<StoredTemplate> read_any_head(const storage::Row& row) {
  return read_head(row);
}

Result<StoredTemplate> read_full(const storage::Row& row) {
  StoredTemplate t = TRY(read_head(row));
  t.last_used = TRY(row.optional_text("last_used"));
  t.match_iban = TRY(row.optional_text("match_iban"));
  t.match_name_contains = TRY(row.optional_text("match_name_contains"));
  t.is_recurring = TRY(row.boolean("is_recurring"));
  t.recurrence_interval = TRY(row.optional_text("recurrence_interval"));
  t.recurring_day = TRY(row.optional_int64("recurring_day"));
  t.next_run_date = TRY(row.optional_text("next_run_date"));
  t.last_run_date = TRY(row.optional_text("last_run_date"));
  return t;
}

}  // namespace

Result<std::vector<StoredTemplate>> list_templates(storage::Pool& pool, std::string_view company_id) {
  return all_of(pool, kListSql, {company_id}, read_full);
}

Result<std::optional<StoredTemplate>> find_template(storage::Pool& pool, std::string_view company_id,
                                                    std::string_view id) {
  return one_head(pool,
                  "SELECT id, name, description, journal_id, lines FROM booking_templates "
                  "WHERE company_id = ?1 AND id = ?2",
                  {company_id, id});
}

Result<std::vector<StoredTemplate>> templates_for_relation(storage::Pool& pool, std::string_view company_id,
                                                           std::string_view relation_id) {
  return all_of(pool,
                "SELECT id, name, journal_id, lines FROM booking_templates WHERE company_id = ?1 AND relation_id = ?2 "
                "ORDER BY last_used DESC LIMIT 5",
                {company_id, relation_id}, read_any_head);
}

Result<std::optional<StoredTemplate>> match_by_iban(storage::Pool& pool, std::string_view company_id,
                                                    std::string_view iban) {
  return one_head(pool,
                  "SELECT id, name, journal_id, lines, relation_id FROM booking_templates "
                  "WHERE company_id = ?1 AND match_iban = ?2 LIMIT 1",
                  {company_id, iban});
}

Result<std::optional<StoredTemplate>> match_by_name(storage::Pool& pool, std::string_view company_id,
                                                    std::string_view name) {
  auto rows = TRY(pool.fetch_all(
      "SELECT id, name AS tpl_name, journal_id, lines, relation_id, match_name_contains FROM booking_templates "
      "WHERE company_id = ?1 AND match_name_contains IS NOT NULL AND match_name_contains != ''",
      {company_id}));
  const std::string wanted = lower_case_unicode(name);
  for (const storage::Row& row : rows) {
    const std::string pattern = lower_case_unicode(TRY(row.text("match_name_contains")));
    if (wanted.find(pattern) == std::string::npos) continue;
    return std::optional<StoredTemplate>{TRY(read_head(row, "tpl_name"))};
  }
  return std::optional<StoredTemplate>{};
}

namespace {

// The journal, the accounts and the relations the template names are the company's, so that what
// it books later lands on records that exist.
Result<void> require_template_references(storage::DbTransaction& db, const TemplateWrite& t) {
  TRY(ledger::require_journal(db, t.company_id, t.journal_id));
  if (t.relation_id) TRY(relations::require_relation(db, t.company_id, *t.relation_id));
  for (const TemplateLine& line : t.lines) {
    TRY(ledger::require_ledger_account(db, t.company_id, line.account_id));
    if (line.relation_id) TRY(relations::require_relation(db, t.company_id, *line.relation_id));
  }
  return {};
}

}  // namespace

Result<void> save_template(storage::Pool& pool, const TemplateWrite& t) {
  // Under the write lock, so no other save takes the id between the look and the insert. Ids are
  // unique across companies; a create with one in use, the company's own included, never replaces
  // the template that has it (with its run dates) behind a "created".
  auto db = TRY(pool.begin_immediate());
  if (TRY(db.fetch_optional("SELECT 1 FROM booking_templates WHERE id = ?1", {t.id}))) {
    return fail(DomainError::already_exists("BookingTemplate", t.id));
  }
  TRY(require_template_references(db, t));
  TRY(db.execute(kInsertSql, {t.id, t.company_id, t.name, t.description, t.journal_id,
                              serialize_template_lines(t.lines), t.relation_id, t.match_iban, t.match_name_contains,
                              t.is_recurring, t.recurrence_interval, t.recurring_day, t.next_run_date}));
  return db.commit();
}

Result<bool> delete_template(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  auto changed = TRY(pool.execute("DELETE FROM booking_templates WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  return changed > 0;
}

namespace {

// The recurrence a save stores is one the run can follow: an interval it knows, a day of the
// month and a next run date in the years of the books.
Result<void> check_recurrence(const BookingTemplate& body) {
  if (body.recurrence_interval) {
    TRY(require_one_of("recurrence_interval", *body.recurrence_interval, {"weekly", "monthly", "quarterly", "yearly"}));
  }
  if (body.recurring_day) TRY(require_day_of_month("recurring_day", *body.recurring_day));
  if (body.next_run_date) TRY(require_book_date("next_run_date", *body.next_run_date));
  return {};
}

}  // namespace

Result<TemplateWrite> template_write(BookingTemplate&& body, std::string company_id) {
  if (body.next_run_date && !is_iso_date(*body.next_run_date)) {
    return fail(DomainError::validation(
        fmt::format("invalid next_run_date '{}': expected a date as YYYY-MM-DD", *body.next_run_date)));
  }
  TRY(check_recurrence(body));
  TRY(check_template_lines(body.lines));
  TemplateWrite row;
  row.id = body.id ? std::move(*body.id) : TRY(crypto::new_uuid_v4());
  row.company_id = std::move(company_id);
  row.name = std::move(body.name);
  row.description = std::move(body.description);
  row.journal_id = std::move(body.journal_id);
  row.lines = std::move(body.lines);
  row.relation_id = std::move(body.relation_id);
  row.match_iban = std::move(body.match_iban);
  row.match_name_contains = std::move(body.match_name_contains);
  row.is_recurring = body.is_recurring.value_or(false);
  row.recurrence_interval = std::move(body.recurrence_interval);
  row.recurring_day = body.recurring_day;
  row.next_run_date = std::move(body.next_run_date);
  return row;
}

}  // namespace mendavor::templates
