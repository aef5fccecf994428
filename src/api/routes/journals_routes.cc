// The routes of the journals module under /api/v1/journals: booking creation (one, a batch, an
// entry import), journal administration, and the JSON forms the journal and booking routes share.
#include "api/routes/journals_routes.h"
#include "api/entity_change.h"
#include "api/routes/mounts.h"

#include <variant>

#include "api/records/query_records.h"
#include "api/records/shared_enums.h"
#include "api/request_context.h"
#include "api/router.h"
#include "bookings/entry_import.h"
#include "bookings/simple_bookings.h"
#include "master_data/journal_admin.h"
#include "posting/post_booking.h"
#include "records/domain_records.h"

// The request records live in a named namespace so that their codecs have ordinary linkage.
namespace mendavor::api::journals {

// The query naming one journal (the journal delete route).
using JournalIdQuery = EntityQuery<std::optional<std::string>>;

struct BatchBody {
  std::optional<std::string> company_id;
  std::vector<bookings::BatchRow> items;
};

struct ImportEntriesBody {
  std::optional<std::string> company_id;
  std::vector<bookings::ImportEntry> entries;
};

}  // namespace mendavor::api::journals

namespace mendavor::json {

MENDAVOR_JSON_RECORD(bookings::BatchRow);
MENDAVOR_JSON_RECORD(api::journals::BatchBody);
MENDAVOR_JSON_RECORD(bookings::ImportLine);
MENDAVOR_JSON_RECORD(bookings::ImportEntry);
MENDAVOR_JSON_RECORD(api::journals::ImportEntriesBody);
MENDAVOR_JSON_RECORD(bookings::ImportError);

namespace {
constexpr Presence kOptional = Presence::Optional;
constexpr Presence kTrailing = Presence::OptionalDefaulted;
}  // namespace

// Positions seven to eleven of the array form may be left off.
constexpr FieldDef<bookings::BatchRow> kBatchRowFields[] = {
    field<&bookings::BatchRow::date>("date"),
    field<&bookings::BatchRow::journal_id>("journal_id"),
    field<&bookings::BatchRow::description>("description"),
    field<&bookings::BatchRow::expense_account_id>("expense_account_id"),
    field<&bookings::BatchRow::counter_account_id>("counter_account_id"),
    field<&bookings::BatchRow::amount>("amount"),
    field<&bookings::BatchRow::vat_rate>("vat_rate", kTrailing),
    field<&bookings::BatchRow::vat_account_id>("vat_account_id", kTrailing),
    field<&bookings::BatchRow::kind>("kind", kTrailing),
    field<&bookings::BatchRow::relation_id>("relation_id", kTrailing),
    field<&bookings::BatchRow::invoice_ref>("invoice_ref", kTrailing),
};
MENDAVOR_JSON_FIELDS(bookings::BatchRow, kBatchRowFields)

constexpr FieldDef<api::journals::BatchBody> kBatchBodyFields[] = {
    field<&api::journals::BatchBody::company_id>("company_id", kOptional),
    field<&api::journals::BatchBody::items>("items"),
};
MENDAVOR_JSON_FIELDS(api::journals::BatchBody, kBatchBodyFields)

constexpr FieldDef<bookings::ImportLine> kImportLineFields[] = {
    field<&bookings::ImportLine::account_id>("account_id"),
    field<&bookings::ImportLine::debit>("debit", kOptional),
    field<&bookings::ImportLine::credit>("credit", kOptional),
    field<&bookings::ImportLine::description>("description", kOptional),
    field<&bookings::ImportLine::relation_id>("relation_id", kOptional),
    field<&bookings::ImportLine::invoice_ref>("invoice_ref", kOptional),
};
MENDAVOR_JSON_FIELDS(bookings::ImportLine, kImportLineFields)

constexpr FieldDef<bookings::ImportEntry> kImportEntryFields[] = {
    field<&bookings::ImportEntry::journal_id>("journal_id", kOptional),
    field<&bookings::ImportEntry::date>("date"),
    field<&bookings::ImportEntry::description>("description"),
    field<&bookings::ImportEntry::lines>("lines"),
};
MENDAVOR_JSON_FIELDS(bookings::ImportEntry, kImportEntryFields)

constexpr FieldDef<api::journals::ImportEntriesBody> kImportEntriesBodyFields[] = {
    field<&api::journals::ImportEntriesBody::company_id>("company_id", kOptional),
    field<&api::journals::ImportEntriesBody::entries>("entries"),
};
MENDAVOR_JSON_FIELDS(api::journals::ImportEntriesBody, kImportEntriesBodyFields)

constexpr FieldDef<bookings::ImportError> kImportErrorFields[] = {
    field<&bookings::ImportError::entry_index>("entry_index"),
    field<&bookings::ImportError::line_index>("line_index", kOptional, Omit::WhenEmpty),
    field<&bookings::ImportError::message>("message"),
};
MENDAVOR_JSON_FIELDS(bookings::ImportError, kImportErrorFields)

void Codec<posting_checks::Warning>::write(Writer& w, const posting_checks::Warning& in) {
  w.begin_object();
  w.key("check_name");
  w.string(in.check_name);
  w.key("severity");
  Codec<Severity>::write(w, in.severity);
  w.key("message_key");
  w.string(in.message_key);
  w.key("params");
  w.begin_object();
  for (const auto& param : in.params) {
    w.key(param.name);
    std::visit([&w](const auto& value) { Codec<std::decay_t<decltype(value)>>::write(w, value); }, param.value);
  }
  w.end_object();
  w.end_object();
}

constexpr FieldDef<approvals::CreateResult> kCreateResultFields[] = {
    field<&approvals::CreateResult::count>("count"),
    field<&approvals::CreateResult::hard_locked>("hard_locked"),
};
MENDAVOR_JSON_FIELDS(approvals::CreateResult, kCreateResultFields)

constexpr FieldDef<posting::DuplicateCandidate> kDuplicateCandidateFields[] = {
    field<&posting::DuplicateCandidate::id>("id"),
    field<&posting::DuplicateCandidate::date>("date"),
    field<&posting::DuplicateCandidate::description>("description"),
    field<&posting::DuplicateCandidate::journal_id>("journal_id"),
    field<&posting::DuplicateCandidate::amount>("amount"),
};
MENDAVOR_JSON_FIELDS(posting::DuplicateCandidate, kDuplicateCandidateFields)

}  // namespace mendavor::json

