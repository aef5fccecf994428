// The routes of the journals module under /api/v1/journals, and the JSON forms of the journal and
// booking route records.
#include "api/routes/journals_routes.h"
#include "api/entity_change.h"
#include "api/routes/mounts.h"

#include <variant>

#include "api/records/domain_records.h"
#include "api/records/shared_enums.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/booking_changes_routes.h"
#include "api/routes/journal_admin_routes.h"
#include "api/routes/opening_balance_routes.h"
#include "bookings/book_transaction.h"
#include "json/record.h"

namespace mendavor::api {
namespace {

Reply create_booking(RequestContext& ctx);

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

// {"status":"duplicate_warning","candidates":[...],"message":...} or
// {"status":"created","id":n,"warnings":[...],"approval":{...}|null}, the latter followed by
// "is_posted" when the approval engine failed, so the client learns the booking waits for a person.
std::string booking_outcome_json(const bookings::BookingOutcome& outcome) {
  json::Writer w;
  w.begin_object();
  w.key("status");
  if (const auto* duplicate = std::get_if<bookings::DuplicateWarning>(&outcome)) {
    w.string("duplicate_warning");
    w.key("candidates");
    json::Codec<std::vector<bookings::DuplicateCandidate>>::write(w, duplicate->candidates);
    w.key("message");
    w.string(kDuplicateMessage);
  } else {
    const auto& created = std::get<bookings::CreatedBooking>(outcome);
    w.string("created");
    w.key("id");
    w.integer(created.id);
    w.key("warnings");
    json::Codec<std::vector<checks::Warning>>::write(w, created.warnings);
    w.key("approval");
    json::Codec<std::optional<approvals::CreateResult>>::write(w, created.approval);
    if (created.posted_after_failure) {
      w.key("is_posted");
      w.boolean(*created.posted_after_failure);
    }
  }
  w.end_object();
  return std::move(w).take();
}

Reply create_booking(RequestContext& ctx) {
  auto query = TRY(ctx.query<ForceQuery>());
  auto booking = TRY(ctx.body<Transaction>());
  booking.company_id = TRY(ctx.require_company_access(std::string_view(booking.company_id)));
  auto outcome =
      TRY(bookings::book_transaction(ctx.storage(), std::move(booking), query.force, approval_requester(ctx)));
  return json_text_response(booking_outcome_json(outcome));
}

}  // namespace

void mount_journals(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api

namespace mendavor::json {

namespace {
constexpr Presence kOptional = Presence::Optional;
}  // namespace

constexpr FieldDef<api::ForceQuery> kForceQueryFields[] = {
    field<&api::ForceQuery::force>("force", Presence::Defaulted),
};
MENDAVOR_JSON_FIELDS(api::ForceQuery, kForceQueryFields)

constexpr FieldDef<api::TransactionIdQuery> kTransactionIdQueryFields[] = {
    field<&api::TransactionIdQuery::id>("id", kOptional),
    field<&api::TransactionIdQuery::company_id>("company_id", kOptional),
};
MENDAVOR_JSON_FIELDS(api::TransactionIdQuery, kTransactionIdQueryFields)

constexpr FieldDef<api::JournalIdQuery> kJournalIdQueryFields[] = {
    field<&api::JournalIdQuery::id>("id", kOptional),
    field<&api::JournalIdQuery::company_id>("company_id", kOptional),
};
MENDAVOR_JSON_FIELDS(api::JournalIdQuery, kJournalIdQueryFields)

constexpr FieldDef<api::ReverseBody> kReverseBodyFields[] = {
    field<&api::ReverseBody::company_id>("company_id", kOptional),
    field<&api::ReverseBody::id>("id"),
    field<&api::ReverseBody::reason>("reason", kOptional),
};
MENDAVOR_JSON_FIELDS(api::ReverseBody, kReverseBodyFields)

constexpr FieldDef<bookings::TransactionListQuery> kTransactionListQueryFields[] = {
    field<&bookings::TransactionListQuery::company_id>("company_id", kOptional),
    field<&bookings::TransactionListQuery::journal_id>("journal_id", kOptional),
    field<&bookings::TransactionListQuery::fiscal_year>("fiscal_year", kOptional),
    field<&bookings::TransactionListQuery::period_number>("period_number", kOptional),
    field<&bookings::TransactionListQuery::search>("search", kOptional),
    field<&bookings::TransactionListQuery::page>("page", kOptional),
    field<&bookings::TransactionListQuery::per_page>("per_page", kOptional),
    field<&bookings::TransactionListQuery::sort_by>("sort_by", kOptional),
    field<&bookings::TransactionListQuery::sort_dir>("sort_dir", kOptional),
};
MENDAVOR_JSON_FIELDS(bookings::TransactionListQuery, kTransactionListQueryFields)

void Codec<checks::Warning>::write(Writer& w, const checks::Warning& in) {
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
    if (const auto* text = std::get_if<std::string>(&param.value)) {
      w.string(*text);
    } else if (const auto* number = std::get_if<std::int64_t>(&param.value)) {
      w.integer(*number);
    } else {
      Codec<std::vector<std::int64_t>>::write(w, std::get<std::vector<std::int64_t>>(param.value));
    }
  }
  w.end_object();
  w.end_object();
}

void Codec<approvals::CreateResult>::write(Writer& w, const approvals::CreateResult& in) {
  w.begin_object();
  w.key("count");
  w.unsigned_integer(in.count);
  w.key("hard_locked");
  w.boolean(in.hard_locked);
  w.end_object();
}

void Codec<bookings::DuplicateCandidate>::write(Writer& w, const bookings::DuplicateCandidate& in) {
  w.begin_object();
  w.key("id");
  w.integer(in.id);
  w.key("date");
  w.string(in.date);
  w.key("description");
  w.string(in.description);
  w.key("journal_id");
  w.string(in.journal_id);
  w.key("amount");
  Codec<Decimal>::write(w, in.amount);
  w.end_object();
}

}  // namespace mendavor::json
