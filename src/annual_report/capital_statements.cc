// The capital routes' work and what it did, as shown.
#include "annual_report/capital_statements.h"

#include <fmt/format.h>

#include "annual_report/stakeholder_store.h"

namespace mendavor::annual_report {
namespace {

// Amounts shown beside the closing balance: at most two decimals, half to even, never padded.
Decimal rounded(const Decimal& amount) {
  // Half to even means 0.125 shows as 0.12 and 0.135 as 0.14.
  return amount.round_dp(2);
}

// The text as an exact decimal; Validation "{field} '{text}' is geen geldig getal" otherwise.
Result<Decimal> decimal_input(std::string_view text, std::string_view field) {
  auto parsed = Decimal::parse_plain(text);
  // The message repeats the request's field name and the text as sent, so the caller can tell
  // which amount was refused.
  if (!parsed) return fail(DomainError::validation(fmt::format("{} '{}' is geen geldig getal", field, text)));
  return *parsed;
}

// Turns one stakeholder of the store's overview into its display line. The share percentage is
// passed on unrounded; only the amounts are rounded.
CapitalPartnerLine partner_line(const store::CapitalMutationItem& item) {
  CapitalPartnerLine line{.stakeholder_id = item.stakeholder.id,
                          .name = item.stakeholder.name,
                          .role = item.stakeholder.role,
                          .share_pct = item.share_pct};
  // Missing figures are reported on the line itself and not as a failure, so one unlinked partner
  // does not stop the overview for the others. Returning here leaves the account ids and all
  // amounts empty.
  if (!item.figures) {
    line.error = "geen kapitaal- of rekening-courantrekening gekoppeld";
    return line;
  }
  const auto& f = *item.figures;
  line.account_ids = item.stakeholder.account_ids();
  line.opening_balance = rounded(f.movements.opening_balance);
  // The period's debits are shown as withdrawals and its credits as contributions.
  line.withdrawals = rounded(f.movements.period_debit);
  line.contributions = rounded(f.movements.period_credit);
  line.interest_allowance = rounded(f.interest_allowance);
  line.profit_share_amount = rounded(f.profit_share);
  // The closing balance is rounded from the store's own figure and not added up from the rounded
  // amounts above, so the amounts shown can differ from it by a cent or so.
  line.closing_balance = rounded(f.closing_balance);
  return line;
}

}  // namespace

Result<CapitalOverview> capital_overview(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year) {
  const auto overview = TRY(store::capital_mutation_overview(pool, company_id, fiscal_year));
  CapitalOverview shown{.fiscal_year = fiscal_year, .net_result = overview.net_result, .partners = {}};
  for (const auto& item : overview.partners) shown.partners.push_back(partner_line(item));
  return shown;
}

// Parses the target, hands the booking to the store and maps its answer to one of three results:
// the duplicate warning, "no-op" or "booked".
Result<std::variant<posting::DuplicateWarning, CapitalCorrectionDone>> correct_opening_capital(
    storage::Pool& pool, std::string_view company_id, const BookCorrectionBody& body, bool force) {
  const Decimal target = TRY(decimal_input(body.target_opening_balance, "target_opening_balance"));
  auto written = TRY(store::book_capital_correction(pool, {.company_id = std::string(company_id),
                                                           .fiscal_year = body.fiscal_year,
                                                           .stakeholder_id = body.stakeholder_id,
                                                           .target_opening_balance = target,
                                                           .target_account_id = body.target_account_id,
                                                           .offset_account_id = body.offset_account_id,
                                                           .description = body.description,
                                                           .journal_id = body.journal_id,
                                                           .force = force}));
  // The warning must be ruled out first, because the std::get below throws when the variant holds
  // the other alternative. Moving out is fine since the variant is local and not used again.
  if (auto* warning = std::get_if<posting::DuplicateWarning>(&written)) return std::move(*warning);
  const auto& outcome = std::get<store::CapitalCorrectionOutcome>(written);
  // An absent transaction id is the store's sign that nothing was booked. The correction amount
  // then keeps its default and both account fields stay empty.
  if (!outcome.transaction_id) {
    return CapitalCorrectionDone{.status = "no-op",
                                 .current_opening_balance = outcome.current_opening_balance,
                                 .target_opening_balance = target};
  }
  // The target account comes from the outcome because the request may leave it out, while the
  // offset account is mandatory in the request and is taken from there. The balance goes into the
  // "before" field, since the booking has changed it.
  return CapitalCorrectionDone{.status = "booked",
                               .transaction_id = outcome.transaction_id,
                               .current_opening_balance_before = outcome.current_opening_balance,
                               .target_opening_balance = target,
                               .correction_amount = outcome.correction,
                               .target_account_id = outcome.target_account_id,
                               .offset_account_id = body.offset_account_id};
}

// Checks the request, fills exactly one of the two amounts and lets the store book. The result is
// built from the store's outcome together with the parsed request.
Result<std::variant<posting::DuplicateWarning, InventoryMutationDone>> book_inventory_mutation(
    storage::Pool& pool, std::string_view company_id, const BookVoorraadMutationBody& body, bool force) {
  // This check comes before the amounts are parsed, so a request with equal accounts and a
  // malformed amount gets the message about the accounts.
  if (body.voorraad_account_id == body.kostprijs_account_id) {
    return fail(DomainError::validation("voorraad_account_id en kostprijs_account_id moeten verschillend zijn"));
  }
  // Both amounts start empty and the branches below fill one, so the store can tell from the
  // request which way of stating the mutation was used.
  store::InventoryMutationRequest request{.company_id = std::string(company_id),
                                          .fiscal_year = body.fiscal_year,
                                          .voorraad_account_id = body.voorraad_account_id,
                                          .kostprijs_account_id = body.kostprijs_account_id,
                                          .mutation_amount = {},
                                          .target_closing_balance = {},
                                          .period_number = body.period_number.value_or(12),
                                          .journal_id = body.journal_id,
                                          .description = body.description,
                                          .force = force};
  // With both amounts given the mutation is booked and the target is neither read nor reported.
  if (body.mutation_amount) {
    request.mutation_amount = TRY(decimal_input(*body.mutation_amount, "mutation_amount"));
  } else if (body.target_closing_balance) {
    request.target_closing_balance = TRY(decimal_input(*body.target_closing_balance, "target_closing_balance"));
  } else {
    return fail(DomainError::validation("Geef mutation_amount óf target_closing_balance mee"));
  }
  // The request is passed without being moved from, because its parsed target is read again when
  // the result is built.
  auto written = TRY(store::book_inventory_mutation(pool, request));
  if (auto* warning = std::get_if<posting::DuplicateWarning>(&written)) return std::move(*warning);
  const auto& outcome = std::get<store::InventoryMutationOutcome>(written);
  // The target is taken from the request and not from the body, so it stays empty when the
  // mutation amount won, even if the body carried a target.
  InventoryMutationDone done{.status = outcome.transaction_id ? "booked" : "no-op",
                             .transaction_id = outcome.transaction_id,
                             .target_closing_balance = request.target_closing_balance};
  if (!outcome.transaction_id) {
    // The field is an optional inside an optional: assigning an empty balance still sets the outer
    // one. That keeps "reported, but there is no balance" apart from "not reported in this
    // outcome".
    done.current_closing_balance = outcome.current_closing_balance;
    return done;
  }
  // A booked mutation reports the balance under the "before" name and leaves the no-op field
  // unset, so only one of the two is ever filled. The correction amount is the mutation as the
  // store returned it, which also covers a request that gave only a target.
  done.current_closing_balance_before = outcome.current_closing_balance;
  done.correction_amount = outcome.mutation;
  done.voorraad_account_id = body.voorraad_account_id;
  done.kostprijs_account_id = body.kostprijs_account_id;
  return done;
}

}  // namespace mendavor::annual_report
