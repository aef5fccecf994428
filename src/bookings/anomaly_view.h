// The anomaly list as it is shown: each anomaly as one flat record of the fields of its kind, the
// amounts as texts and the accounts and relations with their labels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bookings/anomaly_list.h"

namespace mendavor::bookings {

// The fields of one anomaly's kind are set, the others absent: an amount outlier has the account,
// its description and the three amounts; an account/VAT combination the account, its description
// and the two lists of VAT account labels; a duplicate invoice the relation, its name, the
// invoice reference and the other booking; a possible duplicate the relation, its name, the
// amount, the other booking and the days apart. Descriptions and names are empty when unknown.
struct AnomalyView {
  std::string type;
  std::optional<std::string> account_id;
  std::optional<std::string> account_description;
  std::optional<std::string> relation_id;
  std::optional<std::string> relation_name;
  std::optional<std::string> amount;
  std::optional<std::string> typical_low;
  std::optional<std::string> typical_high;
  std::optional<std::vector<std::string>> vat_accounts;
  std::optional<std::vector<std::string>> usual_vat_accounts;
  std::optional<std::string> invoice_ref;
  std::optional<std::int64_t> other_transaction_id;
  std::optional<std::int64_t> days_apart;
};

// One booking of the list with its anomalies as shown.
struct ListedBooking {
  std::int64_t transaction_id = 0;
  std::string date;
  std::string description;
  std::string journal_id;
  std::vector<AnomalyView> anomalies;
};

AnomalyView anomaly_view(const Anomaly& anomaly, const AnomalyLabels& labels);

// The list's bookings in its order, each anomaly as shown.
std::vector<ListedBooking> listed_bookings(const AnomalyList& list);

// One label per account id, in order: "id — description" when the account has a non-empty
// description, else the id alone.
std::vector<std::string> account_labels(const std::vector<std::string>& account_ids,
                                        const std::unordered_map<std::string, std::string>& descriptions);

// An amount as the anomaly list shows it: raised to zero when negative, exactly two decimals,
// further decimals cut off.
std::string anomaly_amount_text(const Decimal& amount);

}  // namespace mendavor::bookings
