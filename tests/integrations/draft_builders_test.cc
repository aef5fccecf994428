// The payout and webshop order proposals: dates cut from timestamps, the exact descriptions and
// lines, the one issue of the first missing account, and which order statuses count as paid.
#include "integrations/draft_builders.h"

#include <gtest/gtest.h>

namespace mendavor::integrations {
namespace {

const std::string kDash = " \xE2\x80\x94 ";

Decimal dec(std::string_view text) {
  return *Decimal::parse(text);
}

// "account debit credit description" per line, for compact expectations.
std::vector<std::string> lines_of(const SuggestedBooking& booking) {
  std::vector<std::string> out;
  for (const SuggestedLine& line : booking.lines) {
    EXPECT_EQ(line.relation_id, std::nullopt);
    EXPECT_EQ(line.matched_transaction_id, std::nullopt);
    out.push_back(line.account_id + " " + line.debit.to_string() + " " + line.credit.to_string() + " " +
                  line.description);
  }
  return out;
}

TEST(ProposalDate, TakesTenBytesUnlessThatSplitsACharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"2024-05-03T10:00:00+00:00", "2024-05-03"},
      {"2024-05-03", "2024-05-03"},
      {"2024-5-3", "2024-5-3"},
      {"", ""},
      {"2024-05-0\xC3\xA9 later", "2024-05-0\xC3\xA9 later"},  // byte ten inside é
      {"2024-05-03\xC3\xA9", "2024-05-03"},                    // é starts at byte ten
  };
  for (const auto& [text, date] : cases) EXPECT_EQ(proposal_date(text), date) << text;
}

TEST(BuildPayoutDraft, MovesTheAmountFromTheBalanceAccountToTheBank) {
  const PayoutAccounts both{"1100", "1290"};
  auto mollie = build_payout_draft("Mollie", "S1", "ref R1", dec("250.00"), "2024-05-03T10:00:00+00:00", both);
  EXPECT_EQ(mollie.date, "2024-05-03");
  EXPECT_EQ(mollie.description, "Mollie payout S1" + kDash + "ref R1");
  EXPECT_TRUE(mollie.issues.empty());
  EXPECT_EQ(lines_of(mollie),
            (std::vector<std::string>{"1100 250.00 0 Mollie payout S1", "1290 0 250.00 Saldo Mollie naar bank (S1)"}));

  auto negative = build_payout_draft("Stripe", "po_1", "Stripe payout X", dec("-3.5"), "", both);
  EXPECT_EQ(negative.date, "");
  EXPECT_EQ(lines_of(negative),
            (std::vector<std::string>{"1100 -3.5 0 Stripe payout po_1", "1290 0 -3.5 Saldo Stripe naar bank (po_1)"}));
}

TEST(BuildPayoutDraft, TheFirstMissingAccountIsTheOnlyIssueAndLeavesNoLines) {
  const std::pair<PayoutAccounts, std::string_view> cases[] = {
      {{std::nullopt, "1290"}, kIssueBankAccountMissing},
      {{std::nullopt, std::nullopt}, kIssueBankAccountMissing},
      {{"1100", std::nullopt}, kIssueBankMollieMissing},  // Stripe's balance account too
  };
  for (const auto& [accounts, issue] : cases) {
    auto draft = build_payout_draft("Stripe", "po_1", "t", dec("10"), "2024-01-01", accounts);
    EXPECT_EQ(draft.issues, std::vector<std::string>{std::string(issue)});
    EXPECT_TRUE(draft.lines.empty());
    EXPECT_EQ(draft.description, "Stripe payout po_1" + kDash + "t");
  }
}

TEST(IsPaidOrderStatus, KnowsFourStatusesInAnyCase) {
  for (std::string_view paid : {"paid", "PAID", "Completed", "processing", "fulfilled"}) {
    EXPECT_TRUE(is_paid_order_status(paid)) << paid;
  }
  for (std::string_view open : {"pending", "refunded", "partially_paid", "", " paid", "paid\xC3\xA9"}) {
    EXPECT_FALSE(is_paid_order_status(open)) << open;
  }
}

WebshopOrder order(std::string_view total, std::string_view tax, std::optional<std::string> customer = std::nullopt) {
  return {"1", "#1001", "2024-05-03T10:00:00+02:00", "EUR", "paid", std::move(customer), dec(total), dec(tax)};
}

TEST(BuildWebshopOrderDraft, SplitsTheTotalIntoRevenueAndTheOrdersOwnVat) {
  const WebshopAccounts all{"1100", "8000", "1500"};
  auto taxed = build_webshop_order_draft(order("121.00", "21.00", "Jan Jansen"), all);
  EXPECT_EQ(taxed.date, "2024-05-03");
  EXPECT_EQ(taxed.description, "Webshop order #1001" + kDash + "Jan Jansen");
  EXPECT_TRUE(taxed.issues.empty());
  EXPECT_EQ(lines_of(taxed), (std::vector<std::string>{"1100 121.00 0 Order #1001", "8000 0 100.00 Omzet order #1001",
                                                       "1500 0 21.00 BTW order #1001"}));

  const std::vector<std::string> untaxed = {"1100 121.00 0 Order #1001", "8000 0 121.00 Omzet order #1001"};
  EXPECT_EQ(lines_of(build_webshop_order_draft(order("121.00", "0"), all)), untaxed);
  auto no_vat_account = build_webshop_order_draft(order("121.00", "0"), {"1100", "8000", std::nullopt});
  EXPECT_EQ(lines_of(no_vat_account), untaxed);
  EXPECT_TRUE(no_vat_account.issues.empty());
  EXPECT_EQ(no_vat_account.description, "Webshop order #1001" + kDash + "Onbekende klant");

  // A negative tax gives no VAT line and an unbalanced proposal, which the confirmation refuses.
  EXPECT_EQ(lines_of(build_webshop_order_draft(order("100", "-5"), all)),
            (std::vector<std::string>{"1100 100 0 Order #1001", "8000 0 105 Omzet order #1001"}));
}

TEST(BuildWebshopOrderDraft, TheFirstMissingAccountIsTheOnlyIssueAndLeavesNoLines) {
  struct Case {
    WebshopAccounts accounts;
    std::string tax;
    std::string_view issue;
  };
  const Case cases[] = {
      {{std::nullopt, std::nullopt, std::nullopt}, "21.00", kIssueBankWebshopMissing},
      {{"1100", std::nullopt, std::nullopt}, "21.00", kIssueRevenueMissing},
      {{"1100", "8000", std::nullopt}, "21.00", kIssueVatAccountMissing},
  };
  for (const Case& c : cases) {
    auto draft = build_webshop_order_draft(order("121.00", c.tax), c.accounts);
    EXPECT_EQ(draft.issues, std::vector<std::string>{std::string(c.issue)});
    EXPECT_TRUE(draft.lines.empty()) << c.issue;
  }
}

}  // namespace
}  // namespace mendavor::integrations
