// The routes of the booking templates under /api/v1/templates. Reads keep to the company of the
// query; every write (save, delete and both runs, which book) declares `booking.create` in the
// company it acts on, since a template is a booking waiting to be made.
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/records/template_records.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/router.h"
#include "core/clock.h"
#include "crypto/random.h"
#include "json/json.h"
#include "json/record.h"
#include "templates/book_template.h"
#include "templates/run_due.h"
#include "templates/template_store.h"

namespace mendavor::api {
namespace {

using templates::StoredTemplate;

Reply list_templates(RequestContext& ctx);
Reply upsert_template(RequestContext& ctx);
Reply get_template(RequestContext& ctx);
Reply templates_for_relation(RequestContext& ctx);
Reply match_template(RequestContext& ctx);
Reply delete_template(RequestContext& ctx);
Reply run_recurring_templates(RequestContext& ctx);
Reply run_one_template(RequestContext& ctx);

constexpr Permission kCreateBooking = key_in_company("booking.create");

const Route kRoutes[] = {
    {"GET", "/", list_templates},
    {"POST", "/", upsert_template, kCreateBooking},
    {"GET", "/get", get_template},
    {"GET", "/for-relation", templates_for_relation},
    {"GET", "/for-match", match_template},
    {"DELETE", "/delete", delete_template, kCreateBooking},
    {"POST", "/run-recurring", run_recurring_templates, kCreateBooking},
    {"POST", "/run-one", run_one_template, kCreateBooking},
};

using TemplateQuery = EntityQuery<std::optional<std::string>>;
using OptionalText = json::Codec<std::optional<std::string>>;

// A query's company is used exactly as sent, `default` when absent.
Result<std::string> query_company(RequestContext& ctx, const std::optional<std::string>& company_id) {
  return ctx.require_exact_company_access(company_id.value_or(std::string(kDefaultCompany)));
}

// The lookups read the query as a map: the last value of a name counts, other names are ignored.
std::optional<std::string> query_value(const RequestContext& ctx, std::string_view name) {
  std::optional<std::string> value;
  for (auto& [key, text] : parse_form_pairs(ctx.request().query)) {
    if (key == name) value = std::move(text);
  }
  return value;
}

// The stored lines text as its JSON value; a text that is not JSON is answered as null.
void write_lines(json::Writer& w, const std::string& lines) {
  w.key("lines");
  auto value = json::parse(lines);
  if (value) {
    w.value(*value);
  } else {
    w.null();
  }
}

void write_head(json::Writer& w, const StoredTemplate& t, bool with_description) {
  w.string_member("id", t.id);
  w.string_member("name", t.name);
  if (with_description) {
    w.key("description");
    OptionalText::write(w, t.description);
  }
  w.string_member("journal_id", t.journal_id);
  write_lines(w, t.lines);
}

void write_full(json::Writer& w, const StoredTemplate& t) {
  w.begin_object();
  write_head(w, t, true);
  const std::pair<std::string_view, const std::optional<std::string>*> texts[] = {
      {"last_used", &t.last_used},
      {"relation_id", &t.relation_id},
      {"match_iban", &t.match_iban},
      {"match_name_contains", &t.match_name_contains},
  };
  for (const auto& [key, value] : texts) {
    w.key(key);
    OptionalText::write(w, *value);
  }
  w.key("is_recurring");
  w.boolean(t.is_recurring);
  w.key("recurrence_interval");
  OptionalText::write(w, t.recurrence_interval);
  w.key("recurring_day");
  json::Codec<std::optional<std::int64_t>>::write(w, t.recurring_day);
  w.key("next_run_date");
  OptionalText::write(w, t.next_run_date);
  w.key("last_run_date");
  OptionalText::write(w, t.last_run_date);
  w.end_object();
}

http::Response items_answer(const std::vector<StoredTemplate>& items, bool full) {
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const StoredTemplate& t : items) {
    if (full) {
      write_full(w, t);
    } else {
      w.begin_object();
      write_head(w, t, false);
      w.end_object();
    }
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /: every template of the company, by name.
Reply list_templates(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(query_company(ctx, query.company_id));
  return items_answer(TRY(templates::list_templates(ctx.pool(), company)), true);
}

// The template row a save writes. The next run date is compared with today as text by the run,
// so only a zero-padded YYYY-MM-DD date may be stored: any other form would block the company's
// recurring run at every pass.
Result<templates::TemplateWrite> template_row(BookingTemplate&& body, std::string company) {
  if (body.next_run_date && !templates::is_iso_date(*body.next_run_date)) {
    return fail(DomainError::validation(
        fmt::format("invalid next_run_date '{}': expected a date as YYYY-MM-DD", *body.next_run_date)));
  }
  templates::TemplateWrite row;
  row.id = body.id ? std::move(*body.id) : TRY(crypto::new_uuid_v4());
  row.company_id = std::move(company);
  row.name = std::move(body.name);
  row.description = std::move(body.description);
  row.journal_id = std::move(body.journal_id);
  row.lines = templates::serialize_template_lines(body.lines);
  row.relation_id = std::move(body.relation_id);
  row.match_iban = std::move(body.match_iban);
  row.match_name_contains = std::move(body.match_name_contains);
  row.is_recurring = body.is_recurring.value_or(false);
  row.recurrence_interval = std::move(body.recurrence_interval);
  row.recurring_day = body.recurring_day;
  row.next_run_date = std::move(body.next_run_date);
  return row;
}

// POST /: saves a template, new or replacing the company's own one of that id.
Reply upsert_template(RequestContext& ctx) {
  auto body = TRY(ctx.body<BookingTemplate>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  auto row = TRY(template_row(std::move(body), std::move(company)));
  TRY(templates::save_template(ctx.pool(), row));
  json::Writer w;
  w.begin_object();
  w.string_member("status", "created");
  w.string_member("id", row.id);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /get: one template's head.
Reply get_template(RequestContext& ctx) {
  auto query = TRY(ctx.query<TemplateQuery>());
  auto company = TRY(query_company(ctx, query.company_id));
  const std::string id = query.id.value_or("");
  auto found = TRY(templates::find_template(ctx.pool(), company, id));
  if (!found) return fail(DomainError::not_found("Template", id));
  json::Writer w;
  w.begin_object();
  write_head(w, *found, true);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /for-relation: the relation's last used templates, at most five.
Reply templates_for_relation(RequestContext& ctx) {
  auto company = TRY(query_company(ctx, query_value(ctx, "company_id")));
  const std::string relation = query_value(ctx, "relation_id").value_or("");
  return items_answer(TRY(templates::templates_for_relation(ctx.pool(), company, relation)), false);
}

// GET /for-match: the template of a bank line, by counterparty IBAN first, then by name.
Reply match_template(RequestContext& ctx) {
  auto company = TRY(query_company(ctx, query_value(ctx, "company_id")));
  const auto iban = query_value(ctx, "iban");
  const auto name = query_value(ctx, "name");
  std::optional<StoredTemplate> found;
  std::string_view how;
  if (iban && !iban->empty()) {
    found = TRY(templates::match_by_iban(ctx.pool(), company, *iban));
    how = "iban";
  }
  if (!found && name && !name->empty()) {
    found = TRY(templates::match_by_name(ctx.pool(), company, *name));
    how = "name";
  }
  json::Writer w;
  w.begin_object();
  w.key("match");
  if (found) {
    w.string(how);
  } else {
    w.null();
  }
  w.key("template");
  if (found) {
    w.begin_object();
    write_head(w, *found, false);
    w.key("relation_id");
    OptionalText::write(w, found->relation_id);
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

// DELETE /delete: removes one template of the company.
Reply delete_template(RequestContext& ctx) {
  auto query = TRY(ctx.query<TemplateQuery>());
  auto company = TRY(query_company(ctx, query.company_id));
  const std::string id = query.id.value_or("");
  if (!TRY(templates::delete_template(ctx.pool(), company, id))) {
    return fail(DomainError::not_found("BookingTemplate", id));
  }
  json::Writer w;
  w.begin_object();
  w.string_member("status", "deleted");
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /run-recurring: the company's due recurring templates, booked now.
Reply run_recurring_templates(RequestContext& ctx) {
  auto body = TRY(ctx.body<RunBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  const auto items = TRY(templates::run_due_templates(ctx.pool(), company));
  json::Writer w;
  w.begin_object();
  w.string_member("status", "ok");
  w.key("count");
  w.integer(static_cast<std::int64_t>(items.size()));
  w.key("items");
  w.begin_array();
  for (const templates::RecurringRunItem& item : items) {
    w.begin_object();
    w.string_member("template_id", item.template_id);
    w.key("created_transaction_ids");
    w.begin_array();
    for (std::int64_t id : item.created_transaction_ids) w.integer(id);
    w.end_array();
    w.string_member("next_run_date", item.next_run_date);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /run-one: one template booked today, the template itself untouched.
Reply run_one_template(RequestContext& ctx) {
  auto body = TRY(ctx.body<RunOneBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  const std::int64_t id = TRY(templates::book_stored_template(ctx.pool(), company, body.id, clock::today_utc()));
  json::Writer w;
  w.begin_object();
  w.string_member("status", "created");
  w.key("transaction_id");
  w.integer(id);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

void mount_templates(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
