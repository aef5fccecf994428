// The routes of the bookings module under /api/v1/transactions: the list, one booking, its PDF,
// the reversal, update, delete, review and bulk actions, and the quick booking. Each handler reads
// its request, checks access, calls bookings/ and writes the answer.
#include "api/entity_change.h"
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/router.h"
#include "api/routes/journals_routes.h"
#include "bookings/booking_changes.h"
#include "bookings/booking_pdf.h"
#include "bookings/booking_reads.h"
#include "bookings/reversal.h"
#include "bookings/simple_bookings.h"
#include "core/paging.h"
#include "core/query_fields.h"
#include "records/domain_records.h"
#include "storage/company_rows.h"

// The request records live in a named namespace so that their codecs have ordinary linkage.
namespace mendavor::api::transactions {

// The query naming one booking (the read, PDF and delete routes).
using TransactionIdQuery = EntityQuery<std::optional<std::int64_t>>;

// The body of the reversal: the company (absent or null: "default"), the booking, the reason.
struct ReverseBody {
  std::optional<std::string> company_id;
  std::int64_t id = 0;
  std::optional<std::string> reason;
};

// The body of a review: the new status for one booking, with an optional note. The status is free
// text here and is checked by the handler.
struct ReviewBody {
  std::optional<std::string> company_id;
  std::int64_t id = 0;
  std::string status;
  std::optional<std::string> note;
};

// The body of a bulk action: one action and one note, applied to all the listed bookings of a
// single company.
struct BulkBody {
  std::optional<std::string> company_id;
  std::vector<std::int64_t> ids;
  std::string action;
  std::optional<std::string> note;
};

// The quick booking's fields beside the company's, in one object.
struct QuickBookBody {
  // Kept outside `booking` because it is resolved by the access check and then passed to the
  // booking call as its own argument.
  std::optional<std::string> company_id;
  bookings::QuickBooking booking;
};

}  // namespace mendavor::api::transactions

