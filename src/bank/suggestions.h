// The match suggestions of one import: the inputs loaded once per request (the company's
// relations with their bank accounts, booking templates with a match condition, the fallback
// accounts, open items and enabled match rules), then the line matching and the open-item
// matching of matcher.h over each statement's entries.
#pragma once

#include <string_view>
#include <vector>

#include "bank/bank_statement.h"
#include "bank/matcher.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::bank {

// The most relations the matching considers, the first by id.
inline constexpr std::int64_t kMaxMatchedRelations = 100'000;

// The inputs for `company_id`, read one statement after another on the pool.
// Failure: Storage when the relations cannot be read. Templates, open items or rules that cannot
// be read are left out; a failed setting lookup gives the default ("47990" for Debit, "80002" for
// Credit entries). Thread-safe.
Result<Matcher> load_suggestion_inputs(storage::Pool& pool, std::string_view company_id);

// The rows of `bank_match_rules` of the company that are enabled, lowest priority number first,
// with their texts read as the matching reads them. Failure: Storage.
Result<std::vector<BankMatchRule>> load_enabled_match_rules(storage::Pool& pool, std::string_view company_id);

// The company's open items on the trade-debtor (13...) and trade-creditor (16...) accounts that
// carry a relation and an invoice reference, outside period 0 and the opening journals: per
// relation, invoice and account the open amount without sign, when it reaches 0.01; in no fixed
// order. Read from the kept open items where they stand for the lines (bank/open_items.h), so
// the cost follows what is open; else from the lines. Failure: Storage.
Result<std::vector<OpenItem>> load_match_open_items(storage::Pool& pool, std::string_view company_id);

// Runs match_bank_line and then match_open_items on the entries of every statement of the file
// (match_entries).
void suggest_matches(BankStatementFile& file, const Matcher& matcher);

// A suggestion names only an account of the company: on every entry whose `matched_account_id`
// (from a rule, a template or a fallback setting) is not in the company's chart, the account is
// cleared, the confidence set to 0 and `match_account_reason` says which account is missing; the
// relation and invoice suggested stay. One statement for the whole file, over the distinct
// accounts named. Failure: Storage.
Result<void> drop_unknown_accounts(storage::Pool& pool, std::string_view company_id, BankStatementFile& file);

}  // namespace mendavor::bank
