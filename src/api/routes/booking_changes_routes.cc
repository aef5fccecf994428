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

void write_optional_text(json::Writer& w, const std::optional<std::string>& text) {
  if (text) {
    w.string(*text);
  } else {
    w.null();
  }
}

std::string import_outcome_json(const bookings::ImportOutcome& outcome) {
  using Status = bookings::ImportOutcome::Status;
  json::Writer w;
  w.begin_object();
  w.key("status");
  auto write_ids = [&] {
    w.key("ids");
    w.begin_array();
    for (std::int64_t id : outcome.ids) w.integer(id);
    w.end_array();
  };
  auto write_errors = [&] {
    w.key("errors");
    w.begin_array();
    for (const auto& error : outcome.errors) {
      w.begin_object();
      w.key("entry_index");
      w.unsigned_integer(error.entry_index);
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
  switch (outcome.status) {
    case Status::ValidationError:
      w.string("validation_error");
      write_errors();
      break;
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
  return std::move(w).take();
}

}  // namespace

Reply update_booking(RequestContext& ctx) {
  auto booking = TRY(ctx.body<Transaction>());
  booking.company_id = TRY(ctx.require_company_access(std::string_view(booking.company_id)));
  auto approval = TRY(bookings::update_booking(ctx.storage(), std::move(booking), approval_requester(ctx)));
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("updated");
  w.key("approval");
  json::Codec<std::optional<approvals::CreateResult>>::write(w, approval);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// The company is the query's exactly as sent: a blank or padded id names no company, it never
// falls back to `default`. Checked here too, not only by the gate, like every handler acting on one.
Reply delete_booking(RequestContext& ctx) {
  auto query = TRY(ctx.query<TransactionIdQuery>());
  auto company = TRY(ctx.require_exact_company_access(query.company_id.value_or(std::string(kDefaultCompany))));
  TRY(bookings::delete_booking(ctx.storage(), company, query.id.value_or(0)));
  return json_text_response(R"({"status":"deleted"})");
}

Reply review_transaction(RequestContext& ctx) {
  auto body = TRY(ctx.body<changes::ReviewBody>());
  if (!bookings::is_review_status(body.status)) return fail(DomainError::validation("error.review.invalid_status"));
  auto company = TRY(ctx.require_company_access(body.company_id));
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

Reply bulk_transactions(RequestContext& ctx) {
  auto body = TRY(ctx.body<changes::BulkBody>());
  TRY(bookings::check_bulk_request(body.ids.size(), body.action));
  auto company = TRY(ctx.require_company_access(body.company_id));
  if (body.action == "delete") TRY(ctx.require_global_permission("booking.delete"));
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
  w.string(booked.vat_amount.to_string());
  w.key("net_amount");
  w.string(booked.net_amount.to_string());
  w.key("vat_account_used");
  write_optional_text(w, booked.vat_account);
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply book_batch(RequestContext& ctx) {
  auto body = TRY(ctx.body<changes::BatchBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  auto results = bookings::book_batch(ctx.storage(), company, body.items, approval_requester(ctx));
  std::size_t success = 0;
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
    w.unsigned_integer(result.index);
    w.key("status");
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
constexpr Presence kTrailing = Presence::OptionalDefaulted;
}  // namespace

const RecordDesc<api::changes::ReviewBody>& Codec<api::changes::ReviewBody>::desc() {
  using B = api::changes::ReviewBody;
  static constexpr FieldDef<B> kFields[] = {
      field<&B::company_id>("company_id", kOptional),
      field<&B::id>("id"),
      field<&B::status>("status"),
      field<&B::note>("note", kOptional),
  };
  static constexpr RecordDesc<B> kDesc{"ReviewBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(api::changes::ReviewBody)

const RecordDesc<api::changes::BulkBody>& Codec<api::changes::BulkBody>::desc() {
  using B = api::changes::BulkBody;
  static constexpr FieldDef<B> kFields[] = {
      field<&B::company_id>("company_id", kOptional),
      field<&B::ids>("ids"),
      field<&B::action>("action"),
      field<&B::note>("note", kOptional),
  };
  static constexpr RecordDesc<B> kDesc{"BulkBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(api::changes::BulkBody)

const RecordDesc<api::changes::QuickBookBody>& Codec<api::changes::QuickBookBody>::desc() {
  using B = api::changes::QuickBookBody;
  using Q = bookings::QuickBooking;
  static constexpr FieldDef<B> kFields[] = {
      field<&B::company_id>("company_id", kOptional),
      field_in<&B::booking, &Q::kind>("kind"),
      field_in<&B::booking, &Q::amount_inc_vat>("amount_inc_vat"),
      field_in<&B::booking, &Q::vat_rate>("vat_rate"),
      field_in<&B::booking, &Q::date>("date"),
      field_in<&B::booking, &Q::description>("description", kOptional),
      field_in<&B::booking, &Q::category_account_id>("category_account_id"),
      field_in<&B::booking, &Q::payment_account_id>("payment_account_id"),
      field_in<&B::booking, &Q::relation_id>("relation_id", kOptional),
  };
  static constexpr RecordDesc<B> kDesc{"QuickBookBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(api::changes::QuickBookBody)

// Positions seven to eleven of the array form may be left off.
const RecordDesc<bookings::BatchRow>& Codec<bookings::BatchRow>::desc() {
  using R = bookings::BatchRow;
  static constexpr FieldDef<R> kFields[] = {
      field<&R::date>("date"),
      field<&R::journal_id>("journal_id"),
      field<&R::description>("description"),
      field<&R::expense_account_id>("expense_account_id"),
      field<&R::counter_account_id>("counter_account_id"),
      field<&R::amount>("amount"),
      field<&R::vat_rate>("vat_rate", kTrailing),
      field<&R::vat_account_id>("vat_account_id", kTrailing),
      field<&R::kind>("kind", kTrailing),
      field<&R::relation_id>("relation_id", kTrailing),
      field<&R::invoice_ref>("invoice_ref", kTrailing),
  };
  static constexpr RecordDesc<R> kDesc{"BatchRow", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(bookings::BatchRow)

const RecordDesc<api::changes::BatchBody>& Codec<api::changes::BatchBody>::desc() {
  using B = api::changes::BatchBody;
  static constexpr FieldDef<B> kFields[] = {
      field<&B::company_id>("company_id", kOptional),
      field<&B::items>("items"),
  };
  static constexpr RecordDesc<B> kDesc{"BatchBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(api::changes::BatchBody)

const RecordDesc<bookings::ImportLine>& Codec<bookings::ImportLine>::desc() {
  using L = bookings::ImportLine;
  static constexpr FieldDef<L> kFields[] = {
      field<&L::account_id>("account_id"),
      field<&L::debit>("debit", kOptional),
      field<&L::credit>("credit", kOptional),
      field<&L::description>("description", kOptional),
      field<&L::relation_id>("relation_id", kOptional),
      field<&L::invoice_ref>("invoice_ref", kOptional),
  };
  static constexpr RecordDesc<L> kDesc{"ImportLine", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(bookings::ImportLine)

const RecordDesc<bookings::ImportEntry>& Codec<bookings::ImportEntry>::desc() {
  using E = bookings::ImportEntry;
  static constexpr FieldDef<E> kFields[] = {
      field<&E::journal_id>("journal_id", kOptional),
      field<&E::date>("date"),
      field<&E::description>("description"),
      field<&E::lines>("lines"),
  };
  static constexpr RecordDesc<E> kDesc{"ImportEntry", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(bookings::ImportEntry)

const RecordDesc<api::changes::ImportEntriesBody>& Codec<api::changes::ImportEntriesBody>::desc() {
  using B = api::changes::ImportEntriesBody;
  static constexpr FieldDef<B> kFields[] = {
      field<&B::company_id>("company_id", kOptional),
      field<&B::entries>("entries"),
  };
  static constexpr RecordDesc<B> kDesc{"ImportEntriesBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(api::changes::ImportEntriesBody)

}  // namespace mendavor::json