namespace mendavor::json {

using namespace api::transactions;  // NOLINT(google-build-using-namespace): this module's own records

MENDAVOR_JSON_RECORD(ReverseBody);
MENDAVOR_JSON_RECORD(ReviewBody);
MENDAVOR_JSON_RECORD(BulkBody);
MENDAVOR_JSON_RECORD(QuickBookBody);
MENDAVOR_JSON_RECORD(bookings::TransactionListQuery);
MENDAVOR_JSON_RECORD(bookings::BulkFailure);

namespace {
// A short name for the field tables below; a field without it is one the request has to carry.
constexpr Presence kOptional = Presence::Optional;
}  // namespace

constexpr FieldDef<ReverseBody> kReverseBodyFields[] = {
    field<&ReverseBody::company_id>("company_id", kOptional),
    field<&ReverseBody::id>("id"),
    field<&ReverseBody::reason>("reason", kOptional),
};
MENDAVOR_JSON_FIELDS(ReverseBody, kReverseBodyFields)

constexpr FieldDef<ReviewBody> kReviewBodyFields[] = {
    field<&ReviewBody::company_id>("company_id", kOptional),
    field<&ReviewBody::id>("id"),
    field<&ReviewBody::status>("status"),
    field<&ReviewBody::note>("note", kOptional),
};
MENDAVOR_JSON_FIELDS(ReviewBody, kReviewBodyFields)

constexpr FieldDef<BulkBody> kBulkBodyFields[] = {
    field<&BulkBody::company_id>("company_id", kOptional),
    field<&BulkBody::ids>("ids"),
    field<&BulkBody::action>("action"),
    field<&BulkBody::note>("note", kOptional),
};
MENDAVOR_JSON_FIELDS(BulkBody, kBulkBodyFields)

constexpr FieldDef<QuickBookBody> kQuickBookBodyFields[] = {
    field<&QuickBookBody::company_id>("company_id", kOptional),
    field_in<&QuickBookBody::booking, &bookings::QuickBooking::kind>("kind"),
    field_in<&QuickBookBody::booking, &bookings::QuickBooking::amount_inc_vat>("amount_inc_vat"),
    field_in<&QuickBookBody::booking, &bookings::QuickBooking::vat_rate>("vat_rate"),
    field_in<&QuickBookBody::booking, &bookings::QuickBooking::date>("date"),
    field_in<&QuickBookBody::booking, &bookings::QuickBooking::description>("description", kOptional),
    field_in<&QuickBookBody::booking, &bookings::QuickBooking::category_account_id>("category_account_id"),
    field_in<&QuickBookBody::booking, &bookings::QuickBooking::payment_account_id>("payment_account_id"),
    field_in<&QuickBookBody::booking, &bookings::QuickBooking::relation_id>("relation_id", kOptional),
};
// `field_in` reaches through `booking`, so the JSON is flat: "kind" and "vat_rate" stand beside
// "company_id" and there is no nested "booking" object. A field added to QuickBooking needs its
// own row here before a request can set it.
MENDAVOR_JSON_FIELDS(QuickBookBody, kQuickBookBodyFields)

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
// Every field is optional, so a plain GET / is a valid request; list_bookings then settles the
// page and the page size.
MENDAVOR_JSON_FIELDS(bookings::TransactionListQuery, kTransactionListQueryFields)

constexpr FieldDef<bookings::BulkFailure> kBulkFailureFields[] = {
    field<&bookings::BulkFailure::id>("id"),
    field<&bookings::BulkFailure::error>("error"),
};
// One booking that a bulk action could not handle, with its error; bulk_transactions returns these
// under "failed".
MENDAVOR_JSON_FIELDS(bookings::BulkFailure, kBulkFailureFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using namespace transactions;  // NOLINT(google-build-using-namespace): this module's own records

// Declared ahead because the route table names the handlers before their definitions.
Reply list_bookings(RequestContext& ctx);
Reply get_booking(RequestContext& ctx);
Reply download_booking_pdf(RequestContext& ctx);
Reply reverse_booking(RequestContext& ctx);
Reply update_booking(RequestContext& ctx);
Reply delete_booking(RequestContext& ctx);
Reply review_transaction(RequestContext& ctx);
Reply bulk_transactions(RequestContext& ctx);
Reply quick_book(RequestContext& ctx);

// The bulk route's delete action also needs "booking.delete" in `default`, as the single delete.
const Route kRoutes[] = {
    {"GET", "/", list_bookings},
    {"GET", "/get", get_booking},
    {"GET", "/pdf", download_booking_pdf},
    {"POST", "/reverse", reverse_booking, key_in_company("booking.reverse")},
    {"PUT", "/update", update_booking, key_in_company("booking.update")},
    {"DELETE", "/delete", delete_booking, key_in_default("booking.delete")},
    {"POST", "/review", review_transaction, key_in_company("booking.review")},
    {"POST", "/bulk", bulk_transactions, key_in_company("booking.review")},
    {"POST", "/quick-book", quick_book, key_in_company("booking.create")},
};

// The checked page and page size are written back into `query`, since the read takes them from
// there. `query.company_id` stays as sent, so the resolved `company` travels as a separate
// argument and is the one to use.
Reply list_bookings(RequestContext& ctx) {
  auto query = TRY(ctx.query<bookings::TransactionListQuery>());
  query.page = TRY(checked_page_number(query.page));
  auto company = TRY(ctx.require_company_access(query.company_id));
  query.per_page = TRY(checked_page_size(query.per_page, bookings::kDefaultPerPage, "per_page"));
  // Sorting is limited to these four columns, and the check runs before the query reaches the
  // database code. A new sort column has to be added here as well as in the read.
  TRY(check_sort_fields(query.sort_by, query.sort_dir, {"id", "date", "description", "journal_id"}));
  return json_response(TRY(bookings::list_transactions(ctx.storage(), company, query)));
}

// The booking's JSON form followed by its review mark, when that could be read.
Reply get_booking(RequestContext& ctx) {
  auto query = TRY(ctx.query<TransactionIdQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  // A request without an id is looked up as booking 0.
  std::int64_t id = query.id.value_or(0);
  // The booking is loaded first and a failure ends the request, so the review mark is read only
  // for a booking that was found in this company.
  json::Value answer = to_json_value(TRY(bookings::load_transaction(ctx.storage(), company, id)));
  // Deliberately without TRY: when there is no review to show, the five review members are left
  // out and the booking is still answered. A client must therefore expect these keys to be absent.
  if (auto review = bookings::load_review_info(ctx.pool(), company, id)) {
    answer.set("review_status", review->status);
    answer.set("review_note", to_json_value(review->note));
    answer.set("reviewed_at", to_json_value(review->reviewed_at));
    answer.set("reviewed_by", to_json_value(review->reviewed_by));
    answer.set("reviewed_by_name", to_json_value(review->reviewed_by_name));
  }
  return json_response(answer);
}

// GET /pdf?id=N: the booking as a one-page PDF for inline display; a company without a row or
// without a name is printed by its id.
Reply download_booking_pdf(RequestContext& ctx) {
  // Uses the same query record, access check and load as get_booking, so both routes accept the
  // same requests and reach the same booking.
  auto query = TRY(ctx.query<TransactionIdQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  const std::int64_t id = query.id.value_or(0);
  auto booking = TRY(bookings::load_transaction(ctx.storage(), company, id));
  auto name = TRY(storage::company_name_or_id(ctx.pool(), company));
  // The text response serves as a carrier for the PDF's bytes; the content type set next tells the
  // client what they are. Rendering happens before the response exists, so a failure is answered
  // as an ordinary error without the PDF headers.
  http::Response response = http::Response::text(200, TRY(bookings::render_booking_pdf(name, booking)));
  response.headers.set("content-type", "application/pdf");
  // "inline" asks the browser to show the document in place; the file name, derived from the
  // booking's id, is what it offers when the user saves it.
  response.headers.set("content-disposition", "inline; filename=\"" + bookings::booking_pdf_filename(id) + "\"");
  return response;
}

Reply reverse_booking(RequestContext& ctx) {
  auto body = TRY(ctx.body<ReverseBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  // The requester is passed along because a reversal may be subject to approval. The body carries
  // no date: the one in the answer is the date the reversal returned.
  auto reversal =
      TRY(bookings::reverse_transaction(ctx.storage(), company, body.id, body.reason, approval_requester(ctx)));
  // The outcome's `posted_after_failure` is handed to the wrapper together with the answer, here
  // and in quick_book, so a booking posted that way is reported alike on both routes.
  return json_response(with_posted_after_failure(json::Value(json::Value::Object{{"status", "reversed"},
                                                                                 {"original_id", reversal.original_id},
                                                                                 {"reversal_id", reversal.reversal_id},
                                                                                 {"date", format_date(reversal.date)},
                                                                                 {"reason", reversal.reason}}),
                                                 reversal.posted_after_failure));
}

Reply update_booking(RequestContext& ctx) {
  auto booking = TRY(ctx.body<Transaction>());
  // Overwrites the company from the body with the one access was granted for. It has to happen
  // before the booking is handed over, because update_booking gets no separate company and takes
  // it from the record.
  booking.company_id = TRY(ctx.require_company_access(std::string_view(booking.company_id)));
  // `booking` is moved away here and must not be read afterwards; the answer uses only the
  // returned approval.
  auto approval = TRY(bookings::update_booking(ctx.storage(), std::move(booking), approval_requester(ctx)));
  return object_response({{"status", "updated"}, {"approval", to_json_value(approval)}});
}

// The company is the query's exactly as sent: a blank or padded id names no company, it never
// falls back to `default`. Checked here too, not only by the gate, like every handler acting on one.
Reply delete_booking(RequestContext& ctx) {
  auto query = TRY(ctx.query<TransactionIdQuery>());
  // The default applies only when the parameter is absent. A parameter that is present but empty
  // has a value, so `value_or` keeps it and the exact check judges the empty id itself.
  auto company = TRY(ctx.require_exact_company_access(query.company_id.value_or(std::string(kDefaultCompany))));
  // As in the reads, a missing id is passed on as 0.
  TRY(bookings::delete_booking(ctx.storage(), company, query.id.value_or(0)));
  return object_response({{"status", "deleted"}});
}

Reply review_transaction(RequestContext& ctx) {
  auto body = TRY(ctx.body<ReviewBody>());
  // An unknown status is refused before the company is looked at and before a mark is made, so
  // make_review_mark sees only statuses that passed this check.
  if (!bookings::is_review_status(body.status)) return fail(DomainError::validation("error.review.invalid_status"));
  auto company = TRY(ctx.require_company_access(body.company_id));
  // The reviewer is taken from the request's context and not from the body, so a caller cannot
  // name someone else as the reviewer.
  auto mark = bookings::make_review_mark(body.status, body.note, ctx.current_user_id());
  TRY(bookings::review_booking(ctx.pool(), company, body.id, mark));
  return object_response({{"status", "ok"}, {"review_status", body.status}});
}

Reply bulk_transactions(RequestContext& ctx) {
  auto body = TRY(ctx.body<BulkBody>());
  // Needs only the number of ids and the action's name, so a malformed request ends before the
  // access check and before any booking is touched.
  TRY(bookings::check_bulk_request(body.ids.size(), body.action));
  auto company = TRY(ctx.require_company_access(body.company_id));
  // The route's own gate asks for "booking.review" alone. A caller with just that permission can
  // run the review actions, but a "delete" stops here, before the first id is handled. Keep this
  // ahead of the call that applies the action.
  if (body.action == "delete") TRY(ctx.require_global_permission("booking.delete"));
  // No TRY here: failures come back per booking in the outcome and do not end the request. The
  // status is then "ok" even if some ids failed. With three ids of which one fails, the lists hold
  // two and one, and the counts say 2 and 1; clients have to look at "failed".
  auto outcome =
      bookings::apply_bulk_action(ctx.storage(), company, body.ids, body.action, body.note, ctx.current_user_id());
  return object_response({{"status", "ok"},
                          {"action", body.action},
                          {"succeeded", to_json_value(outcome.succeeded)},
                          {"failed", to_json_value(outcome.failed)},
                          {"succeeded_count", outcome.succeeded.size()},
                          {"failed_count", outcome.failed.size()}});
}

Reply quick_book(RequestContext& ctx) {
  // `force` is read from the query string and not from the body, so a client can repeat the same
  // body with the flag added.
  auto query = TRY(ctx.query<ForceQuery>());
  auto body = TRY(ctx.body<QuickBookBody>());
  // The kind is checked before the access check and the booking call, so an unknown kind never
  // reaches quick_book.
  TRY(bookings::check_quick_kind(body.booking.kind));
  auto company = TRY(ctx.require_company_access(body.company_id));
  auto outcome = TRY(bookings::quick_book(ctx.storage(), company, body.booking, query.force, approval_requester(ctx)));
  // The outcome holds either a duplicate warning or the finished booking. The warning has to be
  // answered first: `std::get` below throws when the variant holds the other alternative.
  if (const auto* duplicate = std::get_if<posting::DuplicateWarning>(&outcome)) {
    return duplicate_warning_answer(*duplicate);
  }
  const auto& booked = std::get<bookings::QuickBooked>(outcome);
  // The amounts go out as text through `to_string`, so a client does not get them as JSON numbers,
  // which many parsers turn into binary floating point.
  return json_response(with_posted_after_failure(
      json::Value(json::Value::Object{{"status", "created"},
                                      {"id", booked.id},
                                      {"vat_amount", booked.vat_amount.to_string()},
                                      {"net_amount", booked.net_amount.to_string()},
                                      {"vat_account_used", to_json_value(booked.vat_account)}}),
      booked.posted_after_failure));
}

}  // namespace

void mount_transactions(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
