// The capital-mutation overview of a year and the two corrections booked at year end: a
// stakeholder's opening balance and the inventory mutation.
#include <fmt/format.h>

#include "annual_report/stakeholder_store.h"
#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/handlers.h"
#include "api/routes/annual_report/stakeholder_records.h"
#include "core/decimal.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace store = mendavor::annual_report::store;
namespace {

// Amounts shown beside the closing balance: at most two decimals, half to even, never padded.
std::string rounded(const Decimal& amount) {
  return amount.round_dp(2).to_string();
}

// The text as an exact decimal; Validation "{field} '{text}' is geen geldig getal" otherwise.
Result<Decimal> decimal_input(std::string_view text, std::string_view field) {
  auto parsed = Decimal::parse(text);
  if (!parsed) return fail(validation_error(fmt::format("{} '{}' is geen geldig getal", field, text)));
  return *parsed;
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

Reply list_capital_mutations(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::int32_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const auto overview = TRY(store::capital_mutation_overview(ctx.pool(), company, query.fiscal_year));
  json::Writer w;
  w.begin_object();
  w.key("fiscal_year");
  w.integer(query.fiscal_year);
  w.string_member("net_result", overview.net_result.to_string());
  w.key("partners");
  w.begin_array();
  for (const auto& item : overview.partners) write_partner(w, item);
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply book_capital_correction(RequestContext& ctx) {
  auto body = TRY(ctx.body<BookCorrectionBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  const Decimal target = TRY(decimal_input(body.target_opening_balance, "target_opening_balance"));
  const auto outcome = TRY(store::book_capital_correction(ctx.pool(), {.company_id = company,
                                                                       .fiscal_year = body.fiscal_year,
                                                                       .stakeholder_id = body.stakeholder_id,
                                                                       .target_opening_balance = target,
                                                                       .target_account_id = body.target_account_id,
                                                                       .offset_account_id = body.offset_account_id,
                                                                       .description = body.description,
                                                                       .journal_id = body.journal_id}));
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
    w.string_member("offset_account_id", body.offset_account_id);
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

// With both amounts given the mutation is booked and the target is neither read nor reported.
Reply book_inventory_mutation(RequestContext& ctx) {
  auto body = TRY(ctx.body<BookVoorraadMutationBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  if (body.voorraad_account_id == body.kostprijs_account_id) {
    return fail(validation_error("voorraad_account_id en kostprijs_account_id moeten verschillend zijn"));
  }
  store::InventoryMutationRequest request{.company_id = company,
                                          .fiscal_year = body.fiscal_year,
                                          .voorraad_account_id = body.voorraad_account_id,
                                          .kostprijs_account_id = body.kostprijs_account_id,
                                          .mutation_amount = {},
                                          .target_closing_balance = {},
                                          .period_number = body.period_number.value_or(12),
                                          .journal_id = body.journal_id,
                                          .description = body.description};
  if (body.mutation_amount) {
    request.mutation_amount = TRY(decimal_input(*body.mutation_amount, "mutation_amount"));
  } else if (body.target_closing_balance) {
    request.target_closing_balance = TRY(decimal_input(*body.target_closing_balance, "target_closing_balance"));
  } else {
    return fail(validation_error("Geef mutation_amount óf target_closing_balance mee"));
  }
  const auto outcome = TRY(store::book_inventory_mutation(ctx.pool(), request));
  json::Writer w;
  w.begin_object();
  w.string_member("status", outcome.transaction_id ? "booked" : "no-op");
  if (outcome.transaction_id) {
    w.key("transaction_id");
    w.integer(*outcome.transaction_id);
  }
  optional_decimal_member(w, outcome.transaction_id ? "current_closing_balance_before" : "current_closing_balance",
                          outcome.current_closing_balance);
  optional_decimal_member(w, "target_closing_balance", request.target_closing_balance);
  w.string_member("correction_amount", outcome.transaction_id ? outcome.mutation.to_string() : "0");
  if (outcome.transaction_id) {
    w.string_member("voorraad_account_id", body.voorraad_account_id);
    w.string_member("kostprijs_account_id", body.kostprijs_account_id);
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::annual_report
