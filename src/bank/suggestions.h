// Match suggestions for imported entries. For now only the last step of the line matching: the
// fallback counter account per side. The rules, relations, templates and open-item matching plug
// in here (load their inputs in `load_suggestion_inputs`, run them in `suggest_matches`).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bank/bank_statement.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::bank {

// What the suggestions of one import read, loaded once per request.
struct SuggestionInputs {
  std::string debit_account;   // setting "default_debit_account", default "47990"
  std::string credit_account;  // setting "default_credit_account", default "80002"
};

// The inputs for `company_id` (settings of the company, else of company "default", else the
// defaults). Never fails: a failed lookup counts as no setting.
SuggestionInputs load_suggestion_inputs(storage::Pool& pool, std::string_view company_id);

// Fills the match fields of the statement's entries in place: an entry without an account gets
// the fallback account of its side, and a confidence of at least 0.1.
void suggest_matches(std::vector<BankEntry>& entries, const SuggestionInputs& inputs);

}  // namespace mendavor::bank
