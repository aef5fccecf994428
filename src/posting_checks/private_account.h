// private_account: a booking that looks like a private expense in the business books.
#pragma once

#include <array>
#include <string_view>

#include "posting_checks/posting_check.h"

namespace mendavor::posting_checks {

// The words that mark a private expense, in search order.
inline constexpr std::array<std::string_view, 4> kPrivateWords = {"privé", "prive", "personal", "private"};
// Shopping and leisure words, in search order.
inline constexpr std::array<std::string_view, 15> kCategoryKeywords = {
    "boodschappen", "supermarkt", "albert heijn", "jumbo", "lidl",        "aldi",       "kleding", "schoenen",
    "h&m",          "zara",       "vakantie",     "hotel", "booking.com", "restaurant", "diner"};

// Findings, in this order (descriptions are lower-cased by the full Unicode rules and searched for
// the words as substrings):
//  - the first private word in the booking description: "check.private_account.explicit",
//    critical, params keyword;
//  - per ledger account of the lines whose description holds a private word:
//    "check.private_account.account_named_private", info, params account_id, account_description
//    (as stored); one query for all lines' accounts;
//  - only when there was no explicit finding, the first category keyword in the booking
//    description: "check.private_account.suspicious_category", warning, params category.
// Line descriptions are not looked at.
class PrivateAccountCheck final : public PostingCheck {
 public:
  std::string_view name() const override { return "private_account"; }
  std::vector<Warning> run(const CheckContext& context) const override;
};

}  // namespace mendavor::posting_checks
