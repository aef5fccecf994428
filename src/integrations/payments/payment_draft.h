// The draft booking of one paid payment (a Mollie payment or a Stripe charge): the money lands on
// the provider balance account, the fee (in_booking) on the fee account, and the payment settles
// the matched invoice on "1300" or, without a match, is revenue. Both providers' drafts carry the
// same texts and issue keys. Pure function: thread-safe; never fails (a missing account is an
// issue of the draft, which the confirmation refuses until it is solved).
#pragma once

#include <optional>
#include <string>

#include "core/decimal.h"
#include "integrations/payments/payment_match.h"
#include "integrations/provider_configs.h"
#include "integrations/suggested_booking.h"

namespace mendavor::integrations {

// The receivables account a payment that matched an invoice settles.
inline constexpr std::string_view kReceivablesAccount = "1300";
// The fee account when the configuration names none.
inline constexpr std::string_view kDefaultFeeAccount = "4310";

// One payment as the draft builder needs it.
struct PaymentDraftInput {
  std::string payment_id;
  std::string description;     // empty when the provider gave none
  std::string date;            // its first ten characters are the booking date; may be empty
  Decimal gross;               // what the customer paid
  std::optional<Decimal> net;  // what the provider pays out after its fee
};

// Description "Mollie {id} — {description}", dated with the first ten characters of the date.
// Without a provider balance account: no lines, the issue bank_mollie_missing. Otherwise, with
// fee = gross − net (net absent: gross; below zero: zero):
//   - debit the balance account (net when fee_pattern is in_booking and the fee is above zero,
//     else gross) "Mollie payment {id}", relation = the match's relation;
//   - in_booking with a fee: debit the fee account (or "4310") "Mollie-fee {id}";
//   - a matched invoice: credit "1300" gross "Incasso factuur via Mollie {id}", with the relation
//     and matched_transaction_id = the invoice; else with a revenue account: credit it gross
//     "Mollie payment {id} (geen factuur-match)"; else the issue revenue_missing, no last line.
SuggestedBooking build_payment_draft(const PaymentDraftInput& payment, const MatchResult& match,
                                     const MollieBookingConfig& config);

}  // namespace mendavor::integrations
