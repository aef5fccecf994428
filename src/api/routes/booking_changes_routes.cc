// Update, delete, review and bulk actions of bookings; batch, quick booking and entry import.
// Each handler reads its request, checks access, calls bookings/ and writes the answer.
#include "api/routes/booking_changes_routes.h"
#include "api/entity_change.h"

#include "api/records/domain_records.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/routes/journals_routes.h"
#include "bookings/booking_changes.h"
#include "json/record.h"
#include "json/writer.h"

namespace mendavor::api {
namespace {

// Writes the value half of a member, so the caller must have written its key just before. An
// absent text becomes null instead of leaving the member out, and an empty text stays "", so a
// client can tell the two apart.
void write_optional_text(json::Writer& w, const std::optional<std::string>& text) {
  if (text) {
    w.string(*text);
  } else {
    w.null();
  }
}

// Builds the import answer, whose members differ by status. The "status" key is written first and
// left open; each case of the switch then supplies its value before adding members of its own.
std::string import_outcome_json(const bookings::ImportOutcome& outcome) {
  using Status = bookings::ImportOutcome::Status;
  json::Writer w;
  w.begin_object();
  w.key("status");
  // Writes a whole member, key and array, so it may only run once the open "status" key has its
  // value. No ids gives an empty array, not a missing member.
  auto write_ids = [&] {
    w.key("ids");
    w.begin_array();
    for (std::int64_t id : outcome.ids) w.integer(id);
    w.end_array();
  };
  // Same rule as for the ids: a whole member, to be written after the status value.
  auto write_errors = [&] {
    w.key("errors");
    w.begin_array();
    for (const auto& error : outcome.errors) {
      w.begin_object();
      w.key("entry_index");
      w.unsigned_integer(error.entry_index);
      // An error that concerns one line names it; an error without a line index leaves
      // "line_index" out altogether instead of sending null, so a reader tests whether the member
      // is there.
      if (error.line_index) {
        w.key("line_index");
        w.unsigned_integer(*error.line_index);
      }
      w.key("message");
      w.string(error.message);
      w.end_object();
    }
    w.end_array();
  };
  // There is no default case. A new status needs its own case here, or the "status" key would be
  // closed without a value and the text would not be valid JSON.
  switch (outcome.status) {
    case Status::ValidationError:
      w.string("validation_error");
      write_errors();
      break;
    // Only this case sends "count", taken from the ids themselves so the two cannot disagree: ids
    // 7, 8 and 9 give a count of 3. A partial success sends ids and errors without a count.
    case Status::Created:
      w.string("created");
      w.key("count");
      w.unsigned_integer(outcome.ids.size());
      write_ids();
      break;
    case Status::PartialSuccess:
      w.string("partial_success");
      write_ids();
      write_errors();
      break;
  }
  w.end_object();
  // Taking the text gives up the writer, so nothing may be written to it afterwards.
  return std::move(w).take();
}

}  // namespace

// Replaces a booking with the one in the body and reports the approval that came of it. The
// "approval" member is present in every successful answer, null when there is none.
Reply update_booking(RequestContext& ctx) {
  auto booking = TRY(ctx.body<Transaction>());
  // The company that passed the access check replaces the one sent, so what goes on to storage is
  // the value that was checked. This has to stand before the booking is handed over.
  booking.company_id = TRY(ctx.require_company_access(std::string_view(booking.company_id)));
  // The booking is moved away here; only the returned approval may be used below.
  auto approval = TRY(bookings::update_booking(ctx.storage(), std::move(booking), approval_requester(ctx)));
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("updated");
  w.key("approval");
  // The codec for the optional result is called directly, as it writes either the object or null
  // after the open key.
  json::Codec<std::optional<approvals::CreateResult>>::write(w, approval);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// The company is the query's exactly as sent: a blank or padded id names no company, it never
// falls back to `default`. Checked here too, not only by the gate, like every handler acting on one.
Reply delete_booking(RequestContext& ctx) {
  // Neither parameter has to be present to get past this line: an absent company becomes the
  // default one and an absent id goes on as 0.
  auto query = TRY(ctx.query<TransactionIdQuery>());
  auto company = TRY(ctx.require_exact_company_access(query.company_id.value_or(std::string(kDefaultCompany))));
  TRY(bookings::delete_booking(ctx.storage(), company, query.id.value_or(0)));
  return json_text_response(R"({"status":"deleted"})");
}

// Sets the review mark of one booking. The status is judged before the company, so an unknown
// status is answered as a validation error whatever company the body names.
Reply review_transaction(RequestContext& ctx) {
  auto body = TRY(ctx.body<changes::ReviewBody>());
  if (!bookings::is_review_status(body.status)) return fail(DomainError::validation("error.review.invalid_status"));
  auto company = TRY(ctx.require_company_access(body.company_id));
  // The reviewer is the current user of the request, not something the body can name.
  auto mark = bookings::make_review_mark(body.status, body.note, ctx.current_user_id());
  TRY(bookings::review_booking(ctx.pool(), company, body.id, mark));
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("ok");
  w.key("review_status");
  w.string(body.status);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// Applies one action to many bookings. The number of ids and the action are checked first, then
// company access, then the extra permission for deleting; nothing is changed until all three have
// passed.
Reply bulk_transactions(RequestContext& ctx) {
  auto body = TRY(ctx.body<changes::BulkBody>());
  TRY(bookings::check_bulk_request(body.ids.size(), body.action));
  auto company = TRY(ctx.require_company_access(body.company_id));
  // Deleting asks for more than access to the company. The test must stay ahead of the call below,
  // which receives the action as plain text.
  if (body.action == "delete") TRY(ctx.require_global_permission("booking.delete"));
  // No TRY here, because a failure belongs to a single id and does not end the request. With ids
  // 4, 5 and 6 where only 5 fails, the answer is still "ok", with 4 and 6 under "succeeded", 5
  // with its error under "failed", and counts of 2 and 1.
  auto outcome =
      bookings::apply_bulk_action(ctx.storage(), company, body.ids, body.action, body.note, ctx.current_user_id());
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("ok");
  w.key("action");
  w.string(body.action);
  w.key("succeeded");
  w.begin_array();
  for (std::int64_t id : outcome.succeeded) w.integer(id);
  w.end_array();
  w.key("failed");
  w.begin_array();
  for (const auto& failure : outcome.failed) {
    w.begin_object();
    w.key("id");
    w.integer(failure.id);
    w.key("error");
    w.string(failure.error);
    w.end_object();
  }
  w.end_array();
  w.key("succeeded_count");
  w.unsigned_integer(outcome.succeeded.size());
  w.key("failed_count");
  w.unsigned_integer(outcome.failed.size());
  w.end_object();
  return json_text_response(std::move(w).take());
}

// Books a simple booking from an amount that includes VAT and returns the split that was booked.
// The kind is checked before company access.
Reply quick_book(RequestContext& ctx) {
  auto body = TRY(ctx.body<changes::QuickBookBody>());
  TRY(bookings::check_quick_kind(body.booking.kind));
  auto company = TRY(ctx.require_company_access(body.company_id));
  auto booked = TRY(bookings::quick_book(ctx.storage(), company, body.booking, approval_requester(ctx)));
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("created");
  w.key("id");
  w.integer(booked.id);
  w.key("vat_amount");
  // Amounts go out as JSON strings, so a client that reads numbers as binary floating point does
  // not round them.
  w.string(booked.vat_amount.to_string());
  w.key("net_amount");
  w.string(booked.net_amount.to_string());
  w.key("vat_account_used");
  write_optional_text(w, booked.vat_account);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// Books many rows in one request. Rows succeed or fail one by one, so the top-level status is
// "done" even when rows failed; the counts and items tell the outcome.
Reply book_batch(RequestContext& ctx) {
  auto body = TRY(ctx.body<changes::BatchBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  auto results = bookings::book_batch(ctx.storage(), company, body.items, approval_requester(ctx));
  std::size_t success = 0;
  // An id marks a booked row. Each result adds at most 1, so the subtraction for "failed" below
  // cannot go under zero: five results of which three have an id give 3 and 2.
  for (const auto& result : results) success += result.id ? 1 : 0;
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("done");
  w.key("total");
  w.unsigned_integer(results.size());
  w.key("success");
  w.unsigned_integer(success);
  w.key("failed");
  w.unsigned_integer(results.size() - success);
  w.key("items");
  w.begin_array();
  for (const auto& result : results) {
    w.begin_object();
    w.key("index");
    // The index is the one the result carries, not the position in this loop.
    w.unsigned_integer(result.index);
    w.key("status");
    // The same test as in the count above, so the items agree with the totals. The date is sent
    // for booked rows only, the error for failed ones only.
    if (result.id) {
      w.string("ok");
      w.key("id");
      w.integer(*result.id);
      w.key("date");
      w.string(result.date);
    } else {
      w.string("failed");
      w.key("error");
      w.string(result.error);
    }
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// TRY passes on failures that leave no outcome at all. Entries that fail validation do come back
// as an outcome and leave through the same response call as created ones, so a client must read
// "status" to know what happened.
Reply import_entries(RequestContext& ctx) {
  auto body = TRY(ctx.body<changes::ImportEntriesBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  auto outcome = TRY(bookings::import_entries(ctx.storage(), company, body.entries, approval_requester(ctx)));
  return json_text_response(import_outcome_json(outcome));
}

}  // namespace mendavor::api

namespace mendavor::json {

namespace {
constexpr Presence kOptional = Presence::Optional;
// Used only for the tail of the batch row, whose fields may be missing from the end of its array
// form.
constexpr Presence kTrailing = Presence::OptionalDefaulted;
}  // namespace

// The order of the rows is also the order of positions when a record is sent as an array, so
// moving a row changes what such a request means. This holds for the tables below too.
constexpr FieldDef<api::changes::ReviewBody> kReviewBodyFields[] = {
    field<&api::changes::ReviewBody::company_id>("company_id", kOptional),
    field<&api::changes::ReviewBody::id>("id"),
    field<&api::changes::ReviewBody::status>("status"),
    field<&api::changes::ReviewBody::note>("note", kOptional),
};
// Ties the table to the record that the header declares with MENDAVOR_JSON_RECORD. A struct member
// without a row has no name in the JSON.
MENDAVOR_JSON_FIELDS(api::changes::ReviewBody, kReviewBodyFields)

constexpr FieldDef<api::changes::BulkBody> kBulkBodyFields[] = {
    field<&api::changes::BulkBody::company_id>("company_id", kOptional),
    field<&api::changes::BulkBody::ids>("ids"),
    field<&api::changes::BulkBody::action>("action"),
    field<&api::changes::BulkBody::note>("note", kOptional),
};
MENDAVOR_JSON_FIELDS(api::changes::BulkBody, kBulkBodyFields)

constexpr FieldDef<api::changes::QuickBookBody> kQuickBookBodyFields[] = {
    field<&api::changes::QuickBookBody::company_id>("company_id", kOptional),
    field_in<&api::changes::QuickBookBody::booking, &bookings::QuickBooking::kind>("kind"),
    field_in<&api::changes::QuickBookBody::booking, &bookings::QuickBooking::amount_inc_vat>("amount_inc_vat"),
    field_in<&api::changes::QuickBookBody::booking, &bookings::QuickBooking::vat_rate>("vat_rate"),
    field_in<&api::changes::QuickBookBody::booking, &bookings::QuickBooking::date>("date"),
    field_in<&api::changes::QuickBookBody::booking, &bookings::QuickBooking::description>("description", kOptional),
    field_in<&api::changes::QuickBookBody::booking, &bookings::QuickBooking::category_account_id>(
        "category_account_id"),
    field_in<&api::changes::QuickBookBody::booking, &bookings::QuickBooking::payment_account_id>("payment_account_id"),
    field_in<&api::changes::QuickBookBody::booking, &bookings::QuickBooking::relation_id>("relation_id", kOptional),
};
// The rows made with field_in reach into the nested booking, so the JSON stays flat: "kind" stands
// beside "company_id" and there is no "booking" key.
MENDAVOR_JSON_FIELDS(api::changes::QuickBookBody, kQuickBookBodyFields)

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
// A row of six values ends at the amount. A new field belongs at the end, marked kTrailing; put
// anywhere earlier, it would shift the meaning of array rows already in use.
MENDAVOR_JSON_FIELDS(bookings::BatchRow, kBatchRowFields)

constexpr FieldDef<api::changes::BatchBody> kBatchBodyFields[] = {
    field<&api::changes::BatchBody::company_id>("company_id", kOptional),
    field<&api::changes::BatchBody::items>("items"),
};
MENDAVOR_JSON_FIELDS(api::changes::BatchBody, kBatchBodyFields)

constexpr FieldDef<bookings::ImportLine> kImportLineFields[] = {
    field<&bookings::ImportLine::account_id>("account_id"),
    field<&bookings::ImportLine::debit>("debit", kOptional),
    field<&bookings::ImportLine::credit>("credit", kOptional),
    field<&bookings::ImportLine::description>("description", kOptional),
    field<&bookings::ImportLine::relation_id>("relation_id", kOptional),
    field<&bookings::ImportLine::invoice_ref>("invoice_ref", kOptional),
};
// Debit and credit are each optional, so this table accepts a line with both or with neither; it
// only describes the shape.
MENDAVOR_JSON_FIELDS(bookings::ImportLine, kImportLineFields)

constexpr FieldDef<bookings::ImportEntry> kImportEntryFields[] = {
    field<&bookings::ImportEntry::journal_id>("journal_id", kOptional),
    field<&bookings::ImportEntry::date>("date"),
    field<&bookings::ImportEntry::description>("description"),
    field<&bookings::ImportEntry::lines>("lines"),
};
MENDAVOR_JSON_FIELDS(bookings::ImportEntry, kImportEntryFields)

constexpr FieldDef<api::changes::ImportEntriesBody> kImportEntriesBodyFields[] = {
    field<&api::changes::ImportEntriesBody::company_id>("company_id", kOptional),
    field<&api::changes::ImportEntriesBody::entries>("entries"),
};
MENDAVOR_JSON_FIELDS(api::changes::ImportEntriesBody, kImportEntriesBodyFields)

}  // namespace mendavor::json