namespace mendavor::api {
json::Value with_posted_after_failure(json::Value answer, std::optional<bool> posted_after_failure) {
  if (posted_after_failure) answer.set("is_posted", *posted_after_failure);
  return answer;
}

json::Value with_approval_failures(json::Value answer, std::span<const approvals::EngineFailure> failures) {
  if (failures.empty()) return answer;
  json::Value& list = answer.set("approval_failed", json::Value::array());
  for (const approvals::EngineFailure& failure : failures) {
    list.push_back(json::Value(json::Value::Object{{"id", failure.id}, {"is_posted", failure.is_posted}}));
  }
  return answer;
}

namespace {

using namespace journals;  // NOLINT(google-build-using-namespace): this module's own records

Reply create_booking(RequestContext& ctx);
Reply book_batch(RequestContext& ctx);
Reply import_entries(RequestContext& ctx);
Reply list_company_journals(RequestContext& ctx);
Reply create_journal(RequestContext& ctx);
Reply edit_journal(RequestContext& ctx);
Reply remove_journal(RequestContext& ctx);

constexpr Permission kBook = key_in_company("booking.create");
constexpr Permission kManageJournals = key_in_company("journal.manage");

const Route kRoutes[] = {
    {"POST", "/book", create_booking, kBook},
    {"GET", "/", list_company_journals},
    {"POST", "/", create_journal, kManageJournals},
    {"PUT", "/update", edit_journal, kManageJournals},
    {"DELETE", "/delete", remove_journal, kManageJournals},
    {"POST", "/parse-saldibalans", parse_saldibalans, no_key("writes nothing: proposes bookings from an upload")},
    {"POST", "/book-batch", book_batch, kBook},
    {"POST", "/import-entries", import_entries, kBook},
};

constexpr std::string_view kDuplicateMessage = "Lijkt op een eerdere boeking — bevestig om toch op te slaan";

}  // namespace

http::Response duplicate_warning_answer(const posting::DuplicateWarning& duplicate) {
  return object_response({{"status", "duplicate_warning"},
                          {"candidates", to_json_value(duplicate.candidates)},
                          {"message", kDuplicateMessage}});
}

namespace {

// {"status":"duplicate_warning","candidates":[...],"message":...} or
// {"status":"created","id":n,"warnings":[...],"approval":{...}|null}, the latter followed by
// "is_posted" when the approval engine failed, so the client learns the booking waits for a person.
http::Response booking_outcome_answer(const posting::PostOutcome& outcome) {
  if (const auto* duplicate = std::get_if<posting::DuplicateWarning>(&outcome)) {
    return duplicate_warning_answer(*duplicate);
  }
  const auto& created = std::get<posting::Posted>(outcome);
  json::Value answer = json::Value::object();
  answer.set("status", "created");
  answer.set("id", created.id);
  answer.set("warnings", to_json_value(created.warnings));
  answer.set("approval", to_json_value(created.approval));
  return json_response(with_posted_after_failure(std::move(answer), created.posted_after_failure));
}

Reply create_booking(RequestContext& ctx) {
  auto query = TRY(ctx.query<ForceQuery>());
  auto booking = TRY(ctx.body<Transaction>());
  booking.company_id = TRY(ctx.require_company_access(std::string_view(booking.company_id)));
  auto outcome = TRY(posting::post_booking(ctx.storage(), std::move(booking), posting::Source::Journal, query.force,
                                           approval_requester(ctx)));
  return booking_outcome_answer(outcome);
}

// {"status":"done","total","success","failed","items"}, an item {"index","status":"ok","id","date"}
// or {"index","status":"failed","error"}; 409 with nothing booked when a row is booked already,
// unless `force=true`.
Reply book_batch(RequestContext& ctx) {
  auto query = TRY(ctx.query<ForceQuery>());
  auto body = TRY(ctx.body<BatchBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  auto results = TRY(bookings::book_batch(ctx.storage(), company, body.items, query.force, approval_requester(ctx)));
  std::size_t success = 0;
  json::Value items = json::Value::array();
  for (const auto& result : results) {
    json::Value& item = items.push_back(json::Value::object());
    item.set("index", result.index);
    item.set("status", result.id ? "ok" : "failed");
    if (result.id) {
      ++success;
      item.set("id", *result.id);
      item.set("date", result.date);
      if (result.posted_after_failure) item.set("is_posted", *result.posted_after_failure);
    } else {
      item.set("error", result.error);
    }
  }
  return object_response({{"status", "done"},
                          {"total", results.size()},
                          {"success", success},
                          {"failed", results.size() - success},
                          {"items", std::move(items)}});
}

// "validation_error" with the errors, "created" with the count and the ids, or "partial_success"
// with the ids and the errors; 409 with nothing booked when an entry is booked already, unless
// `force=true`.
Reply import_entries(RequestContext& ctx) {
  using Status = bookings::ImportOutcome::Status;
  auto query = TRY(ctx.query<ForceQuery>());
  auto body = TRY(ctx.body<ImportEntriesBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  auto outcome =
      TRY(bookings::import_entries(ctx.storage(), company, body.entries, query.force, approval_requester(ctx)));
  constexpr std::string_view kStatusNames[] = {"validation_error", "created", "partial_success"};
  json::Value answer = json::Value::object();
  answer.set("status", kStatusNames[static_cast<std::size_t>(outcome.status)]);
  if (outcome.status == Status::Created) answer.set("count", outcome.ids.size());
  if (outcome.status != Status::ValidationError) answer.set("ids", to_json_value(outcome.ids));
  if (outcome.status != Status::Created) answer.set("errors", to_json_value(outcome.errors));
  return json_response(with_approval_failures(std::move(answer), outcome.approval_failures));
}

// GET "/": the company's journals ordered by id.
Reply list_company_journals(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id.value_or("default")));
  return json_response(TRY(ctx.storage().list_journals(company)));
}

// POST "/": created, or held for approval with the journal as sent for its payload.
Reply create_journal(RequestContext& ctx) {
  auto journal = TRY(ctx.body<Journal>());
  journal.company_id = TRY(ctx.require_company_access(std::string_view(journal.company_id)));
  auto outcome = TRY(master_data::create_journal(ctx.storage(), journal, approval_requester(ctx)));
  if (outcome.held) return pending_approval_answer(outcome.pending_change_id);
  return change_status_answer("created", journal.id);
}

Reply edit_journal(RequestContext& ctx) {
  auto journal = TRY(ctx.body<Journal>());
  journal.company_id = TRY(ctx.require_company_access(std::string_view(journal.company_id)));
  TRY(ctx.storage().update_journal(journal));
  return change_status_answer("updated");
}

// DELETE "/delete": 400 while bookings use the journal, 409 while templates or integrations name it.
Reply remove_journal(RequestContext& ctx) {
  auto query = TRY(ctx.query<JournalIdQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id.value_or("default")));
  TRY(master_data::delete_journal(ctx.storage(), company, query.id.value_or("")));
  return change_status_answer("deleted");
}

}  // namespace

void mount_journals(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
