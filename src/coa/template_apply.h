// Applying a chart-of-accounts template to a company: the template's journals, ledger accounts and
// the VAT codes its accounts name that the company does not have yet are created, and the bank
// suggestions' fallback accounts made to name accounts of the chart, in one database transaction.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coa/chart_template.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::coa {

// Creates, for `company_id` (used as given), every journal of `tmpl` and every account of it whose
// id is in `selected_account_ids` (all accounts when absent; an empty list selects none; journals
// are never filtered), each only when no row with its id exists; existing rows stay as they are.
// Accounts are stored with their Dutch description, `account_type`, `category` and `rgs_code`;
// journals with `description` and `journal_type`, all as the template gives them.
// VAT codes: of the Dutch codes "21in", "21uit", "9in", "9uit", "0in", "0uit" and "verlegd", each
// that a considered account names as its `default_vat_code` and the company lacks (by id), with
// its rate and the chart's VAT accounts (15010/15020 to pay, 15200/15220 to claim, 15620 reverse
// charge); a code whose VAT account the company's chart lacks is not made. Other code names are
// passed over.
// Fallbacks: the settings `default_debit_account` and `default_credit_account` the company would
// use that name no account of its chart are set, for this company, to the suspense account 12000
// when the chart has it.
// Result: the counts and the template's widget list.
// Failure: Storage with the database's text (the company trigger for an unknown company, the
// tables' checks for an `account_type` or `journal_type` they do not know, ...); the transaction
// is rolled back, so nothing of this call stays.
Result<ApplyResult> apply_template(storage::Pool& pool, std::string_view company_id, const Template& tmpl,
                                   const std::optional<std::vector<std::string>>& selected_account_ids);

}  // namespace mendavor::coa
