// The SQL of the booking template routes: list, fetch, lookups by relation and by bank line,
// save and delete. Every statement filters by company. Thread-safe (each borrows a pooled
// connection); failures are Storage with the database's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"
#include "templates/template_lines.h"

namespace mendavor::templates {

// A stored template as the routes answer it; `lines` is the stored text. The lookups fill only
// the columns they read (id, name, journal_id, lines and, for a match, relation_id).
struct StoredTemplate {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string journal_id;
  std::string lines;
  std::optional<std::string> last_used;
  std::optional<std::string> relation_id;
  std::optional<std::string> match_iban;
  std::optional<std::string> match_name_contains;
  bool is_recurring = false;
  std::optional<std::string> recurrence_interval;
  std::optional<std::int64_t> recurring_day;
  std::optional<std::string> next_run_date;
  std::optional<std::string> last_run_date;
};

// The thirteen columns a save writes (all but last_used, created_at and last_run_date).
struct TemplateWrite {
  std::string id;
  std::string company_id;
  std::string name;
  std::optional<std::string> description;
  std::string journal_id;
  std::vector<TemplateLine> lines;  // stored in their text form (serialize_template_lines)
  std::optional<std::string> relation_id;
  std::optional<std::string> match_iban;
  std::optional<std::string> match_name_contains;
  bool is_recurring = false;
  std::optional<std::string> recurrence_interval;
  std::optional<std::int32_t> recurring_day;
  std::optional<std::string> next_run_date;
};

// A template as a save sends it: new, with a fresh id (none sent) or one no template has.
struct BookingTemplate {
  std::optional<std::string> id;  // absent or null: a new UUID; any text (even empty) as given
  std::string company_id;
  std::string name;
  std::optional<std::string> description;
  std::string journal_id;
  std::vector<templates::TemplateLine> lines;
  std::optional<std::string> relation_id;
  std::optional<std::string> match_iban;
  std::optional<std::string> match_name_contains;
  std::optional<bool> is_recurring;  // absent or null: false
  std::optional<std::string> recurrence_interval;
  std::optional<std::int32_t> recurring_day;
  std::optional<std::string> next_run_date;
  std::optional<std::string> last_run_date;  // read and ignored: only runs write it
};

// The row a save of `body` for `company_id` writes: a new UUID when it has no id, not recurring
// when unsaid. The next run date is compared with today as text
// by the run, so only a zero-padded YYYY-MM-DD date may be stored: any other form would block the
// company's recurring run at every pass. The interval, when sent, is "weekly", "monthly",
// "quarterly" or "yearly"; the day, when sent, 1 to 31; the lines those of a booking
// (check_template_lines). Failure: Validation "invalid next_run_date '{}': expected a date as
// YYYY-MM-DD", "error.value.out_of_range" (next_run_date, recurring_day), "error.value.not_allowed"
// (recurrence_interval), check_template_lines' failures; the random source's failure.
Result<TemplateWrite> template_write(BookingTemplate&& body, std::string company_id);

// Every template of the company, by name (byte order).
Result<std::vector<StoredTemplate>> list_templates(storage::Pool& pool, std::string_view company_id);
// id, name, description, journal_id and lines of one template; nothing when the company has none
// with that id.
Result<std::optional<StoredTemplate>> find_template(storage::Pool& pool, std::string_view company_id,
                                                    std::string_view id);
// At most five templates of the relation, the most recently used first (unused ones last).
Result<std::vector<StoredTemplate>> templates_for_relation(storage::Pool& pool, std::string_view company_id,
                                                           std::string_view relation_id);
// The first template whose match_iban is exactly `iban`.
Result<std::optional<StoredTemplate>> match_by_iban(storage::Pool& pool, std::string_view company_id,
                                                    std::string_view iban);
// The first template whose match_name_contains, Unicode lower-cased, occurs in `name` lower-cased.
Result<std::optional<StoredTemplate>> match_by_name(storage::Pool& pool, std::string_view company_id,
                                                    std::string_view name);
// Inserts the template. Failure, with nothing written: AlreadyExists("BookingTemplate", id) when a
// template of any company has the id; then
// NotFound "Journal", "Relation" (the template's) and, line by line, "LedgerAccount" and
// "Relation" for a record the company does not have; Storage.
Result<void> save_template(storage::Pool& pool, const TemplateWrite& row);
// False when the company has no template with that id.
Result<bool> delete_template(storage::Pool& pool, std::string_view company_id, std::string_view id);

}  // namespace mendavor::templates
