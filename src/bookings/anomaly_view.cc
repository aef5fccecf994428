// The anomaly list as shown.
#include "bookings/anomaly_view.h"

namespace mendavor::bookings {
namespace {

std::string label_of(const std::unordered_map<std::string, std::string>& map, const std::string& key) {
  auto found = map.find(key);
  return found == map.end() ? std::string() : found->second;
}

struct ViewOf {
  const AnomalyLabels& labels;
  AnomalyView& view;

  void account(const std::string& id) const {
    view.account_id = id;
    view.account_description = label_of(labels.account_descriptions, id);
  }
  void relation(const std::string& id) const {
    view.relation_id = id;
    view.relation_name = label_of(labels.relation_names, id);
  }

  void operator()(const Anomaly::AmountOutlier& detail) const {
    account(detail.account_id);
    view.amount = anomaly_amount_text(detail.amount);
    view.typical_low = anomaly_amount_text(detail.typical_low);
    view.typical_high = anomaly_amount_text(detail.typical_high);
  }
  void operator()(const Anomaly::AccountVatCombo& detail) const {
    account(detail.account_id);
    view.vat_accounts = account_labels(detail.vat_accounts, labels.account_descriptions);
    view.usual_vat_accounts = account_labels(detail.usual_vat_accounts, labels.account_descriptions);
  }
  void operator()(const Anomaly::DuplicateInvoice& detail) const {
    relation(detail.relation_id);
    view.invoice_ref = detail.invoice_ref;
    view.other_transaction_id = detail.other_transaction_id;
  }
  void operator()(const Anomaly::PossibleDuplicate& detail) const {
    relation(detail.relation_id);
    view.amount = anomaly_amount_text(detail.amount);
    view.other_transaction_id = detail.other_transaction_id;
    view.days_apart = detail.days_apart;
  }
};

}  // namespace

AnomalyView anomaly_view(const Anomaly& anomaly, const AnomalyLabels& labels) {
  AnomalyView view{.type = std::string(anomaly_kind_text(anomaly.kind()))};
  std::visit(ViewOf{labels, view}, anomaly.detail);
  return view;
}

std::vector<ListedBooking> listed_bookings(const AnomalyList& list) {
  std::vector<ListedBooking> bookings;
  bookings.reserve(list.items.size());
  for (const TransactionAnomalies& group : list.items) {
    ListedBooking& booking =
        bookings.emplace_back(ListedBooking{group.transaction_id, group.date, group.description, group.journal_id, {}});
    booking.anomalies.reserve(group.anomalies.size());
    for (const Anomaly& anomaly : group.anomalies) booking.anomalies.push_back(anomaly_view(anomaly, list.labels));
  }
  return bookings;
}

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
    std::string description = label_of(descriptions, id);
    labels.push_back(description.empty() ? id : id + " \u2014 " + description);
  }
  return labels;
}

}  // namespace mendavor::bookings
