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
  std::optional<std::string> company_id;
  std::int64_t transaction_id = 0;
  std::string anomaly_type;
};

}  // namespace mendavor::api

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::DismissAnomalyBody);

constexpr FieldDef<api::DismissAnomalyBody> kDismissAnomalyBodyFields[] = {
    field<&api::DismissAnomalyBody::company_id>("company_id", Presence::Optional),
    field<&api::DismissAnomalyBody::transaction_id>("transaction_id"),
    field<&api::DismissAnomalyBody::anomaly_type>("anomaly_type"),
};
MENDAVOR_JSON_NAMED_FIELDS(api::DismissAnomalyBody, "DismissBody", kDismissAnomalyBodyFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

Reply list_anomalies_handler(RequestContext& ctx);
Reply dismiss_anomaly(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/", list_anomalies_handler},
    {"POST", "/dismiss", dismiss_anomaly, key_in_company("booking.review")},
};

void write_strings(json::Writer& w, const std::vector<std::string>& texts) {
  w.begin_array();
  for (const std::string& text : texts) w.string(text);
  w.end_array();
}

std::string_view label_of(const std::unordered_map<std::string, std::string>& map, const std::string& key) {
  auto found = map.find(key);
  return found == map.end() ? std::string_view() : std::string_view(found->second);
}

void render_group(json::Writer& w, const bookings::TransactionAnomalies& group, const bookings::AnomalyLabels& labels) {
  w.begin_object();
  w.key("transaction_id");
  w.integer(group.transaction_id);
  w.string_member("date", group.date);
  w.string_member("description", group.description);
  w.string_member("journal_id", group.journal_id);
  w.key("anomalies");
  w.begin_array();
  for (const bookings::Anomaly& anomaly : group.anomalies) render_anomaly(w, anomaly, labels);
  w.end_array();
  w.end_object();
}

Reply list_anomalies_handler(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  auto list = TRY(bookings::list_anomalies(ctx.pool(), company));
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const auto& group : list.items) render_group(w, group, list.labels);
  w.end_array();
  w.key("total");
  w.unsigned_integer(list.items.size());
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply dismiss_anomaly(RequestContext& ctx) {
  auto body = TRY(ctx.body<DismissAnomalyBody>());
  // The kind is checked before the company, so a misspelt kind is answered the same everywhere.
  if (!bookings::anomaly_kind_from_text(body.anomaly_type)) {
    return fail(DomainError::validation("error.invalid_anomaly_type"));
  }
  auto company = TRY(ctx.require_company_access(body.company_id));
  TRY(bookings::dismiss_anomaly(ctx.pool(), company, body.transaction_id, body.anomaly_type, ctx.current_user_id()));
  return json_text_response(R"({"status":"dismissed"})");
}

}  // namespace

std::string anomaly_amount_text(const Decimal& amount) {
  if (amount.is_negative()) return "0.00";
  std::string text = amount.trunc_dp(2).to_string();
  const std::size_t point = text.find('.');
  const std::size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
  if (point == std::string::npos) text.push_back('.');
  text.append(2 - decimals, '0');
  return text;
}

std::vector<std::string> account_labels(const std::vector<std::string>& account_ids,
                                        const std::unordered_map<std::string, std::string>& descriptions) {
  std::vector<std::string> labels;
  labels.reserve(account_ids.size());
  for (const std::string& id : account_ids) {
    std::string_view description = label_of(descriptions, id);
    labels.push_back(description.empty() ? id : id + " \u2014 " + std::string(description));
  }
  return labels;
}

void render_anomaly(json::Writer& w, const bookings::Anomaly& anomaly, const bookings::AnomalyLabels& labels) {
  using bookings::Anomaly;
  w.begin_object();
  w.string_member("type", bookings::anomaly_kind_text(anomaly.kind()));
  std::visit(
      [&](const auto& detail) {
        using D = std::decay_t<decltype(detail)>;
        if constexpr (std::is_same_v<D, Anomaly::AmountOutlier>) {
          w.string_member("account_id", detail.account_id);
          w.string_member("account_description", label_of(labels.account_descriptions, detail.account_id));
          w.string_member("amount", anomaly_amount_text(detail.amount));
          w.string_member("typical_low", anomaly_amount_text(detail.typical_low));
          w.string_member("typical_high", anomaly_amount_text(detail.typical_high));
        } else if constexpr (std::is_same_v<D, Anomaly::AccountVatCombo>) {
          w.string_member("account_id", detail.account_id);
          w.string_member("account_description", label_of(labels.account_descriptions, detail.account_id));
          w.key("vat_accounts");
          write_strings(w, account_labels(detail.vat_accounts, labels.account_descriptions));
          w.key("usual_vat_accounts");
          write_strings(w, account_labels(detail.usual_vat_accounts, labels.account_descriptions));
        } else if constexpr (std::is_same_v<D, Anomaly::DuplicateInvoice>) {
          w.string_member("relation_id", detail.relation_id);
          w.string_member("relation_name", label_of(labels.relation_names, detail.relation_id));
          w.string_member("invoice_ref", detail.invoice_ref);
          w.key("other_transaction_id");
          w.integer(detail.other_transaction_id);
        } else {
          w.string_member("relation_id", detail.relation_id);
          w.string_member("relation_name", label_of(labels.relation_names, detail.relation_id));
          w.string_member("amount", anomaly_amount_text(detail.amount));
          w.key("other_transaction_id");
          w.integer(detail.other_transaction_id);
          w.key("days_apart");
          w.integer(detail.days_apart);
        }
      },
      anomaly.detail);
  w.end_object();
}

void mount_anomalies(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
