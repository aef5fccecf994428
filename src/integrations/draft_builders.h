// The proposals of payouts and webshop orders: pure functions that turn what a provider reported
// into a SuggestedBooking for the review queue, and the test whether an order counts as paid.
//
// None reads the database and none fails: a missing account becomes the proposal's only issue
// (a translation key) and such a proposal carries no lines, so the confirmation refuses it until
// a reviewer fixes it. Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/decimal.h"
#include "integrations/suggested_booking.h"

namespace mendavor::integrations {

inline constexpr std::string_view kIssueBankAccountMissing = "integrations.draft.issue.bank_account_missing";
// The provider balance account, Mollie's and Stripe's alike.
inline constexpr std::string_view kIssueBankMollieMissing = "integrations.draft.issue.bank_mollie_missing";
inline constexpr std::string_view kIssueBankWebshopMissing = "integrations.draft.issue.bank_webshop_missing";
inline constexpr std::string_view kIssueRevenueMissing = "integrations.draft.issue.revenue_missing";
inline constexpr std::string_view kIssueVatAccountMissing = "integrations.draft.issue.vat_account_missing";

// The two ledger accounts of a payout, as a Mollie settlement configuration (bank_account_id,
// bank_mollie_account_id) or a Stripe payout configuration (bank_account_id,
// bank_stripe_account_id) names them.
struct PayoutAccounts {
  std::optional<std::string> bank_account_id;
  std::optional<std::string> balance_account_id;
};

// One webshop order as the Shopify and WooCommerce clients read it.
struct WebshopOrder {
  std::string external_id;
  std::string number;      // as shown to people ("#1001")
  std::string created_at;  // as the shop writes it; may be empty
  std::string currency;
  std::string status;  // payment status (Shopify) or order status (WooCommerce); may be empty
  std::optional<std::string> customer_name;
  Decimal total;      // including VAT
  Decimal total_tax;  // the VAT in the total
};

// The ledger accounts of a webshop's booking configuration.
struct WebshopAccounts {
  std::optional<std::string> bank_webshop_account_id;
  std::optional<std::string> default_revenue_account_id;
  std::optional<std::string> vat_account_id;
};

// The date of a proposal from a provider's date or time text: its first ten bytes when it is
// longer and byte ten starts a character ("2024-05-03T10:00:00+00:00" -> "2024-05-03"); the whole
// text when byte ten lies inside a character or the text has ten bytes or fewer.
std::string proposal_date(std::string_view date_text);

// The payout of `amount` (used as given, no rounding or sign check) from the provider balance
// account to the bank: description "{provider} payout {payout_id} — {text}"; a debit line on the
// bank account "{provider} payout {payout_id}" and a credit line on the balance account "Saldo
// {provider} naar bank ({payout_id})". Without a bank account only the issue bank_account_missing,
// else without a balance account only bank_mollie_missing; no lines then.
SuggestedBooking build_payout_draft(std::string_view provider_name, std::string_view payout_id, std::string_view text,
                                    const Decimal& amount, std::string_view date_text, const PayoutAccounts& accounts);

// True for "paid", "processing", "completed" and "fulfilled", ASCII letters in any case.
bool is_paid_order_status(std::string_view status);

// The paid order: description "Webshop order {number} — {customer or "Onbekende klant"}"; the total
// debit on the bank account ("Order {number}"), total minus tax credit on revenue ("Omzet order
// {number}") and, when the tax is above zero, the tax credit on the VAT account ("BTW order
// {number}"). The first missing account of bank, revenue and (only when there is tax) VAT is the
// only issue and leaves no lines.
SuggestedBooking build_webshop_order_draft(const WebshopOrder& order, const WebshopAccounts& accounts);

}  // namespace mendavor::integrations
