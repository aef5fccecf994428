// Match suggestions: the fallback step of the line matching.
#include "bank/suggestions.h"

#include <algorithm>

#include "storage/settings.h"

namespace mendavor::bank {

namespace {
constexpr float kFallbackConfidence = 0.1f;
}

SuggestionInputs load_suggestion_inputs(storage::Pool& pool, std::string_view company_id) {
  return SuggestionInputs{
      storage::get_setting(pool, company_id, "default_debit_account", "47990"),
      storage::get_setting(pool, company_id, "default_credit_account", "80002"),
  };
}

void suggest_matches(std::vector<BankEntry>& entries, const SuggestionInputs& inputs) {
  for (BankEntry& entry : entries) {
    if (entry.matched_account_id) continue;
    entry.matched_account_id =
        entry.credit_debit == CreditDebit::Debit ? inputs.debit_account : inputs.credit_account;
    entry.match_confidence = std::max(entry.match_confidence, kFallbackConfidence);
  }
}

}  // namespace mendavor::bank
