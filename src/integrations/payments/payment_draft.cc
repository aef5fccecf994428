// The payment draft.
#include "integrations/payments/payment_draft.h"

#include "integrations/draft_builders.h"

namespace mendavor::integrations {
namespace {

// Turns one payment and its match into a draft by first settling net, fee and whether the fee gets
// its own line, then adding the debit lines and at last the credit line. A missing account becomes
// an issue on the draft, not an error.
constexpr std::string_view kEmDash = " \xE2\x80\x94 ";  // a blank, U+2014 and a blank

}  // namespace

SuggestedBooking build_payment_draft(const PaymentDraftInput& payment, const MatchResult& match,
                                     const MollieBookingConfig& config) {
  const std::string& id = payment.payment_id;
  SuggestedBooking booking;
  booking.date = proposal_date(payment.date);
  booking.description = "Mollie " + id + std::string(kEmDash) + payment.description;
  if (!config.bank_mollie_account_id) {
    booking.issues.emplace_back(kIssueBankMollieMissing);
    return booking;
  }

  const Decimal net = payment.net.value_or(payment.gross);
  // A fee the decimal range cannot hold is no fee: the draft then books the gross amount.
  Decimal fee = payment.gross.checked_sub(net).value_or(Decimal(0));
  // A net above the gross gives a negative fee: gross 10.00 and net 12.00 make -2.00, which
  // becomes 0, so the debit is the full 10.00.
  if (fee.is_negative()) fee = Decimal(0);
  // This one flag steers both debit lines, so together they equal the gross credit: gross 100.00
  // and net 97.50 give debits of 97.50 and 2.50 against 100.00.
  const bool fee_line = config.fee_pattern == FeePattern::InBooking && fee.is_positive();

  booking.lines.push_back({*config.bank_mollie_account_id, fee_line ? net : payment.gross, Decimal(0),
                           "Mollie payment " + id, match.matched_relation_id, std::nullopt});
  if (fee_line) {
    booking.lines.push_back({config.fee_account_id.value_or(std::string(kDefaultFeeAccount)), fee, Decimal(0),
                             "Mollie-fee " + id, std::nullopt, std::nullopt});
  }
  // A match that knows only the relation has no invoice id and goes on to the revenue branch,
  // where the line still carries the relation.
  if (match.matched_invoice_id) {
    booking.lines.push_back({std::string(kReceivablesAccount), Decimal(0), payment.gross,
                             "Incasso factuur via Mollie " + id, match.matched_relation_id, match.matched_invoice_id});
  } else if (config.default_revenue_account_id) {
    booking.lines.push_back({*config.default_revenue_account_id, Decimal(0), payment.gross,
                             "Mollie payment " + id + " (geen factuur-match)", match.matched_relation_id,
                             std::nullopt});
  } else {
    booking.issues.emplace_back(kIssueRevenueMissing);
  }
  return booking;
}

}  // namespace mendavor::integrations
