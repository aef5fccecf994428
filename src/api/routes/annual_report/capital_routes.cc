// The capital-mutation overview of a year and the two corrections booked at year end: a
// stakeholder's opening balance and the inventory mutation.
#include <fmt/format.h>

#include "annual_report/stakeholder_store.h"
#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/capital_render.h"
#include "api/routes/annual_report/handlers.h"
#include "api/routes/annual_report/stakeholder_records.h"
#include "core/decimal.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace store = mendavor::annual_report::store;
namespace {

// The text as an exact decimal; Validation "{field} '{text}' is geen geldig getal" otherwise.
Result<Decimal> decimal_input(std::string_view text, std::string_view field) {
  auto parsed = Decimal::parse(text);
  if (!parsed) return fail(validation_error(fmt::format("{} '{}' is geen geldig getal", field, text)));
  return *parsed;
}

}  // namespace

Reply list_capital_mutations(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::int32_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const auto overview = TRY(store::capital_mutation_overview(ctx.pool(), company, query.fiscal_year));
  return json_text_response(capital_overview_json(query.fiscal_year, overview));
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
  return json_text_response(capital_correction_json(outcome, target, body.offset_account_id));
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
  return json_text_response(inventory_mutation_json(outcome, request.target_closing_balance, body.voorraad_account_id,
                                                    body.kostprijs_account_id));
}

}  // namespace mendavor::api::annual_report
