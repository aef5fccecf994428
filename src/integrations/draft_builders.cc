// The payout and webshop order proposals.
#include "integrations/draft_builders.h"

namespace mendavor::integrations {
namespace {

constexpr std::string_view kEmDash = " \xE2\x80\x94 ";  // a blank, U+2014 and a blank

SuggestedLine line(std::string account, Decimal debit, Decimal credit, std::string description) {
  return {std::move(account), debit, credit, std::move(description), std::nullopt, std::nullopt};
}

SuggestedBooking with_issue(SuggestedBooking booking, std::string_view issue) {
  booking.issues.emplace_back(issue);
  return booking;
}

}  // namespace

std::string proposal_date(std::string_view date_text) {
  constexpr std::size_t kDateBytes = 10;
  if (date_text.size() <= kDateBytes) return std::string(date_text);
  const auto byte = static_cast<unsigned char>(date_text[kDateBytes]);
  const bool continues_a_character = (byte & 0xC0) == 0x80;
  return std::string(continues_a_character ? date_text : date_text.substr(0, kDateBytes));
}

SuggestedBooking build_payout_draft(std::string_view provider_name, std::string_view payout_id, std::string_view text,
                                    const Decimal& amount, std::string_view date_text, const PayoutAccounts& accounts) {
  const std::string provider(provider_name);
  const std::string id(payout_id);
  SuggestedBooking booking;
  booking.date = proposal_date(date_text);
  booking.description = provider + " payout " + id + std::string(kEmDash) + std::string(text);
  if (!accounts.bank_account_id) return with_issue(std::move(booking), kIssueBankAccountMissing);
  if (!accounts.balance_account_id) return with_issue(std::move(booking), kIssueBankMollieMissing);
  booking.lines.push_back(line(*accounts.bank_account_id, amount, Decimal(0), provider + " payout " + id));
  booking.lines.push_back(
      line(*accounts.balance_account_id, Decimal(0), amount, "Saldo " + provider + " naar bank (" + id + ")"));
  return booking;
}

bool is_paid_order_status(std::string_view status) {
  std::string lower(status);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "paid" || lower == "processing" || lower == "completed" || lower == "fulfilled";
}

SuggestedBooking build_webshop_order_draft(const WebshopOrder& order, const WebshopAccounts& accounts) {
  SuggestedBooking booking;
  booking.date = proposal_date(order.created_at);
  booking.description =
      "Webshop order " + order.number + std::string(kEmDash) + order.customer_name.value_or("Onbekende klant");
  if (!accounts.bank_webshop_account_id) return with_issue(std::move(booking), kIssueBankWebshopMissing);
  if (!accounts.default_revenue_account_id) return with_issue(std::move(booking), kIssueRevenueMissing);
  const bool has_tax = order.total_tax.is_positive();
  if (has_tax && !accounts.vat_account_id) return with_issue(std::move(booking), kIssueVatAccountMissing);
  // An order whose figures do not subtract within the decimal's range gets no lines, so the
  // confirmation refuses it rather than book a wrong amount.
  auto net = order.total.checked_sub(order.total_tax);
  if (!net) return booking;
  booking.lines.push_back(line(*accounts.bank_webshop_account_id, order.total, Decimal(0), "Order " + order.number));
  booking.lines.push_back(line(*accounts.default_revenue_account_id, Decimal(0), *net, "Omzet order " + order.number));
  if (has_tax) {
    booking.lines.push_back(line(*accounts.vat_account_id, Decimal(0), order.total_tax, "BTW order " + order.number));
  }
  return booking;
}

}  // namespace mendavor::integrations
