// The anomaly list and its dismissals.
#include "api/routes/anomalies_routes.h"
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "json/record.h"

namespace mendavor::api {

// POST /dismiss: the booking and the kind of anomaly the user checked.
struct DismissAnomalyBody {
  // May be absent or null; the access check then gets an empty optional and yields the company to
  // use.
  std::optional<std::string> company_id;
  // The zero is only a starting value: the field table marks this member as required, so a body
  // without it is refused.
  std::int64_t transaction_id = 0;
  std::string anomaly_type;
};

}  // namespace mendavor::api

namespace mendavor::json {

// This body is used in this file alone, so its codec is declared here; those of the two view
// records stand in the header for others to include.
MENDAVOR_JSON_RECORD(api::DismissAnomalyBody);

constexpr FieldDef<api::DismissAnomalyBody> kDismissAnomalyBodyFields[] = {
    field<&api::DismissAnomalyBody::company_id>("company_id", Presence::Optional),
    field<&api::DismissAnomalyBody::transaction_id>("transaction_id"),
    field<&api::DismissAnomalyBody::anomaly_type>("anomaly_type"),
};
// The record is given the name "DismissBody" explicitly, apart from its C++ type name.
MENDAVOR_JSON_NAMED_FIELDS(api::DismissAnomalyBody, "DismissBody", kDismissAnomalyBodyFields)

constexpr Omit kWhenAbsent = Omit::WhenEmpty;

// `type` is the one entry without an Optional mark, as every anomaly has a kind. The others are
// left out when empty instead of written as null: an anomaly with only `type` and `invoice_ref`
// set gives an object of two keys. A new field that belongs to one kind needs the same two
// settings.
constexpr FieldDef<bookings::AnomalyView> kAnomalyViewFields[] = {
    field<&bookings::AnomalyView::type>("type"),
    field<&bookings::AnomalyView::account_id>("account_id", Presence::Optional, kWhenAbsent),
    field<&bookings::AnomalyView::account_description>("account_description", Presence::Optional, kWhenAbsent),
    field<&bookings::AnomalyView::relation_id>("relation_id", Presence::Optional, kWhenAbsent),
    field<&bookings::AnomalyView::relation_name>("relation_name", Presence::Optional, kWhenAbsent),
    field<&bookings::AnomalyView::amount>("amount", Presence::Optional, kWhenAbsent),
    field<&bookings::AnomalyView::typical_low>("typical_low", Presence::Optional, kWhenAbsent),
    field<&bookings::AnomalyView::typical_high>("typical_high", Presence::Optional, kWhenAbsent),
    field<&bookings::AnomalyView::vat_accounts>("vat_accounts", Presence::Optional, kWhenAbsent),
    field<&bookings::AnomalyView::usual_vat_accounts>("usual_vat_accounts", Presence::Optional, kWhenAbsent),
    field<&bookings::AnomalyView::invoice_ref>("invoice_ref", Presence::Optional, kWhenAbsent),
    field<&bookings::AnomalyView::other_transaction_id>("other_transaction_id", Presence::Optional, kWhenAbsent),
    field<&bookings::AnomalyView::days_apart>("days_apart", Presence::Optional, kWhenAbsent),
};
MENDAVOR_JSON_FIELDS(bookings::AnomalyView, kAnomalyViewFields)

constexpr FieldDef<bookings::ListedBooking> kListedBookingFields[] = {
    field<&bookings::ListedBooking::transaction_id>("transaction_id"),
    field<&bookings::ListedBooking::date>("date"),
    field<&bookings::ListedBooking::description>("description"),
    field<&bookings::ListedBooking::journal_id>("journal_id"),
    field<&bookings::ListedBooking::anomalies>("anomalies"),
};
// `anomalies` is a nested list whose elements use the AnomalyView table above.
MENDAVOR_JSON_FIELDS(bookings::ListedBooking, kListedBookingFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

// Both handlers are declared first so that the route table can stand before their bodies.
Reply list_anomalies_handler(RequestContext& ctx);
Reply dismiss_anomaly(RequestContext& ctx);

// The list names no key and relies on the company check in its handler; dismissing also asks
// `booking.review` in the company.
const Route kRoutes[] = {
    {"GET", "/", list_anomalies_handler},
    {"POST", "/dismiss", dismiss_anomaly, key_in_company("booking.review")},
};

Reply list_anomalies_handler(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  // The anomalies found are turned into one entry per booking, each holding its own list.
  auto listed = bookings::listed_bookings(TRY(bookings::list_anomalies(ctx.pool(), company)));
  json::Writer w;
  w.begin_object();
  w.key("items");
  json::Codec<std::vector<bookings::ListedBooking>>::write(w, listed);
  w.key("total");
  // The total counts bookings, not anomalies: one booking with three anomalies and one with a
  // single anomaly give 2.
  w.unsigned_integer(listed.size());
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply dismiss_anomaly(RequestContext& ctx) {
  auto body = TRY(ctx.body<DismissAnomalyBody>());
  // The kind is checked before the company, so a misspelt kind is answered the same everywhere.
  if (!bookings::anomaly_kind_from_text(body.anomaly_type)) {
    // Refusing here means that a kind the parser does not know never reaches the store, which is
    // handed the text as sent, not the parsed value.
    return fail(DomainError::validation("error.invalid_anomaly_type"));
  }
  auto company = TRY(ctx.require_company_access(body.company_id));
  // The current user's id goes along with the dismissal.
  TRY(bookings::dismiss_anomaly(ctx.pool(), company, body.transaction_id, body.anomaly_type, ctx.current_user_id()));
  return object_response({{"status", "dismissed"}});
}

}  // namespace

// The paths in the table are relative to the module's prefix.
void mount_anomalies(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
