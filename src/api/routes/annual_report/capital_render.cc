// The JSON answers of the capital-mutation routes.
#include "api/routes/annual_report/capital_render.h"

#include <utility>

#include "json/writer.h"

namespace mendavor::api::annual_report {
namespace {

namespace store = mendavor::annual_report::store;

// Amounts shown beside the closing balance: at most two decimals, half to even, never padded.
std::string rounded(const Decimal& amount) {
  return amount.round_dp(2).to_string();
}

void optional_decimal_member(json::Writer& w, std::string_view name, const std::optional<Decimal>& value) {
  w.key(name);
  if (value) {
    w.string(value->to_string());
  } else {
    w.null();
  }
}

void write_partner(json::Writer& w, const store::CapitalMutationItem& item) {
  w.begin_object();
  w.string_member("stakeholder_id", item.stakeholder.id);
  w.string_member("name", item.stakeholder.name);
  w.string_member("role", item.stakeholder.role);
  w.string_member("share_pct", item.share_pct.to_string());
  if (!item.figures) {
    w.string_member("error", "geen kapitaal- of rekening-courantrekening gekoppeld");
    w.end_object();
    return;
  }
  const auto& f = *item.figures;
  w.key("account_ids");
  w.begin_array();
  for (const auto& account : item.stakeholder.account_ids()) w.string(account);
  w.end_array();
  w.string_member("opening_balance", rounded(f.movements.opening_balance));
  w.string_member("withdrawals", rounded(f.movements.period_debit));
  w.string_member("contributions", rounded(f.movements.period_credit));
  w.string_member("interest_allowance", rounded(f.interest_allowance));
  w.string_member("profit_share_amount", rounded(f.profit_share));
  w.string_member("closing_balance", rounded(f.closing_balance));
  w.end_object();
}

}  // namespace

std::string capital_overview_json(std::int32_t fiscal_year, const store::CapitalMutationOverview& overview) {
  json::Writer w;
  w.begin_object();
  w.key("fiscal_year");
  w.integer(fiscal_year);
  w.string_member("net_result", overview.net_result.to_string());
  w.key("partners");
  w.begin_array();
  for (const auto& item : overview.partners) write_partner(w, item);
  w.end_array();
  w.end_object();
  return std::move(w).take();
}

std::string capital_correction_json(const store::CapitalCorrectionOutcome& outcome, const Decimal& target,
                                    std::string_view offset_account_id) {
  json::Writer w;
  w.begin_object();
  if (!outcome.transaction_id) {
    w.string_member("status", "no-op");
    w.string_member("current_opening_balance", outcome.current_opening_balance.to_string());
    w.string_member("target_opening_balance", target.to_string());
    w.string_member("correction_amount", "0");
  } else {
    w.string_member("status", "booked");
    w.key("transaction_id");
    w.integer(*outcome.transaction_id);
    w.string_member("current_opening_balance_before", outcome.current_opening_balance.to_string());
    w.string_member("target_opening_balance", target.to_string());
    w.string_member("correction_amount", outcome.correction.to_string());
    w.string_member("target_account_id", outcome.target_account_id);
    w.string_member("offset_account_id", offset_account_id);
  }
  w.end_object();
  return std::move(w).take();
}

std::string inventory_mutation_json(const store::InventoryMutationOutcome& outcome,
                                    const std::optional<Decimal>& target_closing_balance,
                                    std::string_view voorraad_account_id, std::string_view kostprijs_account_id) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", outcome.transaction_id ? "booked" : "no-op");
  if (outcome.transaction_id) {
    w.key("transaction_id");
    w.integer(*outcome.transaction_id);
  }
  optional_decimal_member(w, outcome.transaction_id ? "current_closing_balance_before" : "current_closing_balance",
                          outcome.current_closing_balance);
  optional_decimal_member(w, "target_closing_balance", target_closing_balance);
  w.string_member("correction_amount", outcome.transaction_id ? outcome.mutation.to_string() : "0");
  if (outcome.transaction_id) {
    w.string_member("voorraad_account_id", voorraad_account_id);
    w.string_member("kostprijs_account_id", kostprijs_account_id);
  }
  w.end_object();
  return std::move(w).take();
}

}  // namespace mendavor::api::annual_report
